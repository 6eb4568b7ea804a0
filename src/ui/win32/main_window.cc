#include "ui/win32/main_window.h"

#include <commctrl.h>

#include <algorithm>

#include "ui/win32/list_items.h"
#include "ui/win32/system_text.h"

namespace kestav::ui::win32 {

namespace {

// Newer than the Windows 7 headers the build targets; looked up at run time.
constexpr UINT kDpiChangedMessage = 0x02E0;  // WM_DPICHANGED
// Not WS_CLIPCHILDREN: a group box draws only its frame and caption, and
// the form's background must show through it.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

template <typename Function>
Function User32Function(const char* name) {
  FARPROC found = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
  // Through the generic function type, which converts to any other.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// The dots per inch of the monitor the window is on (Windows 10 and later),
// else of the screen.
UINT WindowDpi(HWND window) {
  using GetDpiForWindowType = UINT(WINAPI*)(HWND);
  static const auto get_dpi = User32Function<GetDpiForWindowType>("GetDpiForWindow");
  if (get_dpi) {
    if (UINT dpi = get_dpi(window)) return dpi;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

// The window's outer size for the designed client area at `dpi`.
SIZE WindowSize(UINT dpi) {
  using AdjustType = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjust_for_dpi = User32Function<AdjustType>("AdjustWindowRectExForDpi");
  RECT rect{0, 0, Scaled(kClientWidth, static_cast<int>(dpi)),
            Scaled(kClientHeight, static_cast<int>(dpi))};
  if (!adjust_for_dpi || !adjust_for_dpi(&rect, kStyle, FALSE, kExStyle, dpi)) {
    AdjustWindowRectEx(&rect, kStyle, FALSE, kExStyle);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

struct ControlClass {
  const wchar_t* name;
  DWORD style;
  DWORD ex_style;
};

ControlClass ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::kGroupBox: return {L"BUTTON", BS_GROUPBOX, 0};
    case ControlKind::kListBox:  // drawn by the form, each item's text its file name
      return {L"LISTBOX",
              WS_TABSTOP | WS_VSCROLL | LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY |
                  LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
              WS_EX_CLIENTEDGE};
    case ControlKind::kButton: return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0};
    case ControlKind::kLabel: return {L"STATIC", SS_CENTER | SS_NOPREFIX, 0};
    case ControlKind::kProgressBar: return {PROGRESS_CLASSW, 0, 0};
  }
  return {L"STATIC", 0, 0};
}

// Windows moves the focus through sibling windows in the order they were
// made, and draws the later ones beneath the earlier: the controls that
// take the focus come first, in tab order, and the group box last, beneath
// the controls it frames (they are the form's children here, so that their
// notifications reach the form).
std::vector<ControlId> CreationOrder() {
  std::vector<ControlId> order = FocusOrder();
  const auto placed = [&order](ControlId id) {
    return std::find(order.begin(), order.end(), id) != order.end();
  };
  for (const ControlDesign& control : kControls) {
    if (control.kind != ControlKind::kGroupBox && !placed(control.id)) order.push_back(control.id);
  }
  for (const ControlDesign& control : kControls) {
    if (control.kind == ControlKind::kGroupBox) order.push_back(control.id);
  }
  return order;
}

size_t IndexOf(ControlId id) {
  return static_cast<size_t>(&Design(id) - kControls.data());
}

bool IsUserInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

}  // namespace

MainWindow::MainWindow(std::string program_dir) : model_(std::move(program_dir)) {}

MainWindow::~MainWindow() {
  model_.SetObserver(nullptr);
  if (window_) DestroyWindow(window_);
  if (font_) DeleteObject(font_);
}

bool MainWindow::Create(int show_command) {
  INITCOMMONCONTROLSEX common{sizeof common,
                              ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&common);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  form.lpfnWndProc = Procedure;
  form.hInstance = instance;
  form.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&form) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  if (!CreateWindowExW(kExStyle, kWindowClass, Widen(kWindowTitle).c_str(), kStyle, CW_USEDEFAULT,
                       CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, this) ||
      !CreateControls()) {
    return false;
  }
  const UINT dpi = WindowDpi(window_);
  Layout(dpi);
  // Centred on the work area of the primary screen, as the form was shown.
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const SIZE size = WindowSize(dpi);
  SetWindowPos(window_, nullptr, area.left + (area.right - area.left - size.cx) / 2,
               area.top + (area.bottom - area.top - size.cy) / 2, size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);

  model_.SetObserver(this);
  ProgressChanged();
  model_.Refresh();  // the list is filled before the window is first shown
  ShowWindow(window_, show_command);
  UpdateWindow(window_);
  SetFocus(Control(ControlId::kListBox1));
  return true;
}

bool MainWindow::CreateControls() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  for (ControlId id : CreationOrder()) {
    const ControlDesign& design = Design(id);
    const ControlClass cls = ClassOf(design.kind);
    controls_[IndexOf(id)] = CreateWindowExW(
        cls.ex_style, cls.name, Widen(design.caption).c_str(),
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | cls.style, 0, 0, 0, 0, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(CommandId(id))), instance, nullptr);
    if (!controls_[IndexOf(id)]) return false;
  }
  // What Add and Remove would do, on their buttons; each item's state on it.
  return tips_.Create(window_, Control(ControlId::kListBox1),
                      {Control(ControlId::kButton3), Control(ControlId::kButton4)},
                      [this](HWND control, int item) { return TipText(control, item); });
}

HWND MainWindow::Control(ControlId id) const { return controls_[IndexOf(id)]; }

void MainWindow::Layout(UINT dpi) {
  const int at = static_cast<int>(dpi);
  HFONT font = CreateFontW(-Scaled(kFontPixels, at), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, Widen(kFontFace).c_str());
  for (const ControlDesign& design : kControls) {
    const Rect rect = Scaled(RectInForm(design.id), at);
    HWND control = Control(design.id);
    SetWindowPos(control, nullptr, rect.left, rect.top, rect.width, rect.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  SendMessageW(Control(ControlId::kListBox1), LB_SETITEMHEIGHT, 0, Scaled(kItemHeight, at));
  tips_.Layout(font, at);
  if (font_) DeleteObject(font_);
  font_ = font;
  dpi_ = at;
}

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, w, l);
  if (message == WM_NCDESTROY) {  // the last message of the window
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    return DefWindowProcW(window, message, w, l);
  }
  return self->Handle(message, w, l);
}

LRESULT MainWindow::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(w), HIWORD(w));
      return 0;
    case WM_CLOSE:  // the title bar's close button, Alt+F4 and "Exit"
      if (model_.MayClose()) DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      tips_.Destroy();
      PostQuitMessage(0);
      return 0;
    case WM_MEASUREITEM:  // the list's items, as it is made: as high as designed
      reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight =
          static_cast<UINT>(Scaled(kItemHeight, static_cast<int>(WindowDpi(window_))));
      return TRUE;
    case WM_DRAWITEM:
      return OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(l));
    case WM_NOTIFY:
      if (tips_.OnNotify(*reinterpret_cast<const NMHDR*>(l))) return 0;
      return DefWindowProcW(window_, message, w, l);
    case WM_ACTIVATE:  // the default gives the window the focus; WM_SETFOCUS passes it on
      if (LOWORD(w) == WA_INACTIVE) RememberFocus();
      return DefWindowProcW(window_, message, w, l);
    case WM_SETFOCUS:
      RestoreFocus();
      return 0;
    case kDpiChangedMessage: {
      Layout(HIWORD(w));
      const RECT* suggested = reinterpret_cast<const RECT*>(l);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    default:
      return DefWindowProcW(window_, message, w, l);
  }
}

void MainWindow::OnCommand(int id, int code) {
  if (id == CommandId(ControlId::kListBox1)) {
    if (code == LBN_SELCHANGE) tips_.TextsChanged();  // the buttons' previews
    return;
  }
  if (code != BN_CLICKED) return;
  if (id == CommandId(ControlId::kButton1)) {
    model_.Refresh();
  } else if (id == CommandId(ControlId::kButton2)) {
    SendMessageW(window_, WM_CLOSE, 0, 0);
  } else if (id == CommandId(ControlId::kButton3)) {
    model_.Add(Selection());
  } else if (id == CommandId(ControlId::kButton4)) {
    model_.Remove(Selection());
  }
}

bool MainWindow::OnDrawItem(const DRAWITEMSTRUCT& draw) {
  if (draw.CtlID != static_cast<UINT>(CommandId(ControlId::kListBox1))) return false;
  DrawListItem(draw, dpi_);
  return true;
}

// An item's state, or what Add or Remove would do for the selection.
std::string MainWindow::TipText(HWND control, int item) const {
  if (control == Control(ControlId::kListBox1)) {
    const auto& states = model_.ItemStates();
    return item >= 0 && static_cast<size_t>(item) < states.size()
               ? states[static_cast<size_t>(item)].tooltip
               : std::string();
  }
  if (control == Control(ControlId::kButton3)) return model_.AddPreview(Selection());
  if (control == Control(ControlId::kButton4)) return model_.RemovePreview(Selection());
  return {};
}

void MainWindow::RememberFocus() {
  HWND focus = GetFocus();
  if (focus && IsChild(window_, focus)) last_focus_ = focus;
}

// A window of its own, not a dialog: the focus goes back to the control
// that had it, or to the list when that one is disabled.
void MainWindow::RestoreFocus() {
  HWND target = last_focus_ && IsWindowEnabled(last_focus_) ? last_focus_
                                                             : Control(ControlId::kListBox1);
  SetFocus(target);
}

void MainWindow::SetButtonsEnabled(bool enabled) {
  const ControlId order[] = {ControlId::kButton4, ControlId::kButton3, ControlId::kButton2,
                             ControlId::kButton1};
  bool state = enabled;
  for (ControlId id : order) {  // each takes the state just given to the one before
    EnableWindow(Control(id), state);
    state = IsWindowEnabled(Control(id)) != FALSE;
  }
}

std::vector<bool> MainWindow::Selection() const {
  HWND list = Control(ControlId::kListBox1);
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  std::vector<bool> selected(count > 0 ? static_cast<size_t>(count) : 0);
  for (size_t i = 0; i < selected.size(); ++i) {
    selected[i] = SendMessageW(list, LB_GETSEL, i, 0) > 0;
  }
  return selected;
}

void MainWindow::ListChanged() {
  HWND list = Control(ControlId::kListBox1);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const std::string& name : model_.Items()) {
    const std::wstring text = Widen(name);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  tips_.ListChanged();
  StatesChanged();
}

// Each item's mark, kept as its data value; the list draws them again.
void MainWindow::StatesChanged() {
  HWND list = Control(ControlId::kListBox1);
  const auto& states = model_.ItemStates();
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count && static_cast<size_t>(i) < states.size(); ++i) {
    const ItemState& state = states[static_cast<size_t>(i)];
    SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(i), ItemData(state.mark, state.exists));
  }
  InvalidateRect(list, nullptr, TRUE);
  tips_.TextsChanged();
}

void MainWindow::ButtonsChanged() {
  const bool enabled = model_.ButtonsEnabled();
  // A control that is disabled loses the focus; it gets it back afterwards.
  if (!enabled) RememberFocus();
  SetButtonsEnabled(enabled);
  if (enabled && GetActiveWindow() == window_) RestoreFocus();
}

void MainWindow::ProgressChanged() {
  HWND bar = Control(ControlId::kProgressBar1);
  SendMessageW(bar, PBM_SETRANGE32, 0, model_.ProgressDrawnMaximum());
  SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(model_.ProgressPosition()), 0);
}

// The batch runs inside the click: the window is repainted and the system
// sees it responding, but what the user types or clicks meanwhile is
// dropped, as the disabled buttons say.
void MainWindow::Repaint() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (IsUserInput(message.message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void MainWindow::ShowReport(const FormReport& report) {
  // Owned by the form whichever control had the focus, so that the box is
  // modal to it and cannot fall behind it.
  const UINT icon = report.icon == ReportIcon::kWarning ? MB_ICONWARNING : MB_ICONINFORMATION;
  MessageBoxW(window_, Widen(report.text).c_str(), Widen(kWindowTitle).c_str(), MB_OK | icon);
}

// Owned by the form, as the report is.
bool MainWindow::Ask(const std::string& question) {
  return MessageBoxW(window_, Widen(question).c_str(), Widen(kWindowTitle).c_str(),
                     MB_YESNO | MB_ICONQUESTION) == IDYES;
}

int MainWindow::RunMessageLoop(HWND window) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(window, &message)) continue;  // Tab moves the focus
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace kestav::ui::win32

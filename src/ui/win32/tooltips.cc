#include "ui/win32/tooltips.h"

#include <commctrl.h>

#include "ui/form_layout.h"
#include "ui/win32/system_text.h"

namespace kestav::ui::win32 {

namespace {

// The tool of the list's item under the mouse (the list's only tool).
constexpr UINT_PTR kItemTool = 1;
// The subclass of the list that passes the mouse on to the tip.
constexpr UINT_PTR kListSubclass = 1;
// How wide a tip grows before its lines wrap, at 96 dpi.
constexpr int kTipWidth = 500;
// How long a tip stays up: its two or three lines take a while to read.
constexpr int kTipShownMs = 30000;

TTTOOLINFOW Tool(HWND window, UINT_PTR id, UINT flags) {
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = flags;
  tool.hwnd = window;
  tool.uId = id;
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  return tool;
}

bool IsMouseMessage(UINT message) {
  return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && message != WM_MOUSEWHEEL;
}

}  // namespace

Tooltips::~Tooltips() { Destroy(); }

void Tooltips::Destroy() {
  if (list_) RemoveWindowSubclass(list_, ListProcedure, kListSubclass);
  if (tip_) DestroyWindow(tip_);
  list_ = tip_ = nullptr;
  hot_item_ = -1;
}

bool Tooltips::Create(HWND form, HWND list, const std::vector<HWND>& buttons, TextOf text_of) {
  form_ = form;
  text_of_ = std::move(text_of);
  // Always: the tips come up while another window is active too, as the
  // Qt view's do; no prefix: a file name's "&" is a letter.
  tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                         WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, form, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
  if (!tip_) return false;
  SendMessageW(tip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, kTipShownMs);
  for (HWND button : buttons) {
    TTTOOLINFOW tool = Tool(form, reinterpret_cast<UINT_PTR>(button), TTF_IDISHWND | TTF_SUBCLASS);
    SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  if (!SetWindowSubclass(list, ListProcedure, kListSubclass, reinterpret_cast<DWORD_PTR>(this))) {
    return false;
  }
  list_ = list;
  return true;
}

void Tooltips::Layout(HFONT font, int dpi) {
  SendMessageW(tip_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, Scaled(kTipWidth, dpi));
}

void Tooltips::ListChanged() { SetHotItem(-1); }

void Tooltips::TextsChanged() {
  if (tip_) SendMessageW(tip_, TTM_UPDATE, 0, 0);
}

bool Tooltips::OnNotify(const NMHDR& header) {
  if (header.hwndFrom != tip_ || header.code != TTN_GETDISPINFOW) return false;
  auto* info = reinterpret_cast<NMTTDISPINFOW*>(const_cast<NMHDR*>(&header));
  GiveText(info, reinterpret_cast<HWND>(header.idFrom), -1);
  return true;
}

void Tooltips::GiveText(NMTTDISPINFOW* info, HWND control, int item) {
  text_ = Widen(text_of_ ? text_of_(control, item) : std::string());
  info->hinst = nullptr;
  info->szText[0] = L'\0';
  // A tip without text stays down.
  info->lpszText = text_.empty() ? nullptr : text_.data();
}

// The list has one tool, over the item under the mouse: when the mouse
// moves to another item, or the items scroll under it, the tool moves with
// it, so that the tip comes down and up again with the other item's text.
void Tooltips::SetHotItem(int item) {
  if (!tip_) return;
  TTTOOLINFOW tool = Tool(list_, kItemTool, 0);
  if (item >= 0) {
    SendMessageW(list_, LB_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&tool.rect));
  }
  if (item == hot_item_ && EqualRect(&tool.rect, &hot_rect_)) return;
  if (hot_item_ >= 0) SendMessageW(tip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  hot_item_ = item;
  hot_rect_ = tool.rect;
  if (item >= 0) SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Tooltips::Track(UINT message, LPARAM l) {
  if (message == WM_MOUSEMOVE) {
    const LRESULT at = SendMessageW(list_, LB_ITEMFROMPOINT, 0, l);
    const bool outside = HIWORD(at) != 0;  // beyond the last item: the nearest is given
    SetHotItem(outside ? -1 : static_cast<int>(LOWORD(at)));
  }
  MSG relayed{};
  relayed.hwnd = list_;
  relayed.message = message;
  relayed.lParam = l;
  relayed.time = static_cast<DWORD>(GetMessageTime());
  const DWORD at = GetMessagePos();
  relayed.pt = {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
  SendMessageW(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

LRESULT CALLBACK Tooltips::ListProcedure(HWND list, UINT message, WPARAM w, LPARAM l,
                                         UINT_PTR /*id*/, DWORD_PTR self_data) {
  auto* self = reinterpret_cast<Tooltips*>(self_data);
  if (IsMouseMessage(message)) {
    self->Track(message, l);
  } else if (message == WM_VSCROLL || message == WM_MOUSEWHEEL) {
    self->SetHotItem(-1);  // the items move under the mouse
  } else if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(l);
    if (header->hwndFrom == self->tip_ && header->code == TTN_GETDISPINFOW &&
        header->idFrom == kItemTool) {
      self->GiveText(reinterpret_cast<NMTTDISPINFOW*>(l), list, self->hot_item_);
      return 0;
    }
  }
  return DefSubclassProc(list, message, w, l);
}

}  // namespace kestav::ui::win32

// Drives kestav.exe the way a user would, through window messages from
// another process: starts it on a folder, checks the window's controls
// (place, size, text, tab order, states), selects every library, presses
// Add, reads the report box and closes it, then presses Exit.
//
//   window_driver KESTAV_EXE DIR DPI SYNC_DIR [--choose | --remembered]
//
// With --choose, kestav.exe starts without DIR, as from the Start menu, and
// the driver answers its folder dialog with DIR; with --remembered it starts
// without DIR and must open on the folder chosen before, asking nothing.
//
// At two moments (the window up; the report of Add closed again) it creates
// SYNC_DIR\NAME.ready and waits for SYNC_DIR\NAME.done, so that a script can
// take a screenshot. (Wine under Xvfb leaves the report box unpainted on
// the screen, so a picture of it would show a black box.)
// Prints the report's text; exit status 0 when every check passed.
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ui/form_layout.h"
#include "ui/win32/folder_choice.h"
#include "ui/win32/main_window.h"
#include "ui/win32/system_text.h"

namespace {

using kestav::ui::ControlId;
using kestav::ui::Design;
using kestav::ui::Scaled;
using kestav::ui::win32::CommandId;
using kestav::ui::win32::Narrow;
using kestav::ui::win32::Widen;

int failures = 0;

std::string failed;  // the checks that failed, one a line

void Check(bool ok, const std::string& what) {
  if (ok) return;
  std::printf("FAIL %s\n", what.c_str());
  std::fflush(stdout);
  failed += "FAIL " + what + "\n";
  ++failures;
}

// Polls `ready` for up to 30 seconds.
template <typename Ready>
bool WaitFor(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string Text(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return Narrow(text);
}

// The text of a list box's item.
std::wstring ItemText(HWND list, int index) {
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == LB_ERR) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// Lets the script take its picture of what is on the screen now.
void Pause(const std::string& sync_dir, const std::string& name) {
  CloseHandle(CreateFileA((sync_dir + "\\" + name + ".ready").c_str(), GENERIC_WRITE, 0, nullptr,
                          CREATE_ALWAYS, 0, nullptr));
  const std::string done = sync_dir + "\\" + name + ".done";
  Check(WaitFor([&] { return GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES; }),
        "the script answers " + name);
}

HWND Control(HWND form, ControlId id) { return GetDlgItem(form, CommandId(id)); }

bool ButtonsEnabled(HWND form, bool enabled) {
  for (ControlId id : {ControlId::kButton1, ControlId::kButton2, ControlId::kButton3,
                       ControlId::kButton4}) {
    if ((IsWindowEnabled(Control(form, id)) != FALSE) != enabled) return false;
  }
  return true;
}

// Every control where the design puts it, scaled to `dpi`, with its text.
void CheckLayout(HWND form, int dpi) {
  RECT client;
  GetClientRect(form, &client);
  Check(client.right == Scaled(kestav::ui::kClientWidth, dpi) &&
            client.bottom == Scaled(kestav::ui::kClientHeight, dpi),
        "client area " + std::to_string(client.right) + "x" + std::to_string(client.bottom));
  for (const auto& design : kestav::ui::kControls) {
    HWND control = Control(form, design.id);
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
    const kestav::ui::Rect want = Scaled(kestav::ui::RectInForm(design.id), dpi);
    Check(r.left == want.left && r.top == want.top && r.right - r.left == want.width &&
              r.bottom - r.top == want.height,
          std::string(design.name) + " at " + std::to_string(r.left) + "," +
              std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
              std::to_string(r.bottom - r.top));
    if (design.kind != kestav::ui::ControlKind::kListBox &&
        design.kind != kestav::ui::ControlKind::kProgressBar) {
      Check(Text(control) == design.caption, std::string(design.name) + " says " + Text(control));
    }
  }
  Check(Text(form) == "Kestav", "title");
}

void CheckTabOrder(HWND form) {
  HWND at = nullptr;
  for (ControlId id : kestav::ui::FocusOrder()) {
    at = GetNextDlgTabItem(form, at, FALSE);
    Check(at == Control(form, id), std::string("Tab reaches ") + Design(id).name);
  }
  Check(GetNextDlgTabItem(form, at, FALSE) == Control(form, ControlId::kListBox1),
        "Tab comes round to the list");
}

// The report box: a dialog of the program's process titled "Kestav".
HWND FindReport(DWORD process) {
  HWND found = nullptr;
  for (HWND w = FindWindowW(L"#32770", L"Kestav"); w; w = FindWindowExW(nullptr, w, L"#32770", L"Kestav")) {
    DWORD owner_process = 0;
    GetWindowThreadProcessId(w, &owner_process);
    if (owner_process == process && IsWindowVisible(w)) found = w;
  }
  return found;
}

std::string ReportText(HWND box) {
  // The box's text is the static control that holds words (the icon is one too).
  std::string text;
  for (HWND c = FindWindowExW(box, nullptr, L"Static", nullptr); c;
       c = FindWindowExW(box, c, L"Static", nullptr)) {
    if (!Text(c).empty()) text = Text(c);
  }
  return text;
}

// Checks the window, selects every library, presses Add, reads the report
// and closes it, then presses Exit. The report's text.
std::string WorkTheWindow(HWND form, DWORD process, int dpi, const std::string& sync_dir) {
  CheckLayout(form, dpi);
  CheckTabOrder(form);
  HWND list = Control(form, ControlId::kListBox1);
  HWND bar = Control(form, ControlId::kProgressBar1);
  const LRESULT items = SendMessageW(list, LB_GETCOUNT, 0, 0);
  Check(items == 2, "two custom libraries listed, not " + std::to_string(items));
  Check(ItemText(list, 0) == L"airfield.gsl" && ItemText(list, 1) == L"harbour.gsl",
        "the libraries listed by name");
  Check(ButtonsEnabled(form, true), "the buttons are enabled");
  SendMessageW(list, LB_SETSEL, TRUE, 0);
  Pause(sync_dir, "window");

  SendMessageW(list, LB_SETSEL, TRUE, -1);
  PostMessageW(Control(form, ControlId::kButton3), BM_CLICK, 0, 0);
  HWND box = nullptr;
  Check(WaitFor([&] { return (box = FindReport(process)) != nullptr; }), "the report box opens");
  std::string report;
  if (box) {
    report = ReportText(box);
    Check(GetWindow(box, GW_OWNER) == form, "the report box belongs to the window");
    Check(ButtonsEnabled(form, false), "the buttons are disabled while the report is up");
    Check(SendMessageW(bar, PBM_GETPOS, 0, 0) == items, "the bar is full");
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  }
  Check(WaitFor([&] { return ButtonsEnabled(form, true); }), "the buttons come back");
  Check(SendMessageW(list, LB_GETSELCOUNT, 0, 0) == items, "the selection stays");
  Check(SendMessageW(bar, PBM_GETPOS, 0, 0) == items, "the bar stays full");
  Pause(sync_dir, "added");
  PostMessageW(Control(form, ControlId::kButton2), BM_CLICK, 0, 0);
  return report;
}

// The visible top-level window of `process` with this class and title.
HWND FindProcessWindow(DWORD process, const wchar_t* window_class, const std::wstring& title) {
  for (HWND w = FindWindowW(window_class, title.c_str()); w;
       w = FindWindowExW(nullptr, w, window_class, title.c_str())) {
    DWORD owner_process = 0;
    GetWindowThreadProcessId(w, &owner_process);
    if (owner_process == process && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

BOOL CALLBACK KeepFirstEdit(HWND child, LPARAM out) {
  wchar_t name[16];
  GetClassNameW(child, name, 16);
  if (lstrcmpiW(name, L"Edit") != 0 || !IsWindowVisible(child)) return TRUE;
  *reinterpret_cast<HWND*>(out) = child;
  return FALSE;
}

// The first visible edit box among the descendants of `window`.
HWND FindEdit(HWND window) {
  HWND found = nullptr;
  EnumChildWindows(window, KeepFirstEdit, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Answers kestav.exe's folder dialog with `dir`: types it as the name and
// confirms. A dialog that opens the typed folder instead of taking it is
// confirmed once more, on that folder.
void AnswerFolderDialog(DWORD process, const std::string& dir) {
  const std::wstring title = Widen(kestav::ui::win32::kChooseFolderTitle);
  HWND dialog = nullptr;
  if (!WaitFor([&] { return (dialog = FindProcessWindow(process, L"#32770", title)) != nullptr; })) {
    Check(false, "the folder dialog opens");
    return;
  }
  const auto open = [&] { return IsWindow(dialog) && IsWindowVisible(dialog); };
  for (int attempt = 0; attempt < 2 && open(); ++attempt) {
    HWND name = FindEdit(dialog);
    if (!name) {
      Check(attempt > 0, "the folder dialog has a name box");
      break;
    }
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(attempt == 0 ? Widen(dir).c_str() : L""));
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (open() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  Check(WaitFor([&] { return !open(); }), "the folder dialog takes the folder");
}

// Works the window of the program started as `command`; the text of its
// report, empty when none came. `mode` is "", "--choose" or "--remembered"
// (see the top of this file).
std::string Drive(const std::string& command_line, const std::string& mode,
                  const std::string& dir, int dpi, const std::string& sync_dir) {
  std::string command = command_line;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION program{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &program)) {
    Check(false, "kestav.exe starts");
    return {};
  }
  if (mode == "--choose") AnswerFolderDialog(program.dwProcessId, dir);
  HWND form = nullptr;
  const bool opened = WaitFor([&] {
    form = FindWindowW(kestav::ui::win32::kWindowClass, L"Kestav");
    return form && IsWindowVisible(form);
  });
  Check(opened, "the window opens");
  if (mode == "--remembered") {
    Check(!FindProcessWindow(program.dwProcessId, L"#32770",
                             Widen(kestav::ui::win32::kChooseFolderTitle)),
          "no folder dialog with a folder remembered");
  }
  std::string report;
  if (opened) {
    WaitForInputIdle(program.hProcess, 10000);
    report = WorkTheWindow(form, program.dwProcessId, dpi, sync_dir);
  }
  DWORD exit_code = 1;
  Check(WaitForSingleObject(program.hProcess, 10000) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(program.hProcess, &exit_code) && exit_code == 0,
        "Exit ends the program with status 0");
  if (exit_code == STILL_ACTIVE) TerminateProcess(program.hProcess, 1);
  CloseHandle(program.hThread);
  CloseHandle(program.hProcess);
  return report;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 6 ? argv[5] : "";
  if ((argc != 5 && argc != 6) || (argc == 6 && mode != "--choose" && mode != "--remembered")) {
    std::fprintf(stderr, "usage: window_driver KESTAV_EXE DIR DPI SYNC_DIR [--choose | --remembered]\n");
    return 2;
  }
  const std::string sync_dir = argv[4];
  // Else Windows would give this program the window's places scaled back
  // to 96 dpi.
  SetProcessDPIAware();
  const std::string program = "\"" + std::string(argv[1]) + "\"";
  const std::string report = Drive(mode.empty() ? program + " \"" + argv[2] + "\"" : program, mode,
                                   argv[2], std::atoi(argv[3]), sync_dir);
  // Also as a file: the script may not see the output of a program that
  // runs in a desktop of its own.
  const std::string summary = failed + "REPORT " + report + "\nEND REPORT\n" +
                              std::to_string(failures) + " failed checks\n";
  std::fputs(summary.c_str(), stdout);
  if (FILE* result = std::fopen((sync_dir + "\\result").c_str(), "wb")) {
    std::fputs(summary.c_str(), result);
    std::fclose(result);
  }
  return failures ? 1 : 0;
}

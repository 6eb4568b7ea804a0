// Drives kestav.exe the way a user would, through window messages from
// another process: starts it on a folder, checks the window's controls
// (place, size, text, tab order, states), selects every library, presses
// Add, reads the report box and closes it, does the same with Remove, then
// (started with DIR) looks at the libraries' states (window_states.h), and
// presses Exit.
//
//   window_driver KESTAV_EXE DIR DPI SYNC_DIR [--choose | --remembered]
//
// With --choose, kestav.exe starts without DIR, as from the Start menu, and
// the driver answers its folder dialog with DIR; with --remembered it starts
// without DIR and must open on the folder chosen before, asking nothing.
//
// At three moments (the window up; the report of Add, then of Remove,
// closed again), and at those of window_states.h, it creates
// SYNC_DIR\NAME.ready and waits for SYNC_DIR\NAME.done, so that a script can
// take a screenshot.
// Prints the report's text; exit status 0 when every check passed.
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "driver_support.h"
#include "window_states.h"
#include "ui/form_layout.h"
#include "ui/win32/folder_choice.h"
#include "ui/win32/main_window.h"
#include "ui/win32/system_text.h"

namespace {

using kestav::driver::ButtonsEnabled;
using kestav::driver::Check;
using kestav::driver::Control;
using kestav::driver::FindProcessWindow;
using kestav::driver::FindReport;
using kestav::driver::Pause;
using kestav::driver::ReportText;
using kestav::driver::Text;
using kestav::driver::WaitFor;
using kestav::ui::ControlId;
using kestav::ui::Design;
using kestav::ui::Scaled;
using kestav::ui::win32::Widen;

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

// Presses `button` (Add or Remove) with every item selected, reads the
// report box and closes it; the report's text.
std::string RunAndReadReport(HWND form, DWORD process, ControlId button, LRESULT items) {
  HWND list = Control(form, ControlId::kListBox1);
  HWND bar = Control(form, ControlId::kProgressBar1);
  SendMessageW(list, LB_SETSEL, TRUE, -1);
  PostMessageW(Control(form, button), BM_CLICK, 0, 0);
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
  return report;
}

// Checks the window, selects every library, presses Add, reads the report
// and closes it, then the same with Remove, then works the states on the
// folder `states_dir` unless it is empty, then presses Exit. The reports'
// text: Add's, then "END REPORT\nREMOVE REPORT " and Remove's.
std::string WorkTheWindow(HWND form, DWORD process, int dpi, const std::string& sync_dir,
                          const std::string& states_dir) {
  CheckLayout(form, dpi);
  CheckTabOrder(form);
  HWND list = Control(form, ControlId::kListBox1);
  const LRESULT items = SendMessageW(list, LB_GETCOUNT, 0, 0);
  Check(items == 2, "two custom libraries listed, not " + std::to_string(items));
  Check(ButtonsEnabled(form, true), "the buttons are enabled");
  SendMessageW(list, LB_SETSEL, TRUE, 0);
  Pause(sync_dir, "window");

  const std::string added = RunAndReadReport(form, process, ControlId::kButton3, items);
  Pause(sync_dir, "added");
  const std::string removed = RunAndReadReport(form, process, ControlId::kButton4, items);
  Pause(sync_dir, "removed");
  if (!states_dir.empty()) kestav::driver::WorkTheStates(form, process, dpi, states_dir, sync_dir);
  PostMessageW(Control(form, ControlId::kButton2), BM_CLICK, 0, 0);
  return added + "\nEND REPORT\nREMOVE REPORT " + removed;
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
  if (!WaitFor([&] { return (dialog = FindProcessWindow(process, L"#32770", title.c_str())) != nullptr; })) {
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
                             Widen(kestav::ui::win32::kChooseFolderTitle).c_str()),
          "no folder dialog with a folder remembered");
  }
  std::string report;
  if (opened) {
    WaitForInputIdle(program.hProcess, 10000);
    report = WorkTheWindow(form, program.dwProcessId, dpi, sync_dir, mode.empty() ? dir : "");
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
  const std::string summary = kestav::driver::FailedChecks() + "REPORT " + report +
                              "\nEND REPORT\n" + std::to_string(kestav::driver::Failures()) +
                              " failed checks\n";
  std::fputs(summary.c_str(), stdout);
  if (FILE* result = std::fopen((sync_dir + "\\result").c_str(), "wb")) {
    std::fputs(summary.c_str(), result);
    std::fclose(result);
  }
  return kestav::driver::Failures() ? 1 : 0;
}

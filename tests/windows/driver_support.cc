/*
 * Helpers that work the program's windows from another process. Check records each failure in
 * file-level state, which Failures and FailedChecks read back. Text asks a window for its text by
 * message, and ReportText uses it on the report box that FindReport locates. Pause writes a ready
 * file and, through WaitFor, waits for the script's done file.
 */
#include "driver_support.h"

#include <cstdio>

#include "ui/win32/main_window.h"
#include "ui/win32/system_text.h"

namespace kestav::driver {

namespace {

// Shared by Check, Failures and FailedChecks, and never reset; failed gains one "FAIL" line per
// failed check.
int failures = 0;
std::string failed;

}  // namespace

void Check(bool ok, const std::string& what) {
  if (ok) return;
  std::printf("FAIL %s\n", what.c_str());
  std::fflush(stdout);
  failed += "FAIL " + what + "\n";
  ++failures;
}

int Failures() { return failures; }

const std::string& FailedChecks() { return failed; }

std::string Text(HWND window) {
  // A zero or error length still gives a one-character buffer. For example, length 5 gives a
  // buffer of 6, WM_GETTEXT copies 5 characters plus the terminator, and the resize to 5 drops the
  // terminator.
  const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
  const LRESULT n = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return ui::win32::Narrow(text);
}

void Pause(const std::string& sync_dir, const std::string& name) {
  // The handle is closed at once, since only the file's existence signals the script.
  CloseHandle(CreateFileA((sync_dir + "\\" + name + ".ready").c_str(), GENERIC_WRITE, 0, nullptr,
                          CREATE_ALWAYS, 0, nullptr));
  const std::string done = sync_dir + "\\" + name + ".done";
  Check(WaitFor([&] { return GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES; }),
        "the script answers " + name);
}

HWND Control(HWND form, ui::ControlId id) { return GetDlgItem(form, ui::win32::CommandId(id)); }

bool ButtonsEnabled(HWND form, bool enabled) {
  for (ui::ControlId id : {ui::ControlId::kButton1, ui::ControlId::kButton2, ui::ControlId::kButton3,
                           ui::ControlId::kButton4}) {
    if ((IsWindowEnabled(Control(form, id)) != FALSE) != enabled) return false;
  }
  return true;
}

HWND FindProcessWindow(DWORD process, const wchar_t* window_class, const wchar_t* title) {
  HWND found = nullptr;
  // With a null parent, FindWindowExW walks the top-level windows after w. The loop keeps going,
  // so the last match is returned.
  for (HWND w = FindWindowExW(nullptr, nullptr, window_class, title); w;
       w = FindWindowExW(nullptr, w, window_class, title)) {
    DWORD owner_process = 0;
    GetWindowThreadProcessId(w, &owner_process);
    if (owner_process == process && IsWindowVisible(w)) found = w;
  }
  return found;
}

HWND FindReport(DWORD process) { return FindProcessWindow(process, L"#32770", L"Kestav"); }

std::string ReportText(HWND box) {
  std::string text;
  for (HWND c = FindWindowExW(box, nullptr, L"Static", nullptr); c;
       c = FindWindowExW(box, c, L"Static", nullptr)) {
    // The last static control with text wins; the icon's static has none.
    if (!Text(c).empty()) text = Text(c);
  }
  return text;
}

}  // namespace kestav::driver

// What the window driver (window_driver.cc) uses to work kestav.exe from
// another process: checks that count their failures, waits, the pauses for
// the script's screenshots, and the program's windows and their texts.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "ui/form_layout.h"

namespace kestav::driver {

// Counts a failed check and prints it.
void Check(bool ok, const std::string& what);
int Failures();
const std::string& FailedChecks();  // one a line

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

// A window's text, asked of the window (it may belong to another process).
std::string Text(HWND window);

// Lets the script take its picture of what is on the screen now: creates
// SYNC_DIR\NAME.ready and waits for SYNC_DIR\NAME.done.
void Pause(const std::string& sync_dir, const std::string& name);

HWND Control(HWND form, ui::ControlId id);
bool ButtonsEnabled(HWND form, bool enabled);

// The visible top-level window of `process` with this class and title (any
// title for nullptr); the last one found.
HWND FindProcessWindow(DWORD process, const wchar_t* window_class, const wchar_t* title);
// A message box of the program: a dialog of its process titled "Kestav".
HWND FindReport(DWORD process);
// The box's text: the static control that holds words (the icon is one too).
std::string ReportText(HWND box);

}  // namespace kestav::driver

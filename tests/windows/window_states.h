// The window driver's look at the libraries' states in kestav.exe: marks,
// tooltips and the question after the simulator's update (window_driver.cc).
#pragma once

#include <windows.h>

#include <string>

namespace kestav::driver {

// On the example folder `dir`, after its Add and Remove: adds more
// libraries and changes some, checks the list's order and each item's mark
// (its data value), rests the mouse on an item and on Add until their
// tooltips come up, then replaces velk.gsl as the simulator's update does
// and answers the window's question Yes. Pauses for the script's pictures
// at "states", "tooltip", "tooltip-add", "update" and "updated".
void WorkTheStates(HWND form, DWORD process, int dpi, const std::string& dir, const std::string& sync_dir);

}  // namespace kestav::driver

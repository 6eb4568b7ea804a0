// The folder kestav.exe works on when it is started away from velk.gsl, as
// from the Start menu: asked for once, and remembered for the user in
// HKCU\Software\Kestav\kestav, value "folder" (where the Qt window's
// settings would be on Windows).
#pragma once

#include <string>

namespace kestav::ui::win32 {

// The title of the folder dialog; a driver finds the dialog by it.
inline constexpr char kChooseFolderTitle[] = "Kestav: choose the folder of velk.gsl";

// Asks for a folder in the system's folder dialog; empty when cancelled.
std::string ChooseFolder();

// The folder remembered for this user; empty when there is none.
std::string RememberedFolder();

// Remembers `dir` for this user's next start. False when the registry
// refuses it; the window works on the folder all the same.
bool RememberFolder(const std::string& dir);

}  // namespace kestav::ui::win32

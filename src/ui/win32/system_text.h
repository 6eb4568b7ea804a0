// Texts between the project's byte strings, which are in the system code
// page on Windows as the exported functions take them, and the UTF-16 that
// the window's controls draw.
#pragma once

#include <string>

namespace kestav::ui::win32 {

std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

}  // namespace kestav::ui::win32

// kestav.exe [DIR]: the window that adds the custom scenery libraries
// beside the program to the default one, on Windows. DIR names another
// folder than the program's own. Started away from velk.gsl (installed, from
// the Start menu), it works on the folder chosen at an earlier start, or
// asks for one and remembers it.
#include <windows.h>

#include <cstring>
#include <exception>
#include <string>

#include "ops/version.h"
#include "ui/form_layout.h"
#include "ui/library_folder.h"
#include "ui/start_folder.h"
#include "ui/win32/folder_choice.h"
#include "ui/win32/main_window.h"
#include "ui/win32/system_text.h"

namespace {

constexpr char kUsage[] =
    "Usage: kestav.exe [DIR]\n"
    "\n"
    "Lists the custom scenery libraries (*.gsl) in DIR and adds their gobs to "
    "the default library velk.gsl there or removes them from it again, keeping "
    "the previous velk.gsl as velk.gsl.bak.\n"
    "\n"
    "Without DIR: the folder of kestav.exe when velk.gsl is there, else the "
    "folder chosen at an earlier start, else a folder chosen now.\n"
    "\n"
    "  --help      show this help\n"
    "  --version   show the version";

// A program of the Windows subsystem has no console when it is started from
// the desktop: what it has to say then goes into a box. Started with its
// output redirected (from a script, a test), it writes there instead.
int Tell(const std::string& text, DWORD stream, UINT icon, int exit_code) {
  HANDLE out = GetStdHandle(stream);
  DWORD written = 0;
  const std::string line = text + "\n";
  if (out && out != INVALID_HANDLE_VALUE &&
      WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
    return exit_code;
  }
  MessageBoxW(nullptr, kestav::ui::win32::Widen(text).c_str(),
              kestav::ui::win32::Widen(kestav::ui::kWindowTitle).c_str(), MB_OK | icon);
  return exit_code;
}

int Fail(const std::string& text, int exit_code) {
  return Tell(text, STD_ERROR_HANDLE, MB_ICONERROR, exit_code);
}

// The directory of the program's own file, ending in its separator.
std::string ProgramDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);  // a long path: the name was cut
  }
  return kestav::ui::DirectoryPart(kestav::ui::win32::Narrow(path));
}

int RunWindow(const std::string& dir) {
  kestav::ui::win32::MainWindow window(dir);
  if (!window.Create(SW_SHOWNORMAL)) {
    return Fail("kestav: the window cannot be made", 1);
  }
  return kestav::ui::win32::MainWindow::RunMessageLoop(window.handle());
}

}  // namespace

int main(int argc, char** argv) {
  std::string argument;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "/?") == 0) {
      return Tell(kUsage, STD_OUTPUT_HANDLE, MB_ICONINFORMATION, 0);
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      return Tell(std::string("kestav ") + kestav::Version(), STD_OUTPUT_HANDLE, MB_ICONINFORMATION, 0);
    }
    if (!argument.empty() || (argv[i][0] == '-' && argv[i][1] != '\0')) {
      return Fail(std::string("kestav: unexpected argument ") + argv[i] + "\n\n" + kUsage, 2);
    }
    argument = argv[i];
  }
  if (!argument.empty() && !kestav::ui::IsDirectory(argument)) {
    return Fail("kestav: " + argument + ": not a directory", 2);
  }
  // Whatever escapes start-up or the window is shown, and the exit status
  // says that the program failed.
  try {
    const kestav::ui::StartFolder folder =
        kestav::ui::FindStartFolder(argument, ProgramDirectory(),
                                    kestav::ui::win32::RememberedFolder(),
                                    kestav::ui::win32::ChooseFolder);
    if (folder.source == kestav::ui::FolderSource::kNone) return 0;  // the dialog was cancelled
    if (folder.source == kestav::ui::FolderSource::kChooser) {
      kestav::ui::win32::RememberFolder(folder.dir);
    }
    return RunWindow(folder.dir);
  } catch (const std::exception& e) {
    return Fail(std::string("kestav: ") + e.what(), 1);
  }
}

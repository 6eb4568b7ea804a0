/*
 * Picks the start folder from the argument, the program's directory, the remembered folder or the
 * chooser, in that order, making each path end in a separator.
 */
#include "ui/start_folder.h"

#include "platform/os.h"
#include "ui/form_model.h"
#include "ui/library_folder.h"

namespace kestav::ui {

std::string WithSlash(std::string dir) {
  // Empty stays empty, meaning the current directory; a Windows drive such as "C:" stays as it is.
  if (dir.empty() || os::IsSeparator(dir.back()) || (os::kWindows && dir.back() == ':')) return dir;
  dir += os::kSeparator;
  return dir;
}

StartFolder FindStartFolder(const std::string& argument, const std::string& program_dir,
                            const std::string& remembered,
                            const std::function<std::string()>& choose) {
  if (!argument.empty()) return {WithSlash(argument), FolderSource::kArgument};
  if (HoldsFile(program_dir, kDefaultLibrary)) return {program_dir, FolderSource::kProgramDirectory};
  if (IsDirectory(remembered)) return {WithSlash(remembered), FolderSource::kRemembered};
  const std::string chosen = choose();
  if (chosen.empty()) return {};
  return {WithSlash(chosen), FolderSource::kChooser};
}

}  // namespace kestav::ui

#include "ui/start_folder.h"

#include <sys/stat.h>

#include "ui/main_form.h"
#include "ui/platform_services.h"

namespace kestav::ui {

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HoldsDefaultLibrary(const std::string& dir) {
  struct stat st;
  const std::string name = ResolveNameIgnoringCase(dir, kDefaultLibrary);
  return ::stat((dir + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

StartFolder FindStartFolder(const std::string& argument, const std::string& program_dir,
                            const std::string& remembered,
                            const std::function<std::string()>& choose) {
  if (!argument.empty()) return {WithSlash(argument), FolderSource::kArgument};
  if (HoldsDefaultLibrary(program_dir)) return {program_dir, FolderSource::kProgramDirectory};
  if (IsDirectory(remembered)) return {WithSlash(remembered), FolderSource::kRemembered};
  const std::string chosen = choose();
  if (chosen.empty()) return {};
  return {WithSlash(chosen), FolderSource::kChooser};
}

}  // namespace kestav::ui

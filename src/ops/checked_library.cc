/*
 * Looks at a library by opening its path and reading its directory, keeping that status as the
 * look's outcome and closing the file when the look fails. Current() opens the library again only
 * when the open file no longer carries its name. The batch checks look at both libraries, then
 * refuse one file reached through two names and, when the target will change, a target that cannot
 * be written.
 */
#include "ops/checked_library.h"

#include "platform/file_system.h"

namespace kestav {

Status CheckedLibrary::Open(const std::string& path) {
  path_ = path;
  // Cleared first, so that a failed second look leaves no directory from an earlier one.
  dir_ = gsl::Directory();
  looked_ = file_.Open(path);
  if (looked_.ok()) looked_ = gsl::ReadDirectory(file_, &dir_);
  if (!looked_.ok()) file_.Close();
  return looked_;
}

Status CheckedLibrary::Current() {
  if (!is_open() || file_.StillNamed()) return looked_;
  return Open(path_);
}

Status CheckBatchLibraries(const std::string& source, const std::string& target,
                           bool change_target, CheckedLibrary* checked_source,
                           CheckedLibrary* checked_target) {
  Status s = checked_source->Open(source);
  // The target is looked at even after the source fails, so both handles are set; the source's
  // failure is still the one reported.
  const Status t = checked_target->Open(target);
  if (s.ok()) s = t;
  if (s.ok() && checked_source->SameFileAs(*checked_target)) s = Status(Fault::kSameFile, target);
  if (s.ok() && change_target) s = fs::CheckWritable(target);
  return s;
}

Status CheckSplitLibraries(const std::string& source, const std::string& target,
                           bool change_target, CheckedLibrary* checked_source,
                           CheckedLibrary* checked_target) {
  Status s = checked_target->Open(target);
  // Its status is not used here; the split reads it later through looked().
  checked_source->Open(source);
  if (s.ok() && checked_source->SameFileAs(*checked_target)) s = Status(Fault::kSameFile, target);
  if (s.ok() && change_target) s = fs::CheckWritable(target);
  return s;
}

}  // namespace kestav

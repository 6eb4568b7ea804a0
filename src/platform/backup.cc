/*
 * Keeps one backup of each library replaced while a BackupScope lives. A single file-level pointer
 * marks the live scope. KeepBackupBeforeReplacing, called just before a rename, links the file to
 * a fresh name beside it (or copies it where links are unsupported), renames that over NAME.bak,
 * then records the file so that later replacements in the same scope skip it.
 */
#include "platform/backup.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/byte_stream.h"
#include "platform/file_system.h"
#include "platform/os.h"

namespace kestav::fs {

namespace {

// Set by the newest BackupScope and cleared when it ends; nothing guards it across threads.
BackupScope* active_scope = nullptr;

Status BackupFailed(const std::string& file, const std::string& backup, int err) {
  return Status(Fault::kNothingDone, file, err,
                "cannot keep the previous file as " + BaseName(backup) + ": " +
                    std::strerror(err));
}

}  // namespace

BackupScope::BackupScope() { active_scope = this; }

BackupScope::~BackupScope() {
  // Clears the pointer only while this is still the live scope.
  if (active_scope == this) active_scope = nullptr;
}

Status CopyForBackup(const std::string& file, const std::string& backup) {
  os::FileInfo info;
  // The source is checked first, so a missing file leaves the old backup in place.
  if (int err = os::StatPath(file, true, &info)) return BackupFailed(file, backup, err);
  // An old backup is removed so that exclusive creation can succeed; none being there is fine.
  int err = os::Unlink(backup);
  if (err != 0 && err != ENOENT) return BackupFailed(file, backup, err);
  io::FileReader in;
  io::FileWriter out;
  Status s = in.Open(file);
  if (s.ok()) s = out.Create(backup, io::FileWriter::Mode::kExclusive);
  if (s.ok()) {
    out.CopyFrom(in, 0, in.size());
    s = out.Sync();
  }
  if (s.ok()) {
    if (int e = os::CopyPermissions(out.handle(), file)) s = Status(Fault::kWriteFailed, backup, e);
  }
  KeepFirst(s, out.Close());
  if (s.ok()) return s;
  os::Unlink(backup);  // a partial copy is no backup
  return BackupFailed(file, backup, s.error_number() ? s.error_number() : EIO);
}

Status SetAside(const std::string& file, std::string* aside) {
  const std::string backup = file + ".bak";
  const std::string fresh = FreshNameBeside(file);
  int err = os::Link(file, fresh);
  if (err != 0) {
    if (!os::LinksUnsupported(err)) return BackupFailed(file, backup, err);
    Status copied = CopyForBackup(file, fresh);
    // A failed copy is reported against NAME.bak, with EIO when no errno is known.
    if (!copied.ok()) return BackupFailed(file, backup, copied.error_number() ? copied.error_number() : EIO);
  }
  *aside = fresh;
  return Status::Ok();
}

Status BackupFromAside(const std::string& aside, const std::string& file) {
  const std::string backup = file + ".bak";
  if (int err = os::Rename(aside, backup)) return BackupFailed(file, backup, err);
  return Status::Ok();
}

bool WillKeepBackup(const std::string& file) {
  const BackupScope* scope = active_scope;
  return scope && std::find(scope->replaced_.begin(), scope->replaced_.end(), file) ==
                      scope->replaced_.end();
}

Status KeepBackupBeforeReplacing(const std::string& file) {
  BackupScope* scope = active_scope;
  if (!scope) return Status::Ok();
  auto& replaced = scope->replaced_;
  if (std::find(replaced.begin(), replaced.end(), file) != replaced.end()) return Status::Ok();

  // The file is linked (or copied) to a new name beside it, which then
  // replaces the old backup in one rename: a crash at any point leaves the
  // old backup or the new one, never none.
  std::string fresh;
  Status s = SetAside(file, &fresh);
  if (!s.ok()) return s;
  s = BackupFromAside(fresh, file);
  // On failure the fresh name is removed, and the old backup stays.
  if (!s.ok()) {
    os::Unlink(fresh);
    return s;
  }
  replaced.push_back(file);
  scope->kept_.push_back(file + ".bak");
  return Status::Ok();
}

}  // namespace kestav::fs

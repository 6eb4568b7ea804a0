#include "platform/backup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/byte_stream.h"
#include "platform/fresh_output.h"

namespace kestav::fs {

namespace {

BackupScope* active_scope = nullptr;

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Status BackupFailed(const std::string& file, const std::string& backup, int err) {
  return Status(Fault::kNothingDone, file, err,
                "cannot keep the previous file as " + BaseName(backup) + ": " +
                    std::strerror(err));
}

}  // namespace

BackupScope::BackupScope() { active_scope = this; }

BackupScope::~BackupScope() {
  if (active_scope == this) active_scope = nullptr;
}

Status CopyForBackup(const std::string& file, const std::string& backup) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return BackupFailed(file, backup, errno);
  if (::unlink(backup.c_str()) != 0 && errno != ENOENT) return BackupFailed(file, backup, errno);
  io::FileReader in;
  io::FileWriter out;
  Status s = in.Open(file);
  if (s.ok()) s = out.Create(backup, io::FileWriter::Mode::kExclusive);
  if (s.ok()) {
    out.CopyFrom(in, 0, in.size());
    s = out.Sync();
  }
  if (s.ok() && ::fchmod(out.fd(), st.st_mode & 07777) != 0) {
    s = Status(Fault::kWriteFailed, backup, errno);
  }
  KeepFirst(s, out.Close());
  if (s.ok()) return s;
  ::unlink(backup.c_str());  // a partial copy is no backup
  return BackupFailed(file, backup, s.error_number() ? s.error_number() : EIO);
}

Status KeepBackupBeforeReplacing(const std::string& file) {
  BackupScope* scope = active_scope;
  if (!scope) return Status::Ok();
  auto& replaced = scope->replaced_;
  if (std::find(replaced.begin(), replaced.end(), file) != replaced.end()) return Status::Ok();

  const std::string backup = file + ".bak";
  // The old backup goes first; until the rename the library itself is intact.
  if (::unlink(backup.c_str()) != 0 && errno != ENOENT) return BackupFailed(file, backup, errno);
  if (::link(file.c_str(), backup.c_str()) != 0) {
    if (!LinksUnsupported(errno)) return BackupFailed(file, backup, errno);
    Status copied = CopyForBackup(file, backup);
    if (!copied.ok()) return copied;
  }
  replaced.push_back(file);
  scope->kept_.push_back(backup);
  return Status::Ok();
}

}  // namespace kestav::fs

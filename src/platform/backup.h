// The previous library, kept beside it as NAME.bak when a caller asks.
//
// A library is replaced by renaming a new file over it. While a BackupScope
// is alive, the first replacement of each file keeps the file it replaces
// under the name NAME.bak, one generation: an older NAME.bak goes. The old
// file is hard-linked under the new name just before the rename, so no byte
// is copied; where the file system has no hard links it is copied instead.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

namespace kestav::fs {

// One scope at a time, on the thread that runs the operations.
class BackupScope {
 public:
  BackupScope();
  ~BackupScope();
  BackupScope(const BackupScope&) = delete;
  BackupScope& operator=(const BackupScope&) = delete;

  // The backups kept so far, as NAME.bak paths beside the replaced files.
  const std::vector<std::string>& kept() const { return kept_; }

 private:
  friend Status KeepBackupBeforeReplacing(const std::string& file);
  friend bool WillKeepBackup(const std::string& file);
  std::vector<std::string> replaced_;  // files already backed up in this scope
  std::vector<std::string> kept_;
};

// Whether replacing `file` (a resolved path) now would keep a backup of it:
// a scope is alive and holds none of it yet. Lets a caller keep what
// belongs with the backup before the replacement makes it.
bool WillKeepBackup(const std::string& file);

// Called just before `file` (a resolved path) is replaced. Without a scope,
// or when the scope already holds a backup of `file`, does nothing. A
// failure leaves `file` as it is, and the replacement must not go on.
Status KeepBackupBeforeReplacing(const std::string& file);

// The backup in two steps, for a caller that replaces the file from its
// old backup itself (an undo): the file is linked (or copied) aside under a
// fresh name beside it, then, once the replacement is in place, that name
// becomes NAME.bak in one rename (where that fails, the fresh name stays,
// for the caller to name). A crash between the two leaves the fresh name,
// which the next replacement of the file removes.
Status SetAside(const std::string& file, std::string* aside);
Status BackupFromAside(const std::string& aside, const std::string& file);

// The backup by copy: `file` copied to a new `backup` (an old one is
// removed first) with the same permissions. For file systems without links.
Status CopyForBackup(const std::string& file, const std::string& backup);

}  // namespace kestav::fs

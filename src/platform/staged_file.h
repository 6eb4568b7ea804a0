// A file written complete under a temporary name in a directory and only
// then given its name, in the order that survives a crash: written, synced,
// renamed, and the directory synced. Until the rename nothing refers to it;
// after a crash either the old file is at the name or the new one.
//
// The record of layers keeps its files this way (layers): the blocks it
// keeps, each file named by its hash once its content is known, and the
// small record that is replaced last.
#pragma once

#include <string>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/status.h"

namespace kestav::fs {

class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile();  // abandons an uncommitted file
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates a new private file ".staged-PID-N" in `dir`; first removes the
  // staged files that writers which no longer run left there.
  Status Begin(const std::string& dir);
  io::FileWriter& writer() { return writer_; }

  // Syncs the file, gives it the permissions of `permissions_of` (when that
  // exists), renames it to `name` in the directory, replacing a file there,
  // and syncs the directory. Fails, leaving nothing behind, when a write
  // failed or the file is not `expected_length` bytes long.
  Status Commit(const std::string& name, uint64_t expected_length,
                const std::string& permissions_of);
  void Abandon();

 private:
  std::string dir_;
  std::string temp_;
  io::FileWriter writer_;
  int own_file_ = -1;  // own_files.h handle of temp_
};

// Removes the staged files in `dir` of writers that no longer run.
void RemoveAbandonedStagedFiles(const std::string& dir);

// A directory, made with the permissions any new directory gets when it is
// missing. Fails when the name is taken by something else.
Status MakeDirectory(const std::string& path);

// The names of the regular files in `dir` (none when it cannot be read).
std::vector<std::string> FilesIn(const std::string& dir);

// Syncs the changes of names in `dir` (a removal, say) where the system
// needs that done.
void SyncDirectoryOf(const std::string& dir);

}  // namespace kestav::fs

/*
 * Writes files under a temporary name ".staged-PID-N" and renames them into place only once they
 * are complete, and offers a few directory helpers. Begin first removes the staged files of
 * processes that no longer run, then exclusively creates a new temporary that own_files.h removes
 * if the program is interrupted. The caller writes through writer(), and Commit finishes the file,
 * renames it and syncs the directory. Abandon, or the destructor, closes and deletes an
 * uncommitted temporary. Commit without a successful Begin fails with EBADF.
 */
#include "platform/staged_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_system.h"
#include "platform/os.h"
#include "platform/own_files.h"

namespace kestav::fs {

namespace {

constexpr char kStagedPrefix[] = ".staged-";

}  // namespace

void RemoveAbandonedStagedFiles(const std::string& dir) {
  const std::string prefix = kStagedPrefix;
  for (const std::string& name : os::ListDirectory(dir)) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    const unsigned long long pid = std::strtoull(name.c_str() + prefix.size(), &end, 10);
    // Skips names whose number does not parse or is not followed by '-', names of this process,
    // whose staged files may still be in use, and names of processes still running.
    if (pid == 0 || *end != '-' || pid == os::ProcessId() || os::ProcessAlive(pid)) continue;
    const std::string path = dir + os::kSeparator + name;
    os::FileInfo info;
    // Only a regular file is removed.
    if (os::StatPath(path, false, &info) == 0 && info.is_regular) os::Unlink(path);
  }
}

StagedFile::~StagedFile() { Abandon(); }

void StagedFile::Abandon() {
  if (temp_.empty()) return;
  writer_.Close();
  os::Unlink(temp_);
  ForgetOwnFile(own_file_);
  own_file_ = -1;
  temp_.clear();
}

Status StagedFile::Begin(const std::string& dir) {
  Abandon();
  dir_ = dir;
  RemoveAbandonedStagedFiles(dir);
  const std::string stem = dir + os::kSeparator + kStagedPrefix +
                           std::to_string(os::ProcessId()) + "-";
  Status s;
  // Exclusive creation fails with EEXIST when a name is taken, so the next number is tried. Any
  // other error, or 1000 taken names, ends the search.
  for (int n = 0; n < 1000; ++n) {
    const std::string candidate = stem + std::to_string(n);
    s = writer_.Create(candidate, io::FileWriter::Mode::kExclusive);
    if (s.ok()) {
      temp_ = candidate;
      own_file_ = RememberOwnFile(temp_);  // removed if the program is interrupted
      return s;
    }
    if (s.error_number() != EEXIST) break;
  }
  return Status(Fault::kCannotCreate, dir, s.error_number());
}

Status StagedFile::Commit(const std::string& name, uint64_t expected_length,
                          const std::string& permissions_of) {
  const std::string path = dir_ + os::kSeparator + name;
  if (temp_.empty()) return Status(Fault::kWriteFailed, path, EBADF);
  Status s = FinishNewFile(writer_, expected_length, permissions_of, path);
  if (s.ok()) {
    if (int err = os::Rename(temp_, path)) s = Status(Fault::kWriteFailed, path, err);
  }
  // On any failure the temporary is deleted, and the fault is reported against the final path
  // rather than the staged one.
  if (!s.ok()) {
    Abandon();
    return Status(s.fault(), path, s.error_number(), s.detail());
  }
  ForgetOwnFile(own_file_);
  own_file_ = -1;
  temp_.clear();
  os::SyncDirectory(dir_);
  return s;
}

Status MakeDirectory(const std::string& path) {
  os::FileInfo info;
  if (os::StatPath(path, false, &info) == 0) {
    return info.is_directory ? Status::Ok()
                             : Status(Fault::kCannotCreate, path, ENOTDIR);
  }
  if (int err = os::MakeDirectory(path)) {
    if (err != EEXIST) return Status(Fault::kCannotCreate, path, err);
  }
  os::SyncDirectory(DirectoryOf(path));
  return Status::Ok();
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (std::string& name : os::ListDirectory(dir)) {
    os::FileInfo info;
    if (os::StatPath(dir + os::kSeparator + name, false, &info) == 0 && info.is_regular) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

void SyncDirectoryOf(const std::string& dir) { os::SyncDirectory(dir); }

}  // namespace kestav::fs

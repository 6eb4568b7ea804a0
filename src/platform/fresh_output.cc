#include "platform/fresh_output.h"

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/file_system.h"
#include "platform/os.h"
#include "platform/own_files.h"

namespace kestav::fs {

namespace {

constexpr size_t kKeptNameBytes = 200;  // of the usual limit of 255

// Moves temp to path unless path exists: a hard link fails on an existing
// name as one step; without links, a look and a rename.
int MoveIfAbsent(const std::string& temp, const std::string& path) {
  int err = os::Link(temp, path);
  if (err == 0) {
    os::Unlink(temp);
    return 0;
  }
  if (!os::LinksUnsupported(err)) return err;
  os::FileInfo info;
  if (os::StatPath(path, false, &info) == 0) return EEXIST;
  return os::Rename(temp, path);
}

// The temporary files of the process's fresh outputs, each with the file it
// becomes.
std::mutex g_targets_mutex;
std::map<std::string, std::string> g_targets;

void SetTarget(const std::string& temp, const std::string& target) {
  std::lock_guard<std::mutex> guard(g_targets_mutex);
  if (target.empty()) {
    g_targets.erase(temp);
  } else {
    g_targets[temp] = target;
  }
}

}  // namespace

std::string FreshOutputTarget(const std::string& resolved_path) {
  std::lock_guard<std::mutex> guard(g_targets_mutex);
  const auto found = g_targets.find(resolved_path);
  return found == g_targets.end() ? std::string() : found->second;
}

FreshOutput::~FreshOutput() { Abandon(); }

void FreshOutput::Abandon() {
  if (!temp_.empty()) os::Unlink(temp_);
  Forget();
}

void FreshOutput::Forget() {
  if (!temp_resolved_.empty()) SetTarget(temp_resolved_, "");
  temp_resolved_.clear();
  ForgetOwnFile(own_file_);
  own_file_ = -1;
  temp_.clear();
}

Status FreshOutput::Begin(const std::string& path) {
  Abandon();
  path_ = path;
  resolved_ = os::ResolvePath(path);
  const std::string dir = DirectoryOf(resolved_) + os::kSeparator;
  // A name near the length limit leaves no room for the suffix: its start
  // will do, the name only has to be unique.
  const std::string base = BaseName(resolved_).substr(0, kKeptNameBytes);
  const std::string stem = dir + "." + base + ".part-" + std::to_string(os::ProcessId()) + "-";
  // An exclusive creation makes the name ours; a name left by an earlier run
  // is skipped.
  for (int n = 0; n < 1000; ++n) {
    std::string candidate = stem + std::to_string(n);
    os::Handle handle;
    int err = os::OpenForWriting(candidate, os::Create::kExclusivePublic, &handle);
    if (err == 0) {
      os::Close(handle);
      temp_ = candidate;
      own_file_ = RememberOwnFile(temp_);  // removed if the program is interrupted
      temp_resolved_ = os::ResolvePath(temp_);
      SetTarget(temp_resolved_, resolved_);
      return Status::Ok();
    }
    if (err != EEXIST) return Status(Fault::kCannotCreate, path_, err);
  }
  return Status(Fault::kCannotCreate, path_, EEXIST);
}

Status FreshOutput::Commit(bool replace) {
  if (temp_.empty()) return Status(Fault::kWriteFailed, path_, EBADF);
  if (int err = os::SyncFile(temp_)) {
    Abandon();
    return Status(Fault::kWriteFailed, path_, err);
  }
  int err = replace ? os::Rename(temp_, resolved_) : MoveIfAbsent(temp_, resolved_);
  if (err != 0) {
    Abandon();
    return Status(Fault::kCannotCreate, path_, err);
  }
  Forget();
  return Status::Ok();
}

}  // namespace kestav::fs

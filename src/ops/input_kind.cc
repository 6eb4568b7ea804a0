/*
 * Inspects files given as arguments and turns a wrong kind of file into a Status with a reason.
 * Container checks go through the directory reader. The text checks and the guess share
 * StartsWithMagic, which compares the first eight bytes including the terminating NUL, and
 * FirstNul, which scans the file in 64 KiB blocks.
 */
#include "ops/input_kind.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/file_system.h"

namespace kestav {

namespace {

constexpr char kMagic[] = "BSGIAB3";  // with its NUL, the first 8 bytes of a container
constexpr size_t kScanBlock = 64 * 1024;

bool StartsWithMagic(io::FileReader& file) {
  uint8_t head[sizeof kMagic];
  return file.size() >= sizeof head && file.ReadAt(0, head, sizeof head).ok() &&
         std::memcmp(head, kMagic, sizeof head) == 0;
}

// The offset of the first NUL byte, or -1 when there is none (or the file
// cannot be read: the reading that follows reports that).
int64_t FirstNul(io::FileReader& file) {
  std::vector<uint8_t> block(kScanBlock);
  // Example: a 150000-byte file is read as blocks at 0, 65536 and 131072, the last of 18928 bytes;
  // a NUL at index 5 of the second block yields 65541.
  for (uint64_t at = 0; at < file.size(); at += block.size()) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), file.size() - at));
    if (!file.ReadAt(at, block.data(), n).ok()) return -1;
    auto nul = std::find(block.begin(), block.begin() + static_cast<ptrdiff_t>(n), 0);
    if (nul != block.begin() + static_cast<ptrdiff_t>(n)) {
      return static_cast<int64_t>(at) + (nul - block.begin());
    }
  }
  return -1;
}

// Only ASCII uppercase in the path is lowered, so the suffix must be given in lowercase; "A.GOB"
// matches ".gob".
bool EndsWith(const std::string& path, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (path.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = path[path.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

std::string Gobs(size_t n) { return std::to_string(n) + (n == 1 ? " gob" : " gobs"); }

}  // namespace

Status CheckContainer(const std::string& path, gsl::Directory* dir) {
  io::FileReader file;
  Status s = file.Open(path);
  gsl::Directory read;
  // With no caller directory the entries go into a local one and are dropped, so only the Status
  // counts.
  if (s.ok()) s = gsl::ReadDirectory(file, dir ? dir : &read);
  return s;
}

Status CheckLibraryToChange(const std::string& path) {
  Status s = CheckContainer(path);
  return s.ok() ? fs::CheckWritable(path) : s;
}

Status CheckGobFile(const std::string& path, const std::string& hint) {
  gsl::Directory dir;
  Status s = CheckContainer(path, &dir);
  // A failed read is returned as is. Only a readable container with other than one entry gets the
  // reason, e.g. "holds 0 gobs; not a gob file (use merge)".
  if (!s.ok() || dir.entries.size() == 1) return s;
  std::string reason = "holds " + Gobs(dir.entries.size()) + "; not a gob file";
  if (!hint.empty()) reason += " (" + hint + ")";
  return Status(Fault::kBadArgument, path, 0, reason);
}

Status CheckTextFile(const std::string& path, const std::string& kind) {
  io::FileReader file;
  Status s = file.Open(path);
  if (!s.ok()) return s;
  // Tested before the NUL scan, so a container, whose magic ends in a NUL, gets the more precise
  // reason.
  if (StartsWithMagic(file)) {
    return Status(Fault::kBadArgument, path, 0, "a container, not a " + kind);
  }
  const int64_t nul = FirstNul(file);
  if (nul >= 0) {
    return Status(Fault::kBadArgument, path, 0,
                  "binary data (a NUL byte at offset " + std::to_string(nul) + "), not a " + kind);
  }
  return Status::Ok();
}

FileKind GuessFileKind(const std::string& path) {
  io::FileReader file;
  if (!file.Open(path).ok() || StartsWithMagic(file) || EndsWith(path, ".gsl") ||
      EndsWith(path, ".gob")) {
    return FileKind::kContainer;
  }
  if (EndsWith(path, ".lay")) return FileKind::kLayout;
  if (FirstNul(file) >= 0) return FileKind::kContainer;
  uint8_t first = 0;
  return file.size() > 0 && file.ReadAt(0, &first, 1).ok() && first == 'V' ? FileKind::kLayout
                                                                           : FileKind::kGobList;
}

}  // namespace kestav

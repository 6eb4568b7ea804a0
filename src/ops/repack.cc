/*
 * Rewrites a library into one layout: entries sorted by name, then blocks in that order, each
 * starting on a 32-byte boundary after the header, the directory and the eight bytes behind it.
 * CheckGobs refuses a library whose gobs could not be moved unchanged. Plan builds a new directory
 * and a list of pieces that point into the old file. Repack compares the plan with the file on
 * disk and writes it through WriteReplacement, unless the file already matches or only a dry run
 * is asked for.
 */
#include "ops/repack.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "container/gsl_format.h"
#include "ops/pieces.h"
#include "ops/write_replacement.h"
#include "platform/byte_stream.h"

namespace kestav {

namespace {

constexpr uint64_t kGap = 8;  // the bytes after the directory

// The library as it is to be written: header, directory, the eight bytes
// after it, then the blocks as pieces of the old file.
struct Repacked {
  gsl::Directory dir;
  std::vector<Piece> data;  // from the eight bytes after the directory on

  // Data starts right after the directory, so the length is the directory's end plus the total of
  // the pieces.
  uint64_t length() const { return dir.End() + TotalLength(data); }
  Status WriteTo(io::FileWriter& out, const std::vector<io::FileReader*>& files) const {
    uint8_t head[gsl::kHeaderSize];
    dir.header.Encode(head);
    out.Write(head, sizeof head);
    out.Write(gsl::EncodeEntries(dir.entries));
    for (const Piece& p : data) {
      // Stops at the first failed piece; the writer's status carries the error.
      if (!WritePiece(out, p, files).ok()) break;
    }
    return out.status();
  }
};

Status Refused(const std::string& library, const gsl::GslDirEntry& e, const std::string& why) {
  return Status(Fault::kMalformed, library, 0,
                "cannot repack it without changing gob " + std::string(e.Name()) + ": " + why);
}

// Why a gob would change if the library were repacked, or Ok.
Status CheckGobs(const std::string& library, const gsl::Directory& dir, uint64_t file_size) {
  std::set<std::string_view> names;
  std::vector<const gsl::GslDirEntry*> by_offset;
  for (const gsl::GslDirEntry& e : dir.entries) {
    if (!names.insert(e.Name()).second) return Refused(library, e, "its name is listed twice");
    if (e.dataLength > e.dataSize) {
      return Refused(library, e, "its dataLength, " + std::to_string(e.dataLength) +
                                     ", is above its dataSize, " + std::to_string(e.dataSize));
    }
    // Widened to 64 bits so that an offset plus a size near 4 GiB cannot wrap around.
    if (uint64_t{e.dataOffset} + e.dataSize > file_size) {
      return Refused(library, e, "its block runs past the end of the file");
    }
    // Empty blocks are exempt from the position and overlap checks because they hold no bytes.
    if (e.dataSize > 0 && e.dataOffset < dir.End() + kGap) {
      return Refused(library, e, "its block lies inside the header or directory");
    }
    if (e.dataSize > 0) by_offset.push_back(&e);
  }
  std::sort(by_offset.begin(), by_offset.end(),
            [](const auto* a, const auto* b) { return a->dataOffset < b->dataOffset; });
  // After sorting by offset, any overlap also shows between neighbours; e.g. a block at 100 of
  // size 50 and the next at 140 overlap because 150 > 140.
  for (size_t i = 1; i < by_offset.size(); ++i) {
    const gsl::GslDirEntry& before = *by_offset[i - 1];
    if (uint64_t{before.dataOffset} + before.dataSize > by_offset[i]->dataOffset) {
      return Refused(library, *by_offset[i], "its block overlaps that of " + std::string(before.Name()));
    }
  }
  return Status::Ok();
}

// The library in the form Kestav writes, or a refusal.
Status Plan(const std::string& library, const gsl::Directory& old, uint64_t file_size,
            Repacked* out) {
  Status s = CheckGobs(library, old, file_size);
  if (!s.ok()) return s;
  // Starts from a copy of the old directory, so names, sizes and header words carry over; only the
  // order, the offsets and fileSize change.
  out->dir = old;
  auto& entries = out->dir.entries;
  std::sort(entries.begin(), entries.end(), [](const gsl::GslDirEntry& a, const gsl::GslDirEntry& b) {
    return gsl::CompareNames(a.Name(), b.Name()) < 0;
  });
  // The eight bytes after the directory are taken from file 0, the old library, at the old
  // directory's end.
  out->data = FilePieces(0, file_size, old.End(), kGap);
  uint64_t at = out->dir.End() + kGap;
  for (size_t i = 0; i < entries.size(); ++i) {
    gsl::GslDirEntry& e = entries[i];
    const uint64_t from = e.dataOffset;
    // Layout stops once it passes 4 GiB, and the check after the loop then refuses the plan.
    if (at > UINT32_MAX) break;
    e.dataOffset = static_cast<uint32_t>(at);
    // The block's bytes still come from its old offset in the old file.
    for (const Piece& p : FilePieces(0, file_size, from, e.dataSize)) AppendPiece(&out->data, p);
    at += e.dataSize;
    if (i + 1 < entries.size()) {
      // Rounds up to a multiple of 32, e.g. at 1000 gives 1024 with 24 zero bytes; the last block
      // gets no padding, so the file ends where it ends.
      const uint64_t padded = (at + 31) & ~uint64_t{31};
      AppendPiece(&out->data, {Piece::kZeros, 0, padded - at});
      at = padded;
    }
  }
  if (at > UINT32_MAX) {
    return Status(Fault::kMalformed, library, 0, "repacked, it would pass 4 GiB");
  }
  out->dir.header.fileSize = static_cast<uint32_t>(at);
  return Status::Ok();
}

}  // namespace

Status Repack(const std::string& library, bool dry_run, RepackReport* report) {
  *report = RepackReport();
  io::FileReader file;
  gsl::Directory old;
  Status s = file.Open(library);
  if (s.ok()) s = gsl::ReadDirectory(file, &old);
  Repacked repacked;
  if (s.ok()) s = Plan(library, old, file.size(), &repacked);
  if (!s.ok()) return s;
  // The report is filled on dry runs too, before any writing.
  report->gobs = static_cast<uint32_t>(old.entries.size());
  report->old_length = file.size();
  report->new_length = repacked.length();
  // In that form already: every entry where it goes, and nothing after.
  const bool same = repacked.length() == file.size() &&
                    repacked.dir.header.fileSize == old.header.fileSize &&
                    std::equal(old.entries.begin(), old.entries.end(), repacked.dir.entries.begin(),
                               [](const gsl::GslDirEntry& a, const gsl::GslDirEntry& b) {
                                 return a.dataOffset == b.dataOffset && a.Name() == b.Name();
                               });
  report->changed = !same;
  // A dry run stops here with the report filled.
  if (same || dry_run) return s;
  return WriteReplacement(library, repacked, {&file});
}

}  // namespace kestav

/*
 * Holds a library's directory and the bytes after it as a list of pieces. Insertions and removals
 * are replayed by letting the edit code choose which old byte ranges to keep, then slicing those
 * ranges out of the current pieces. Load or LoadGob sets the starting state, Insert and Remove
 * each run an edit and then Replay, and WriteTo emits the header, the entries and the pieces.
 */
#include "ops/virtual_library.h"

#include <algorithm>

namespace kestav {

void VirtualLibrary::Load(const gsl::Directory& dir, int file, uint64_t file_size) {
  dir_ = dir;
  sorted_ = gsl::StrictlyAscending(dir_.entries);
  data_.clear();
  // Everything after the directory becomes one piece; e.g. a 5000-byte file whose directory ends
  // at 400 gives one 4600-byte piece from offset 400.
  data_length_ = file_size - dir.End();
  AppendPiece(&data_, {file, dir.End(), data_length_});
}

void VirtualLibrary::LoadGob(const gsl::GslDirEntry& entry, const std::vector<Piece>& block) {
  // fileSize is the gob's length plus the fixed data offset, so the header agrees with the single
  // entry.
  dir_.header = gsl::GslHeader::ForNewGob(entry.dataLength + gsl::kGobDataOffset);
  dir_.entries.assign(1, entry);
  sorted_ = true;
  dir_.entries[0].dataOffset = gsl::kGobDataOffset;
  data_.clear();
  AppendPiece(&data_, {Piece::kZeros, 0, 8});
  for (const Piece& p : block) AppendPiece(&data_, p);
  data_length_ = TotalLength(data_);
}

// Maps the range [from, to) of the bytes after the directory onto the pieces in order; e.g. pieces
// of 100 and 50 bytes with the range 90..120 give 10 bytes of the first, skipping 90, then 20
// bytes of the second.
void VirtualLibrary::Slice(uint64_t from, uint64_t to, std::vector<Piece>* out) const {
  uint64_t start = 0;  // where the current piece begins
  for (const Piece& p : data_) {
    if (from >= to) return;
    uint64_t end = start + p.length;
    if (from < end) {
      uint64_t skip = from - start;
      uint64_t take = std::min(to, end) - from;
      AppendPiece(out, {p.file, p.file == Piece::kZeros ? 0 : p.offset + skip, take});
      from += take;
    }
    start = end;
  }
  if (from < to) AppendPiece(out, {Piece::kZeros, 0, to - from});  // past the end of the file
}

bool VirtualLibrary::Replay(uint64_t old_end, const std::vector<Piece>& block) {
  if (!edit_.unsafe.empty()) {
    refusal_ = edit_.unsafe;  // the single step refuses it
    return false;
  }
  std::vector<Piece> data;
  // Kept ranges are old file offsets; subtracting old_end turns them into offsets in data_, and
  // anything before old_end lay in the old header or directory, which data_ does not hold.
  for (const gsl::ByteRange& range : edit_.kept) {
    if (range.from < old_end) {
      refusal_ = "a block lies inside the header or directory";
      return false;
    }
    Slice(range.from - old_end, range.to - old_end, &data);
  }
  for (const Piece& p : block) AppendPiece(&data, p);
  data_ = std::move(data);
  data_length_ = TotalLength(data_);
  // A library whose fileSize does not fit its directory gives a header that
  // does not say the new length; the single step refuses to write that
  // (RewritePlan::Check), so the model cannot follow it.
  if (length() == dir_.header.fileSize) return true;
  refusal_ = "its fileSize is not its length";
  return false;
}

bool VirtualLibrary::Insert(const gsl::GslDirEntry& gob, const std::vector<Piece>& block,
                            bool* inserted) {
  const uint64_t old_end = dir_.End();
  *inserted = gsl::InsertEntry(&dir_, gob, &edit_, sorted_);
  // An insertion that changed nothing needs no replay.
  return !*inserted || Replay(old_end, block);
}

bool VirtualLibrary::Remove(std::string_view name, bool* removed) {
  const uint64_t old_end = dir_.End();
  *removed = gsl::RemoveEntry(&dir_, name, &edit_, sorted_);
  return !*removed || Replay(old_end, {});
}

Status VirtualLibrary::WriteTo(io::FileWriter& out,
                               const std::vector<io::FileReader*>& files) const {
  uint8_t head[gsl::kHeaderSize];
  dir_.header.Encode(head);
  out.Write(head, sizeof head);
  out.Write(gsl::EncodeEntries(dir_.entries));
  for (const Piece& p : data_) {
    if (!WritePiece(out, p, files).ok()) break;
  }
  return out.status();
}

}  // namespace kestav

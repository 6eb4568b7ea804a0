#include "ops/virtual_library.h"

#include <algorithm>

#include "platform/file_system.h"

namespace kestav {

namespace {

// Appends a piece, joining it to the last one when they continue each other.
void Append(std::vector<Piece>* pieces, Piece p) {
  if (p.length == 0) return;
  if (!pieces->empty()) {
    Piece& last = pieces->back();
    if (last.file == p.file &&
        (p.file == Piece::kZeros || last.offset + last.length == p.offset)) {
      last.length += p.length;
      return;
    }
  }
  pieces->push_back(p);
}

uint64_t TotalLength(const std::vector<Piece>& pieces) {
  uint64_t total = 0;
  for (const Piece& p : pieces) total += p.length;
  return total;
}

}  // namespace

std::vector<Piece> FilePieces(int file, uint64_t file_size, uint64_t offset, uint64_t length) {
  std::vector<Piece> pieces;
  uint64_t inside = offset >= file_size ? 0 : std::min(length, file_size - offset);
  Append(&pieces, {file, offset, inside});
  Append(&pieces, {Piece::kZeros, 0, length - inside});
  return pieces;
}

std::vector<Piece> ExtractedBlock(const gsl::GslDirEntry& first, int file, uint64_t file_size) {
  const uint64_t from_file = std::min(first.dataSize, first.dataLength);
  std::vector<Piece> block = FilePieces(file, file_size, first.dataOffset, from_file);
  if (first.dataSize > from_file) block.push_back({Piece::kZeros, 0, first.dataSize - from_file});
  return block;
}

Status WriteReplacement(const std::string& target, const VirtualLibrary& library,
                        const std::vector<io::FileReader*>& files) {
  fs::AtomicReplacement replacement;
  Status s = replacement.Begin(target);
  if (!s.ok()) return s;
  s = library.WriteTo(replacement.writer(), files);
  if (!s.ok()) return Status(s.fault(), target, s.error_number(), s.detail());
  for (io::FileReader* file : files) file->Close();
  return replacement.Commit(library.length());
}

void VirtualLibrary::Load(const gsl::Directory& dir, int file, uint64_t file_size) {
  dir_ = dir;
  sorted_ = gsl::StrictlyAscending(dir_.entries);
  data_.clear();
  data_length_ = file_size - dir.End();
  Append(&data_, {file, dir.End(), data_length_});
}

void VirtualLibrary::LoadGob(const gsl::GslDirEntry& entry, const std::vector<Piece>& block) {
  dir_.header = gsl::GslHeader::ForNewGob(entry.dataLength + gsl::kGobDataOffset);
  dir_.entries.assign(1, entry);
  sorted_ = true;
  dir_.entries[0].dataOffset = gsl::kGobDataOffset;
  data_.clear();
  Append(&data_, {Piece::kZeros, 0, 8});
  for (const Piece& p : block) Append(&data_, p);
  data_length_ = TotalLength(data_);
}

void VirtualLibrary::Slice(uint64_t from, uint64_t to, std::vector<Piece>* out) const {
  uint64_t start = 0;  // where the current piece begins
  for (const Piece& p : data_) {
    if (from >= to) return;
    uint64_t end = start + p.length;
    if (from < end) {
      uint64_t skip = from - start;
      uint64_t take = std::min(to, end) - from;
      Append(out, {p.file, p.file == Piece::kZeros ? 0 : p.offset + skip, take});
      from += take;
    }
    start = end;
  }
  if (from < to) Append(out, {Piece::kZeros, 0, to - from});  // past the end of the file
}

bool VirtualLibrary::Replay(uint64_t old_end, const std::vector<Piece>& block) {
  if (!edit_.unsafe.empty()) return false;  // the single step refuses it
  std::vector<Piece> data;
  for (const gsl::ByteRange& range : edit_.kept) {
    if (range.from < old_end) return false;
    Slice(range.from - old_end, range.to - old_end, &data);
  }
  for (const Piece& p : block) Append(&data, p);
  data_ = std::move(data);
  data_length_ = TotalLength(data_);
  // A library whose fileSize does not fit its directory gives a header that
  // does not say the new length; the single step refuses to write that
  // (RewritePlan::Check), so the model cannot follow it.
  return length() == dir_.header.fileSize;
}

bool VirtualLibrary::Insert(const gsl::GslDirEntry& gob, const std::vector<Piece>& block,
                            bool* inserted) {
  const uint64_t old_end = dir_.End();
  *inserted = gsl::InsertEntry(&dir_, gob, &edit_, sorted_);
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
    if (p.file == Piece::kZeros) {
      out.WriteZeros(p.length);
    } else {
      out.CopyFrom(*files[p.file], p.offset, p.length);
    }
    if (!out.status().ok()) break;
  }
  return out.status();
}

}  // namespace kestav

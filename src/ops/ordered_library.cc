#include "ops/ordered_library.h"

#include <algorithm>
#include <numeric>

#include "container/library_edit.h"

namespace kestav {

namespace {

size_t LowestBit(size_t i) { return i & (~i + 1); }

// The first `length` bytes of `pieces`, zeros where they end.
std::vector<Piece> FirstBytes(const std::vector<Piece>& pieces, uint64_t length) {
  std::vector<Piece> out;
  for (const Piece& p : pieces) {
    const uint64_t take = std::min(p.length, length);
    AppendPiece(&out, {p.file, p.offset, take});
    length -= take;
  }
  AppendPiece(&out, {Piece::kZeros, 0, length});
  return out;
}

}  // namespace

// ---- PrefixSums, NextHeld -------------------------------------------------

void OrderedLibrary::PrefixSums::Grow() {
  // Node i (from 1) sums the positions i - LowestBit(i) to i - 1; the new
  // position holds 0, so the node starts with the sum of the others.
  const size_t i = tree_.size() + 1;
  const int64_t others = SumBefore(i - 1) - SumBefore(i - LowestBit(i));
  tree_.push_back(others);
}

void OrderedLibrary::PrefixSums::Add(size_t position, int64_t amount) {
  for (size_t i = position + 1; i <= tree_.size(); i += LowestBit(i)) tree_[i - 1] += amount;
}

int64_t OrderedLibrary::PrefixSums::SumBefore(size_t position) const {
  int64_t sum = 0;
  for (size_t i = position; i > 0; i -= LowestBit(i)) sum += tree_[i - 1];
  return sum;
}

void OrderedLibrary::NextHeld::Reset(size_t positions) {
  next_.resize(positions + 1);
  std::iota(next_.begin(), next_.end(), size_t{0});
}

void OrderedLibrary::NextHeld::Grow() { next_.push_back(next_.size()); }

size_t OrderedLibrary::NextHeld::Find(size_t position) {
  while (next_[position] != position) {
    next_[position] = next_[next_[position]];  // halves the path for the next search
    position = next_[position];
  }
  return position;
}

// ---- Loading --------------------------------------------------------------

bool OrderedLibrary::Load(const gsl::Directory& dir, int file, uint64_t file_size) {
  const uint64_t end = dir.End(), file_size_field = dir.header.fileSize;
  if (file_size < file_size_field || file_size_field < end) return false;
  beyond_ = FilePieces(file, file_size, file_size_field, file_size - file_size_field);
  return Start(dir, FilePieces(file, file_size, end, file_size_field - end));
}

bool OrderedLibrary::LoadGob(const gsl::GslDirEntry& entry, const std::vector<Piece>& block) {
  gsl::Directory dir;
  dir.header = gsl::GslHeader::ForNewGob(entry.dataLength + gsl::kGobDataOffset);
  dir.entries.assign(1, entry);
  dir.entries[0].dataOffset = gsl::kGobDataOffset;
  std::vector<Piece> data;
  AppendPiece(&data, {Piece::kZeros, 0, gsl::kGobDataOffset - dir.End()});
  for (const Piece& p : block) AppendPiece(&data, p);
  beyond_.clear();
  if (dir.End() + TotalLength(data) != dir.header.fileSize) return false;
  return Start(dir, std::move(data));
}

namespace {

// The entries of `dir` in the order of their blocks (at one offset, empty
// blocks first), or false when the blocks do not meet the conditions of the
// class comment.
bool BlockOrder(const gsl::Directory& dir, std::vector<uint32_t>* order) {
  const std::vector<gsl::GslDirEntry>& entries = dir.entries;
  if (!gsl::StrictlyAscending(entries)) return false;
  order->resize(entries.size());
  std::iota(order->begin(), order->end(), 0u);
  std::sort(order->begin(), order->end(), [&](uint32_t a, uint32_t b) {
    const gsl::GslDirEntry &x = entries[a], &y = entries[b];
    if (x.dataOffset != y.dataOffset) return x.dataOffset < y.dataOffset;
    return x.dataSize == 0 && y.dataSize != 0;
  });
  const uint64_t end = dir.End(), file_size = dir.header.fileSize;
  uint64_t reach = end;  // where the blocks so far end
  for (uint32_t i : *order) {
    const gsl::GslDirEntry& e = entries[i];
    if (e.dataOffset < end || e.dataOffset > file_size) return false;
    if (e.dataSize == 0) continue;
    if (e.dataOffset < reach || e.dataOffset + uint64_t{e.dataSize} > file_size) return false;
    reach = e.dataOffset + uint64_t{e.dataSize};
  }
  return true;
}

}  // namespace

// Takes the data area `data` (fileSize - End() bytes) apart at the start of
// every block.
bool OrderedLibrary::Start(const gsl::Directory& dir, std::vector<Piece> data) {
  const std::vector<gsl::GslDirEntry>& entries = dir.entries;
  std::vector<uint32_t> order;
  if (!BlockOrder(dir, &order)) return false;
  const uint64_t end = dir.End();
  header_ = dir.header;
  entries_.clear();
  start_.clear();
  marker_.clear();
  data_.clear();
  rank_of_.clear();
  shifts_.Reset(0);
  held_.Reset(0);
  data_length_ = 0;
  edited_ = false;
  std::vector<uint32_t> rank(entries.size());
  size_t piece = 0;
  for (uint32_t i : order) {
    // The data up to this block, then its place.
    const uint64_t at = entries[i].dataOffset - end;
    while (data_length_ < at) {
      Piece& p = data[piece];
      const uint64_t take = std::min(p.length, at - data_length_);
      data_.push_back({{p.file, p.offset, take}});
      data_length_ += take;
      if (take == p.length) {
        ++piece;
      } else {
        if (p.file != Piece::kZeros) p.offset += take;
        p.length -= take;
      }
    }
    rank[i] = static_cast<uint32_t>(AddEntry(entries[i], static_cast<int64_t>(at)));
  }
  for (; piece < data.size(); ++piece) {
    data_.push_back({data[piece]});
    data_length_ += data[piece].length;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    rank_of_.emplace_hint(rank_of_.end(), std::string(entries[i].Name()), rank[i]);
  }
  return LengthAgrees();
}

// Gives the entry the next rank, its place at the end of data_ and the data
// offset `data_offset`.
size_t OrderedLibrary::AddEntry(const gsl::GslDirEntry& entry, int64_t data_offset) {
  const size_t rank = entries_.size();
  entries_.push_back(entry);
  shifts_.Grow();
  held_.Grow();
  start_.push_back(data_offset + shifts_.SumBefore(rank));
  marker_.push_back(data_.insert(data_.end(), Node{{}, static_cast<uint32_t>(rank)}));
  return rank;
}

uint64_t OrderedLibrary::DirectoryEnd() const {
  return gsl::kHeaderSize + uint64_t{gsl::kEntrySize} * header_.entryCount;
}

// A header whose fileSize does not give the new length is refused by the
// single step (RewritePlan::Check); the conditions of Load() rule it out,
// and this makes sure of it.
bool OrderedLibrary::LengthAgrees() const {
  return DirectoryEnd() + data_length_ == header_.fileSize;
}

uint64_t OrderedLibrary::length() const {
  return DirectoryEnd() + data_length_ + (edited_ ? 0 : TotalLength(beyond_));
}

// ---- Edits ----------------------------------------------------------------

bool OrderedLibrary::Insert(const gsl::GslDirEntry& gob, const std::vector<Piece>& block,
                            bool* inserted) {
  // Every name in front of the insertion point is compared; in a directory
  // without a name twice that finds the name wherever it is.
  *inserted = rank_of_.find(gob.Name()) == rank_of_.end();
  if (!*inserted) return true;
  // The block goes to the first multiple of 32 at or after fileSize + 32.
  // The single step computes that in 32 bits; past 4 GiB it would wrap.
  const uint64_t position = (uint64_t{header_.fileSize} + 63) & ~uint64_t{31};
  if (position + gob.dataSize > UINT32_MAX || TotalLength(block) != gob.dataSize) return false;

  // The data area is kept up to position - 32, the old blocks all inside
  // it (they end by the fileSize); the zeros or the file's bytes past the
  // fileSize fill it up.
  const uint64_t padding = position - 32 - header_.fileSize;
  for (const Piece& p : FirstBytes(edited_ ? std::vector<Piece>{} : beyond_, padding)) {
    data_.push_back({p});
  }
  data_length_ += padding;

  const size_t rank = AddEntry(gob, static_cast<int64_t>(data_length_));
  for (const Piece& p : block) data_.push_back({p});
  data_length_ += gob.dataSize;
  rank_of_.emplace(std::string(gob.Name()), static_cast<uint32_t>(rank));
  header_.entryCount += 1;
  header_.fileSize = static_cast<uint32_t>(position + gob.dataSize);
  edited_ = true;
  return LengthAgrees();
}

bool OrderedLibrary::Remove(std::string_view name, bool* removed) {
  auto found = rank_of_.find(name);
  *removed = found != rank_of_.end();
  if (!*removed) return true;
  const size_t rank = found->second;
  const int64_t at = DataOffset(rank);
  const uint64_t r = DirectoryEnd() + at;  // R, A and F of the single step
  const uint64_t a = gsl::RoundedSize(entries_[rank].dataSize);
  const uint64_t f = header_.fileSize;
  if (r + a > UINT32_MAX || r > f) return false;

  // The safety check: the removal drops the rounded size of the block, so
  // no other block may begin inside it (blocks before it end by its start,
  // later ones by the fileSize). An empty block there is no danger, but
  // moving it down by A would put it before its neighbours, which this
  // model cannot follow.
  const size_t next = held_.Find(rank + 1);
  if (a > 0 && next < entries_.size() && DataOffset(next) < at + static_cast<int64_t>(a)) {
    return false;
  }
  // Dropped: the rounded block, or everything after its start when that
  // reaches past the fileSize.
  const bool data_follows = r + a <= f;
  if (!Cut(marker_[rank], data_follows ? a : f - r)) return false;
  data_.erase(marker_[rank]);
  shifts_.Add(rank, static_cast<int64_t>(a));
  held_.Release(rank);
  rank_of_.erase(found);
  header_.entryCount -= 1;
  header_.fileSize = static_cast<uint32_t>(data_follows ? f - a - 32 : r - 32);
  edited_ = true;
  return LengthAgrees();
}

// Drops `length` bytes after an entry's place; false if another entry's
// place lies inside them.
bool OrderedLibrary::Cut(NodeList::iterator marker, uint64_t length) {
  auto it = std::next(marker);
  data_length_ -= length;
  while (length > 0) {
    if (it == data_.end() || it->entry != Node::kNoEntry) return false;
    Piece& p = it->piece;
    if (p.length <= length) {
      length -= p.length;
      it = data_.erase(it);
    } else {
      if (p.file != Piece::kZeros) p.offset += length;
      p.length -= length;
      length = 0;
    }
  }
  return true;
}

// ---- Writing --------------------------------------------------------------

Status OrderedLibrary::WriteTo(io::FileWriter& out,
                               const std::vector<io::FileReader*>& files) const {
  uint8_t head[gsl::kHeaderSize];
  header_.Encode(head);
  out.Write(head, sizeof head);
  std::vector<gsl::GslDirEntry> directory;
  directory.reserve(rank_of_.size());
  for (const auto& [name, rank] : rank_of_) {
    directory.push_back(entries_[rank]);
    directory.back().dataOffset = static_cast<uint32_t>(DirectoryEnd() + DataOffset(rank));
  }
  out.Write(gsl::EncodeEntries(directory));
  directory = {};

  // Runs that continue each other are written as one: the run in hand is
  // written when the next one does not continue it.
  std::vector<Piece> run;
  auto add = [&](const Piece& p) {
    AppendPiece(&run, p);
    if (run.size() == 2) {
      WritePiece(out, run.front(), files);
      run.erase(run.begin());
    }
  };
  for (const Node& node : data_) {
    if (node.entry == Node::kNoEntry) add(node.piece);
    if (!out.status().ok()) return out.status();
  }
  if (!edited_) {
    for (const Piece& p : beyond_) add(p);
  }
  for (const Piece& p : run) WritePiece(out, p, files);
  return out.status();
}

}  // namespace kestav

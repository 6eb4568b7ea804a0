#include "container/library_edit.h"

#include <algorithm>

namespace kestav::gsl {

namespace {

// The first entry whose name does not sort before `name`.
size_t LowerBound(const std::vector<GslDirEntry>& entries, std::string_view name) {
  auto it = std::lower_bound(entries.begin(), entries.end(), name,
                             [](const GslDirEntry& e, std::string_view n) {
                               return CompareNames(e.Name(), n) < 0;
                             });
  return static_cast<size_t>(it - entries.begin());
}

// Why the kept ranges would lose or garble data, or "": a range that starts
// inside the old header or directory, or a block other than entry `skip`
// that they do not hold whole. Bytes past the end of the file count as held:
// they read as zeros, as they always did.
std::string Unsafe(const std::vector<GslDirEntry>& entries, size_t skip, uint64_t old_end,
                   const std::vector<ByteRange>& kept) {
  // Ranges that continue each other keep the bytes between them together.
  std::vector<ByteRange> runs;
  for (const ByteRange& r : kept) {
    if (r.from < old_end) return "the change would copy its header or directory as data";
    if (!runs.empty() && runs.back().to == r.from) {
      runs.back().to = r.to;
    } else {
      runs.push_back(r);
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const GslDirEntry& e = entries[i];
    if (i == skip || e.dataSize == 0) continue;
    const uint64_t from = e.dataOffset, to = from + e.dataSize;
    const bool whole = std::any_of(runs.begin(), runs.end(), [&](const ByteRange& r) {
      return r.from <= from && to <= r.to;
    });
    if (!whole) {
      return "the block of entry " + std::to_string(i) + " (" + std::string(e.Name()) + "), " +
             std::to_string(from) + " + " + std::to_string(e.dataSize) +
             " bytes, overlaps another block or runs past the fileSize, so the change would cut it";
    }
  }
  return {};
}

}  // namespace

bool StrictlyAscending(const std::vector<GslDirEntry>& entries) {
  for (size_t i = 1; i < entries.size(); ++i) {
    if (CompareNames(entries[i - 1].Name(), entries[i].Name()) >= 0) return false;
  }
  return true;
}

bool InsertEntry(Directory* dir, const GslDirEntry& gob, LibraryEdit* edit, bool sorted) {
  const uint32_t position = AppendPosition(dir->header.fileSize);
  GslDirEntry incoming = gob;
  incoming.dataOffset = position;

  // The insertion point: before the first entry whose name sorts after the
  // gob's. Only the entries in front of it are compared.
  auto& entries = dir->entries;
  size_t at = sorted ? LowerBound(entries, incoming.Name()) : 0;
  for (; at < entries.size(); ++at) {
    int c = CompareNames(incoming.Name(), entries[at].Name());
    if (c == 0) {
      edit->present_at = at;
      return false;
    }
    if (c < 0) break;
  }

  // The old data area moves down by one entry, up to the new block; whatever
  // the old file held beyond P - 32 is dropped.
  const uint64_t old_end = dir->End();
  const uint32_t old_data_end = position - 32;
  edit->kept.clear();
  if (old_data_end > old_end) edit->kept.push_back({old_end, old_data_end});
  edit->block_size = incoming.dataSize;
  edit->unsafe = Unsafe(entries, entries.size(), old_end, edit->kept);

  for (GslDirEntry& e : entries) e.dataOffset += 32;
  entries.insert(entries.begin() + static_cast<ptrdiff_t>(at), incoming);
  dir->header.fileSize = position + incoming.dataSize;
  dir->header.entryCount += 1;
  return true;
}

bool RemoveEntry(Directory* dir, std::string_view name, LibraryEdit* edit, bool sorted) {
  auto& entries = dir->entries;
  size_t k = sorted ? LowerBound(entries, name) : 0;
  while (k < entries.size() && CompareNames(entries[k].Name(), name) != 0) {
    if (sorted) return false;  // the bound holds the name or nothing does
    ++k;
  }
  if (k == entries.size()) return false;

  // R, A and F as unsigned 32-bit values: the removed block's offset and
  // rounded size, and the library's recorded length.
  const uint32_t r = entries[k].dataOffset;
  const uint32_t a = RoundedSize(entries[k].dataSize);
  const uint32_t f = dir->header.fileSize;
  const uint64_t old_end = dir->End();
  edit->kept.clear();
  if (r > old_end) edit->kept.push_back({old_end, r});
  const uint32_t after = r + a;
  if (after < f) edit->kept.push_back({after, f});
  edit->block_size = 0;
  edit->unsafe = Unsafe(entries, k, old_end, edit->kept);

  entries.erase(entries.begin() + static_cast<ptrdiff_t>(k));
  for (GslDirEntry& entry : entries) {
    if (entry.dataOffset > r) entry.dataOffset -= a;
    entry.dataOffset -= 32;
  }
  dir->header.entryCount -= 1;
  dir->header.fileSize = (after <= f) ? f - a - 32 : r - 32;
  return true;
}

}  // namespace kestav::gsl

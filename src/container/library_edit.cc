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

}  // namespace

bool StrictlyAscending(const std::vector<GslDirEntry>& entries) {
  for (size_t i = 1; i < entries.size(); ++i) {
    if (CompareNames(entries[i - 1].Name(), entries[i].Name()) >= 0) return false;
  }
  return true;
}

bool PlanInsertion(const Directory& library, const GslDirEntry& gob, LibraryEdit* edit,
                   bool sorted) {
  const uint32_t position = AppendPosition(library.header.fileSize);
  GslDirEntry incoming = gob;
  incoming.dataOffset = position;

  // The insertion point: before the first entry whose name sorts after the
  // gob's. Only the entries in front of it are compared.
  const auto& old = library.entries;
  size_t at = sorted ? LowerBound(old, incoming.Name()) : 0;
  for (; at < old.size(); ++at) {
    int c = CompareNames(incoming.Name(), old[at].Name());
    if (c == 0) {
      edit->entries.assign(old.begin(), old.begin() + static_cast<ptrdiff_t>(at));
      for (GslDirEntry& e : edit->entries) e.dataOffset += 32;
      return false;
    }
    if (c < 0) break;
  }
  edit->entries.reserve(old.size() + 1);
  edit->entries.assign(old.begin(), old.end());
  for (GslDirEntry& e : edit->entries) e.dataOffset += 32;
  edit->entries.insert(edit->entries.begin() + static_cast<ptrdiff_t>(at), incoming);
  edit->kept.clear();

  // The old data area moves down by one entry, up to the new block; whatever
  // the old file held beyond P - 32 is dropped.
  const uint32_t old_data_end = position - 32;
  if (old_data_end > library.End()) edit->kept.push_back({library.End(), old_data_end});
  edit->block_size = incoming.dataSize;
  edit->header = library.header;
  edit->header.fileSize = position + incoming.dataSize;
  edit->header.entryCount += 1;
  return true;
}

bool PlanRemoval(const Directory& library, std::string_view name, LibraryEdit* edit,
                 bool sorted) {
  size_t k = sorted ? LowerBound(library.entries, name) : 0;
  if (sorted && k < library.entries.size() &&
      CompareNames(library.entries[k].Name(), name) != 0) {
    return false;
  }
  while (k < library.entries.size() && CompareNames(library.entries[k].Name(), name) != 0) ++k;
  if (k == library.entries.size()) return false;

  // R, A and F as unsigned 32-bit values: the removed block's offset and
  // rounded size, and the library's recorded length.
  const uint32_t r = library.entries[k].dataOffset;
  const uint32_t a = RoundedSize(library.entries[k].dataSize);
  const uint32_t f = library.header.fileSize;
  edit->entries.assign(library.entries.begin(), library.entries.end());
  edit->entries.erase(edit->entries.begin() + static_cast<ptrdiff_t>(k));
  for (GslDirEntry& entry : edit->entries) {
    if (entry.dataOffset > r) entry.dataOffset -= a;
    entry.dataOffset -= 32;
  }
  edit->kept.clear();
  if (r > library.End()) edit->kept.push_back({library.End(), r});
  const uint32_t after = r + a;
  if (after < f) edit->kept.push_back({after, f});
  edit->block_size = 0;
  edit->header = library.header;
  edit->header.entryCount -= 1;
  edit->header.fileSize = (after <= f) ? f - a - 32 : r - 32;
  return true;
}

}  // namespace kestav::gsl

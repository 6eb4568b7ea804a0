#include "container/library_edit.h"

namespace kestav::gsl {

bool PlanInsertion(const Directory& library, const GslDirEntry& gob, LibraryEdit* edit) {
  const uint32_t position = AppendPosition(library.header.fileSize);
  GslDirEntry incoming = gob;
  incoming.dataOffset = position;

  edit->entries.clear();
  edit->entries.reserve(library.entries.size() + 1);
  edit->kept.clear();
  bool inserted = false;
  for (GslDirEntry entry : library.entries) {
    int c = inserted ? 1 : CompareNames(incoming.Name(), entry.Name());
    if (c == 0) return false;
    if (c < 0) {
      edit->entries.push_back(incoming);
      inserted = true;
    }
    entry.dataOffset += 32;
    edit->entries.push_back(entry);
  }
  if (!inserted) edit->entries.push_back(incoming);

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

bool PlanRemoval(const Directory& library, std::string_view name, LibraryEdit* edit) {
  size_t k = 0;
  while (k < library.entries.size() && CompareNames(library.entries[k].Name(), name) != 0) ++k;
  if (k == library.entries.size()) return false;

  // R, A and F as unsigned 32-bit values: the removed block's offset and
  // rounded size, and the library's recorded length.
  const uint32_t r = library.entries[k].dataOffset;
  const uint32_t a = RoundedSize(library.entries[k].dataSize);
  const uint32_t f = library.header.fileSize;
  edit->entries.clear();
  edit->entries.reserve(library.entries.size());
  for (size_t j = 0; j < library.entries.size(); ++j) {
    GslDirEntry entry = library.entries[j];
    if (entry.dataOffset > r) entry.dataOffset -= a;
    entry.dataOffset -= 32;
    if (j != k) edit->entries.push_back(entry);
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

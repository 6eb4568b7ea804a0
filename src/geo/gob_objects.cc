/*
 * Reads every object record of one directory entry, then converts each with ObjectOfRecord. The
 * returned status is the cursor's, so the records read before a failure are still handed back.
 */
#include "geo/gob_objects.h"

namespace kestav::geo {

Status ReadEntryRecords(io::FileReader& file, const gsl::GslDirEntry& entry,
                        std::vector<GobObjectRecord>* records) {
  records->clear();
  const uint64_t end = uint64_t{entry.dataOffset} + entry.dataSize;
  RecordCursor in(file, entry.dataOffset);
  GobObjectRecord record;
  // The end is tested only before each read, so a record that starts inside the entry may run past
  // dataSize.
  while (in.position() < end && ReadRecordFields(in, &record) == RecordRead::kObject) {
    records->push_back(record);
  }
  return in.status();
}

Status ReadEntryObjects(io::FileReader& file, const gsl::GslDirEntry& entry,
                        std::vector<LayoutObject>* objects) {
  std::vector<GobObjectRecord> records;
  Status s = ReadEntryRecords(file, entry, &records);
  objects->clear();
  objects->reserve(records.size());
  for (const GobObjectRecord& record : records) objects->push_back(ObjectOfRecord(record));
  return s;
}

}  // namespace kestav::geo

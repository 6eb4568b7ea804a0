// Where a library's record of layers lives: the folder LIBRARY.kestav beside
// the file that the library's path resolves to (its name does not end in
// ".gsl", so the window never lists it), holding record.json and the store
// files. Only a holder of the library's lock changes it.
#pragma once

#include <string>

#include "layers/record.h"
#include "platform/byte_stream.h"
#include "platform/status.h"

namespace kestav::layers {

inline constexpr char kRecordFolderSuffix[] = ".kestav";
inline constexpr char kRecordFileName[] = "record.json";
inline constexpr char kGenerationPrefix[] = "backup-";
inline constexpr char kGenerationSuffix[] = ".json";

class RecordFolder {
 public:
  explicit RecordFolder(const std::string& library);

  const std::string& library() const { return library_; }
  const std::string& dir() const { return dir_; }
  std::string RecordPath() const;
  std::string StorePath(const std::string& store) const;
  std::string GenerationPath(const Fingerprint& library) const;
  std::string BackupPath() const { return library_ + ".bak"; }

  // True when the library keeps a record: its folder is there, with a
  // record file (damaged or not) or without one (the first Add was cut
  // short before it wrote its record, and the record is empty).
  bool Exists() const;
  // Reads the record. Without one, *record is empty and *exists as
  // Exists() says. A record that cannot be read or is damaged fails,
  // naming the file.
  Status Load(Record* record, bool* exists) const;
  // Makes the folder when it is missing, then replaces the record as one
  // step (written, synced, renamed, the folder synced).
  Status Save(const Record& record) const;
  // The backup's generation: the record as it stood when the library was
  // kept as LIBRARY.bak, in backup-HASH.json, named by the directory hash
  // of its `library` fingerprint (which it must have).
  Status SaveGeneration(const Record& record) const;
  // The generation of the library state `library`, if one is kept.
  Status LoadGeneration(const Fingerprint& library, Record* record, bool* found) const;
  // The fingerprint of LIBRARY.bak; false when there is none to read.
  bool BackupFingerprint(Fingerprint* out) const;

  // Removes the store files that neither `record` nor the backup's
  // generation names, the generations of libraries that are no longer the
  // backup, and the staged files of writers that were killed; failures are
  // left for next time.
  void RemoveUnused(const Record& record) const;

 private:
  Status ReadRecordFile(const std::string& path, Record* record) const;
  Status WriteRecordFile(const std::string& name, const Record& record) const;

  std::string library_;  // resolved
  std::string dir_;
};

}  // namespace kestav::layers

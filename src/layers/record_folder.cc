/*
 * Keeps a library's record of layers on disk in the folder beside the resolved library: the record
 * file, generation files that pair a record with the backup's library state, and store files.
 * Every record file is read through ReadRecordFile, which turns a damaged file into a nothing-done
 * fault, and written through WriteRecordFile, which stages the text in the folder and commits it
 * under its name. RemoveUnused deletes what neither the current record nor the backup's generation
 * refers to.
 */
#include "layers/record_folder.h"

#include <algorithm>

#include "container/gsl_format.h"
#include "layers/block_hash.h"
#include "layers/record_json.h"
#include "platform/byte_stream.h"
#include "platform/file_system.h"
#include "platform/staged_file.h"

namespace kestav::layers {

namespace {

// The file a library's path stands for; a library that does not exist is
// taken as it is named.
std::string Resolved(const std::string& library) {
  return fs::FileExists(library) ? fs::ResolvedPath(library) : library;
}

}  // namespace

RecordFolder::RecordFolder(const std::string& library)
    : library_(Resolved(library)), dir_(library_ + kRecordFolderSuffix) {}

std::string RecordFolder::RecordPath() const { return fs::JoinPath(dir_, kRecordFileName); }

std::string RecordFolder::StorePath(const std::string& store) const { return fs::JoinPath(dir_, store); }

bool RecordFolder::Exists() const { return fs::FileExists(dir_); }

std::string RecordFolder::GenerationPath(const Fingerprint& library) const {
  return fs::JoinPath(dir_, kGenerationPrefix + hash::ToHex(library.directory) + kGenerationSuffix);
}

Status RecordFolder::ReadRecordFile(const std::string& path, Record* record) const {
  io::FileReader file;
  std::vector<uint8_t> bytes;
  Status s = file.Open(path);
  if (s.ok()) s = file.ReadAll(&bytes);
  if (!s.ok()) return s;
  std::string why;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The partly filled record is reset, so a caller never sees half a decoded record.
  if (!DecodeRecord(text, record, &why)) {
    *record = Record();
    return Status(Fault::kNothingDone, path, 0,
                  "damaged record of layers: " + why + "; nothing was changed");
  }
  return Status::Ok();
}

Status RecordFolder::Load(Record* record, bool* exists) const {
  *record = Record();
  *exists = Exists();
  // A folder without a record file is an interrupted first Add: the record stays empty and the
  // status is ok.
  if (!fs::FileExists(RecordPath())) return Status::Ok();
  return ReadRecordFile(RecordPath(), record);
}

Status RecordFolder::WriteRecordFile(const std::string& name, const Record& record) const {
  Status s = fs::MakeDirectory(dir_);
  if (!s.ok()) return s;
  fs::StagedFile staged;
  s = staged.Begin(dir_);
  if (!s.ok()) return s;
  uint64_t length = 0;
  // Length counts every piece handed to the staged writer and goes to Commit with the final name.
  WriteRecord(record, [&](std::string_view piece) {
    staged.writer().Write(piece.data(), piece.size());
    length += piece.size();
  });
  return staged.Commit(name, length, library_);
}

Status RecordFolder::Save(const Record& record) const { return WriteRecordFile(kRecordFileName, record); }

Status RecordFolder::SaveGeneration(const Record& record) const {
  // *record.library must be set: a record without a fingerprint has no generation name.
  return WriteRecordFile(fs::BaseName(GenerationPath(*record.library)), record);
}

Status RecordFolder::LoadGeneration(const Fingerprint& library, Record* record, bool* found) const {
  *found = false;
  const std::string path = GenerationPath(library);
  if (!fs::FileExists(path)) return Status::Ok();
  Status s = ReadRecordFile(path, record);
  // A generation of another state under this name (a hash of the directory
  // alone) is none of this one's.
  *found = s.ok() && record->library == library;
  return s;
}

bool RecordFolder::BackupFingerprint(Fingerprint* out) const {
  io::FileReader file;
  gsl::Directory dir;
  return file.Open(BackupPath()).ok() && gsl::ReadDirectory(file, &dir).ok() &&
         DirectoryFingerprint(file, dir, out).ok();
}

namespace {

bool IsGenerationFileName(const std::string& name) {
  const std::string prefix = kGenerationPrefix, suffix = kGenerationSuffix;
  // The 64 characters between prefix and suffix are the hex directory digest that GenerationPath
  // writes.
  return name.size() == prefix.size() + 64 + suffix.size() && name.rfind(prefix, 0) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void RecordFolder::RemoveUnused(const Record& record) const {
  fs::RemoveAbandonedStagedFiles(dir_);
  std::vector<std::string> used = record.StoreFiles();
  Fingerprint backup;
  const bool has_backup = BackupFingerprint(&backup);
  // Without a readable backup no generation is kept, so every generation file is removed.
  const std::string kept_generation = has_backup ? fs::BaseName(GenerationPath(backup)) : "";
  bool removed = false, sure = true;
  for (const std::string& name : fs::FilesIn(dir_)) {
    if (!IsGenerationFileName(name)) continue;
    if (name != kept_generation) {
      fs::RemoveFile(fs::JoinPath(dir_, name));
      removed = true;
      continue;
    }
    Record generation;
    bool found = false;
    // A generation that cannot be read keeps every store file.
    sure = LoadGeneration(backup, &generation, &found).ok();
    // Store files the backup's generation names join `used`, so they are not removed below.
    for (const std::string& store : generation.StoreFiles()) used.push_back(store);
  }
  for (const std::string& name : fs::FilesIn(dir_)) {
    // When the kept generation failed to load, sure is false and this pass removes no store file
    // at all.
    if (!sure || !IsStoreFileName(name) || std::count(used.begin(), used.end(), name)) continue;
    fs::RemoveFile(StorePath(name));
    removed = true;
  }
  // The folder is synced only when something was removed.
  if (removed) fs::SyncDirectoryOf(dir_);
}

}  // namespace kestav::layers

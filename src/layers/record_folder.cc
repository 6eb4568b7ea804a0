#include "layers/record_folder.h"

#include <algorithm>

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

bool RecordFolder::Exists() const { return fs::FileExists(RecordPath()); }

bool RecordFolder::FolderExists() const { return fs::FileExists(dir_); }

Status RecordFolder::Load(Record* record, bool* exists) const {
  *record = Record();
  *exists = Exists();
  if (!*exists) return Status::Ok();
  io::FileReader file;
  std::vector<uint8_t> bytes;
  Status s = file.Open(RecordPath());
  if (s.ok()) s = file.ReadAll(&bytes);
  if (!s.ok()) return s;
  std::string why;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!DecodeRecord(text, record, &why)) {
    *record = Record();
    return Status(Fault::kNothingDone, RecordPath(), 0,
                  "damaged record of layers: " + why + "; nothing was changed");
  }
  return Status::Ok();
}

Status RecordFolder::Save(const Record& record) const {
  Status s = fs::MakeDirectory(dir_);
  if (!s.ok()) return s;
  fs::StagedFile staged;
  s = staged.Begin(dir_);
  if (!s.ok()) return s;
  uint64_t length = 0;
  WriteRecord(record, [&](std::string_view piece) {
    staged.writer().Write(piece.data(), piece.size());
    length += piece.size();
  });
  return staged.Commit(kRecordFileName, length, library_);
}

void RecordFolder::RemoveUnused(const Record& record) const {
  fs::RemoveAbandonedStagedFiles(dir_);
  const std::vector<std::string> used = record.StoreFiles();
  bool removed = false;
  for (const std::string& name : fs::FilesIn(dir_)) {
    if (!IsStoreFileName(name) || std::count(used.begin(), used.end(), name)) continue;
    fs::RemoveFile(StorePath(name));
    removed = true;
  }
  if (removed) fs::SyncDirectoryOf(dir_);
}

}  // namespace kestav::layers

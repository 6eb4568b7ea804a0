#include "container/entry_insert.h"

#include "container/gsl_format.h"
#include "container/library_rewrite.h"
#include "container/scratch_files.h"
#include "ops/platform/byte_stream.h"

namespace kestav {

Status AddGob(const std::string& gob_file, const std::string& library) {
  PrepareScratchFiles();
  // All three opens are tried before any result is looked at, so the scratch
  // body exists (empty) whenever it could be created.
  io::FileReader lib, gob;
  io::FileWriter body;
  Status opened_lib = lib.Open(library);
  Status opened_gob = gob.Open(gob_file);
  Status created_body = body.Create(ScratchPath(kScratchBody), io::FileWriter::Mode::kScratch);
  for (const Status* s : {&opened_lib, &opened_gob, &created_body}) {
    if (!s->ok()) return *s;
  }

  gsl::Directory dir;
  Status s = gsl::ReadDirectory(lib, &dir);
  if (!s.ok()) return s;
  gsl::GslHeader gob_header;
  gsl::GslDirEntry gob_entry;
  s = gsl::ReadGobEntry(gob, &gob_header, &gob_entry);
  if (!s.ok()) return s;

  const uint32_t position = gsl::AppendPosition(dir.header.fileSize);
  gob_entry.dataOffset = position;

  // The new directory. Only entries in front of the insertion point are
  // compared with the gob's name.
  std::vector<gsl::GslDirEntry> entries;
  entries.reserve(dir.entries.size() + 1);
  bool inserted = false;
  for (gsl::GslDirEntry entry : dir.entries) {
    int c = inserted ? 1 : gsl::CompareNames(gob_entry.Name(), entry.Name());
    if (c == 0) {
      body.Write(gsl::EncodeEntries(entries));
      KeepFirst(s, body.Close());
      return s.ok() ? Status(Fault::kGobPresent, library, 0, std::string(gob_entry.Name())) : s;
    }
    if (c < 0) {
      entries.push_back(gob_entry);
      inserted = true;
    }
    entry.dataOffset += 32;
    entries.push_back(entry);
  }
  if (!inserted) entries.push_back(gob_entry);
  body.Write(gsl::EncodeEntries(entries));

  // The old data area, shifted by one entry, up to the new block; then the
  // gob's block. Anything of the old file beyond P - 32 is dropped.
  const uint64_t directory_end = dir.End();
  const uint32_t old_data_end = position - 32;
  if (old_data_end > directory_end) body.CopyFrom(lib, directory_end, old_data_end - directory_end);
  body.CopyFrom(gob, gsl::kGobDataOffset, gob_entry.dataSize);
  s = body.Close();
  if (!s.ok()) return s;
  lib.Close();
  gob.Close();

  gsl::GslHeader header = dir.header;
  header.fileSize = position + gob_entry.dataSize;
  header.entryCount += 1;
  return FinishLibraryRewrite(header, library);
}

}  // namespace kestav

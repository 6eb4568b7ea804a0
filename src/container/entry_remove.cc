#include "container/entry_remove.h"

#include "container/gsl_format.h"
#include "container/library_rewrite.h"
#include "container/scratch_files.h"
#include "ops/platform/byte_stream.h"

namespace kestav {

Status RemGob(const std::string& gob_name, const std::string& library) {
  PrepareScratchFiles();
  io::FileReader lib;
  io::FileWriter body;
  Status opened_lib = lib.Open(library);
  Status created_body = body.Create(ScratchPath(kScratchBody), io::FileWriter::Mode::kScratch);
  if (!opened_lib.ok()) return opened_lib;
  if (!created_body.ok()) return created_body;

  gsl::Directory dir;
  Status s = gsl::ReadDirectory(lib, &dir);
  if (!s.ok()) return s;

  size_t k = 0;
  while (k < dir.entries.size() && gsl::CompareNames(dir.entries[k].Name(), gob_name) != 0) ++k;
  if (k == dir.entries.size()) {
    KeepFirst(s, body.Close());
    return s.ok() ? Status(Fault::kGobNotFound, library, 0, gob_name) : s;
  }

  // R, A and F as unsigned 32-bit values: the removed block's offset and
  // rounded size, and the library's recorded length.
  const uint32_t r = dir.entries[k].dataOffset;
  const uint32_t a = gsl::RoundedSize(dir.entries[k].dataSize);
  const uint32_t f = dir.header.fileSize;
  std::vector<gsl::GslDirEntry> entries;
  entries.reserve(dir.entries.size() - 1);
  for (size_t j = 0; j < dir.entries.size(); ++j) {
    gsl::GslDirEntry entry = dir.entries[j];
    if (entry.dataOffset > r) entry.dataOffset -= a;
    entry.dataOffset -= 32;
    if (j != k) entries.push_back(entry);
  }
  body.Write(gsl::EncodeEntries(entries));

  const uint64_t directory_end = dir.End();
  if (r > directory_end) body.CopyFrom(lib, directory_end, r - directory_end);
  const uint32_t after = r + a;
  if (after < f) body.CopyFrom(lib, after, f - after);
  s = body.Close();
  if (!s.ok()) return s;
  lib.Close();

  gsl::GslHeader header = dir.header;
  header.entryCount -= 1;
  header.fileSize = (after <= f) ? f - a - 32 : r - 32;
  return FinishLibraryRewrite(header, library);
}

}  // namespace kestav

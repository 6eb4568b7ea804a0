#include "container/entry_remove.h"

#include "container/gsl_format.h"
#include "container/library_edit.h"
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
  gsl::LibraryEdit edit;
  if (!gsl::RemoveEntry(&dir, gob_name, &edit)) {
    s = body.Close();
    return s.ok() ? Status(Fault::kGobNotFound, library, 0, gob_name) : s;
  }
  body.Write(gsl::EncodeEntries(dir.entries));
  for (const gsl::ByteRange& range : edit.kept) body.CopyFrom(lib, range.from, range.size());
  s = body.Close();
  if (!s.ok()) return s;
  lib.Close();
  return FinishLibraryRewrite(dir.header, library);
}

}  // namespace kestav

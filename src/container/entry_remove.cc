#include "container/entry_remove.h"

#include "container/gsl_format.h"
#include "container/library_edit.h"
#include "container/library_rewrite.h"
#include "container/scratch_files.h"
#include "platform/byte_stream.h"

namespace kestav {

namespace {

Status Remove(const std::string& gob_name, const std::string& library) {
  io::FileReader lib;
  io::FileWriter body;
  Status opened_lib = lib.Open(library);
  Status created_body = body.Create(ScratchPath(kScratchBody), io::FileWriter::Mode::kFresh);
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
  return RewriteLibrary(RewritePlan{dir, edit, lib}, body, library);
}

}  // namespace

Status RemGob(const std::string& gob_name, const std::string& library) {
  ScratchSession session(library);
  if (!session.status().ok()) return session.status();
  return WithoutScratchName(Remove(gob_name, library));
}

}  // namespace kestav

#include "container/entry_insert.h"

#include "container/gsl_format.h"
#include "container/library_edit.h"
#include "container/library_rewrite.h"
#include "container/scratch_files.h"
#include "platform/byte_stream.h"

namespace kestav {

namespace {

Status Insert(const std::string& gob_file, const std::string& library) {
  // All three opens are tried before any result is looked at, so the scratch
  // body exists (empty) whenever it could be created.
  io::FileReader lib, gob;
  io::FileWriter body;
  Status opened_lib = lib.Open(library);
  Status opened_gob = gob.Open(gob_file);
  Status created_body = body.Create(ScratchPath(kScratchBody), io::FileWriter::Mode::kFresh);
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

  gsl::LibraryEdit edit;
  if (!gsl::InsertEntry(&dir, gob_entry, &edit)) {
    // The scratch body keeps the entries written before the match.
    std::vector<gsl::GslDirEntry> written(dir.entries.begin(),
                                          dir.entries.begin() + static_cast<ptrdiff_t>(edit.present_at));
    for (gsl::GslDirEntry& e : written) e.dataOffset += 32;
    body.Write(gsl::EncodeEntries(written));
    s = body.Close();
    return s.ok() ? Status(Fault::kGobPresent, library, 0, std::string(gob_entry.Name())) : s;
  }
  return RewriteLibrary(RewritePlan{dir, edit, lib, &gob}, body, library);
}

}  // namespace

Status AddGob(const std::string& gob_file, const std::string& library) {
  ScratchSession session(library);
  if (!session.status().ok()) return session.status();
  return WithoutScratchName(Insert(gob_file, library));
}

}  // namespace kestav

/*
 * Looks a gob up by name in a library's directory, returning the first entry CompareNames matches.
 * A failure to open or read the directory is returned as it is, and a name found nowhere gives
 * kGobNotFound with the library and the name.
 */
#include "cli/library_lookup.h"

#include "platform/byte_stream.h"

namespace kestav::cli {

Status FindGob(const std::string& library, const std::string& gob_name,
               gsl::GslDirEntry* found) {
  io::FileReader file;
  Status s = file.Open(library);
  gsl::Directory dir;
  if (s.ok()) s = gsl::ReadDirectory(file, &dir);
  if (!s.ok()) return s;
  for (const gsl::GslDirEntry& entry : dir.entries) {
    if (gsl::CompareNames(entry.Name(), gob_name) == 0) {
      if (found) *found = entry;
      return Status::Ok();
    }
  }
  return Status(Fault::kGobNotFound, library, 0, gob_name);
}

}  // namespace kestav::cli

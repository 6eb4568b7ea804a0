#include "container/library_rewrite.h"

#include "container/scratch_files.h"
#include "ops/platform/byte_stream.h"
#include "ops/platform/file_system.h"

namespace kestav {

Status FinishLibraryRewrite(const gsl::GslHeader& header, const std::string& library) {
  io::FileReader body;
  io::FileWriter scratch_library;
  Status opened_body = body.Open(ScratchPath(kScratchBody));
  Status created = scratch_library.Create(ScratchPath(kScratchLibrary), io::FileWriter::Mode::kScratch);
  if (!opened_body.ok()) return opened_body;
  if (!created.ok()) return created;

  uint8_t head[gsl::kHeaderSize];
  header.Encode(head);
  scratch_library.Write(head, sizeof head);
  scratch_library.CopyFrom(body, 0, body.size());
  Status s = scratch_library.Close();
  if (!s.ok()) return s;
  return fs::ReplaceWithCopyOf(library, ScratchPath(kScratchLibrary));
}

}  // namespace kestav

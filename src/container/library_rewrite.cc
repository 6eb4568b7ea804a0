#include "container/library_rewrite.h"

#include "container/scratch_files.h"
#include "platform/file_system.h"

namespace kestav {

uint64_t RewritePlan::Length() const {
  uint64_t length = dir.End();
  for (const gsl::ByteRange& range : edit.kept) length += range.size();
  return length + (gob ? edit.block_size : 0);
}

Status RewritePlan::Check(const std::string& library_path) const {
  const uint64_t length = Length();
  if (length != dir.header.fileSize) {
    return Status(Fault::kMalformed, library_path, 0,
                  "its fileSize does not fit its directory (the new library would hold " +
                      std::to_string(length) + " bytes, its header would say " +
                      std::to_string(dir.header.fileSize) + ")");
  }
  if (!edit.unsafe.empty()) return Status(Fault::kMalformed, library_path, 0, edit.unsafe);
  return Status::Ok();
}

Status RewritePlan::WriteBody(io::FileWriter& out) const {
  out.Write(gsl::EncodeEntries(dir.entries));
  for (const gsl::ByteRange& range : edit.kept) out.CopyFrom(library, range.from, range.size());
  // The block is always read from offset 64, whatever the gob's entry says.
  if (gob) out.CopyFrom(*gob, gsl::kGobDataOffset, edit.block_size);
  return out.status();
}

Status RewritePlan::WriteLibrary(io::FileWriter& out) const {
  uint8_t head[gsl::kHeaderSize];
  dir.header.Encode(head);
  out.Write(head, sizeof head);
  return WriteBody(out);
}

namespace {

// Begins the replacement of the library and writes the new library, or says
// why it cannot be replaced.
Status WriteNewLibrary(const RewritePlan& plan, const std::string& library,
                       fs::AtomicReplacement& replacement) {
  Status s = replacement.Begin(library);
  if (!s.ok()) return s;
  s = plan.WriteLibrary(replacement.writer());
  if (s.file() == replacement.writer().path()) {
    s = Status(s.fault(), library, s.error_number(), s.detail());  // the temporary name means nothing to the user
  }
  // The disk writes the library while the scratch files are written.
  if (s.ok()) replacement.writer().StartWriteback();
  return s;
}

}  // namespace

Status RewriteLibrary(const RewritePlan& plan, io::FileWriter& body, const std::string& library) {
  Status s = plan.Check(library);
  if (!s.ok()) {
    body.Close();
    return s;
  }
  fs::AtomicReplacement replacement;
  const Status replacing = WriteNewLibrary(plan, library, replacement);

  // The scratch files are written whatever becomes of the replacement; a
  // failure here leaves the library as it was (the replacement is dropped).
  plan.WriteBody(body);
  s = body.Close();
  if (!s.ok()) return s;
  io::FileWriter scratch_library;
  s = scratch_library.Create(ScratchPath(kScratchLibrary), io::FileWriter::Mode::kFresh);
  if (s.ok()) plan.WriteLibrary(scratch_library);
  KeepFirst(s, scratch_library.Close());
  if (!s.ok()) return s;

  if (!replacing.ok()) return replacing;
  // Windows replaces no file that is open, ours included.
  plan.library.Close();
  if (plan.gob) plan.gob->Close();
  return replacement.Commit(plan.Length());
}

}  // namespace kestav

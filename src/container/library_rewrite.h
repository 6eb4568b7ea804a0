// The new library of an insertion or a removal, written from the operation's
// own plan: the new directory, the ranges of the old library that follow it
// and, for an insertion, the gob's block. The scratch body and the scratch
// library are written from the same plan and left behind for callers that
// look at them; nothing is ever read back from a scratch file, so nothing
// another program puts there can reach the library.
#pragma once

#include <cstdint>
#include <string>

#include "container/gsl_format.h"
#include "container/library_edit.h"
#include "platform/byte_stream.h"
#include "platform/status.h"

namespace kestav {

struct RewritePlan {
  const gsl::Directory& dir;     // the new header and directory
  const gsl::LibraryEdit& edit;  // the old library's ranges after the directory
  io::FileReader& library;
  io::FileReader* gob = nullptr;  // insertion: its block is read from offset 64

  // The length of the new library: what its header's fileSize must say.
  uint64_t Length() const;
  // Fails with kMalformed when the header would not give the length, or the
  // edit is unsafe (LibraryEdit::unsafe): only a malformed library leads to
  // either.
  Status Check(const std::string& library_path) const;
  // Everything after the header: the directory and the data.
  Status WriteBody(io::FileWriter& out) const;
  // The header, then the body.
  Status WriteLibrary(io::FileWriter& out) const;
};

// Writes the scratch body (opened by the caller, who writes nothing to it
// before) and the scratch library, then replaces the library with the new
// one. A plan that does not give the length its header says writes nothing.
Status RewriteLibrary(const RewritePlan& plan, io::FileWriter& body, const std::string& library);

}  // namespace kestav

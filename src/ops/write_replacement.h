// Writing a library model (VirtualLibrary, OrderedLibrary) over its file.
#pragma once

#include <string>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace kestav {

// Replaces `target` by `library` in one step (fs::AtomicReplacement);
// files[i] is the reader for the pieces of file i. Closes the readers
// first: Windows replaces no file that is open.
template <class Library>
Status WriteReplacement(const std::string& target, const Library& library,
                        const std::vector<io::FileReader*>& files) {
  fs::AtomicReplacement replacement;
  Status s = replacement.Begin(target);
  if (!s.ok()) return s;
  s = library.WriteTo(replacement.writer(), files);
  if (!s.ok()) return Status(s.fault(), target, s.error_number(), s.detail());
  for (io::FileReader* file : files) file->Close();
  return replacement.Commit(library.length());
}

}  // namespace kestav

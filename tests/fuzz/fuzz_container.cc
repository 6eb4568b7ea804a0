// The container's directory reader together with the library check, and the
// edits that insertion and removal plan from a directory. Properties:
//   - a container the check finds sound is one the operations read, and
//     every removal from it and an insertion into it are accepted;
//   - the one-pass batches' replay of an edit and the single step agree:
//     both refuse it, or both write the same bytes, as long as the plan says;
//   - over a run of removals and insertions, the ordered model agrees with
//     that replay wherever it follows: it never makes an edit the replay
//     refuses, and it writes the same bytes.
#include <algorithm>
#include <string>
#include <vector>

#include "container/gsl_format.h"
#include "container/library_edit.h"
#include "container/library_rewrite.h"
#include "fuzz_support.h"
#include "ops/library_check.h"
#include "ops/ordered_library.h"
#include "ops/virtual_library.h"
#include "platform/byte_stream.h"

namespace kestav::fuzz {
namespace {

// A fuzzed fileSize may ask for gigabytes of zeros: larger results are
// planned and compared by length only.
constexpr uint64_t kLargestWritten = 16 << 10;
// Removals tried per input, spread over the directory, so that an input of
// many entries stays quick.
constexpr size_t kRemovals = 8;

// The gob that is inserted: a block of 40 bytes under a name of its own.
const std::vector<uint8_t>& InsertedGob() {
  static const std::vector<uint8_t> gob = [] {
    std::vector<uint8_t> bytes(gsl::kGobDataOffset + 40, 0x5A);
    gsl::GslHeader::ForNewGob(static_cast<uint32_t>(bytes.size())).Encode(bytes.data());
    gsl::GslDirEntry entry;
    entry.dataOffset = gsl::kGobDataOffset;
    entry.dataSize = entry.dataLength = 40;
    entry.SetName("7f7f7f.gob");
    entry.Encode(bytes.data() + gsl::kHeaderSize);
    std::fill(bytes.begin() + gsl::kHeaderSize + gsl::kEntrySize, bytes.begin() + 64, 0);
    return bytes;
  }();
  return gob;
}

std::vector<uint8_t> Written(const RewritePlan& plan) {
  std::vector<uint8_t> bytes;
  io::FileWriter out;
  out.CreateInMemory("single.gsl", &bytes);
  plan.WriteLibrary(out);
  Expect(out.Close().ok(), "writing into memory failed");
  Expect(bytes.size() == plan.Length(), "the new library is not as long as planned");
  return bytes;
}

template <class Library>
std::vector<uint8_t> Written(const Library& library, const std::vector<io::FileReader*>& files) {
  std::vector<uint8_t> bytes;
  io::FileWriter out;
  out.CreateInMemory("one-pass.gsl", &bytes);
  Expect(library.WriteTo(out, files).ok() && out.Close().ok(), "writing into memory failed");
  Expect(bytes.size() == library.length(), "the replayed library is not as long as it says");
  return bytes;
}

// The single step's plan and the replay of the same edit, compared.
void Compare(const RewritePlan& plan, bool sound, bool replayed, const VirtualLibrary& library,
             const std::vector<io::FileReader*>& files) {
  const Status accepted = plan.Check("fuzzed.gsl");
  if (sound) Expect(accepted.ok(), "a sound library is refused a change");
  Expect(accepted.ok() == replayed, "the one-pass replay and the single step disagree on refusal");
  if (!accepted.ok()) return;
  Expect(library.length() == plan.Length(), "the one-pass replay and the single step differ in length");
  if (plan.Length() > kLargestWritten) return;
  Expect(Written(plan) == Written(library, files),
         "the one-pass replay and the single step write different bytes");
}

void Removals(io::FileReader& file, const gsl::Directory& dir, bool sound) {
  const size_t n = dir.entries.size(), tries = std::min(n, kRemovals);
  for (size_t i = 0; i < tries; ++i) {
    const std::string name(dir.entries[i * n / tries].Name());
    gsl::Directory edited = dir;
    gsl::LibraryEdit edit;
    Expect(gsl::RemoveEntry(&edited, name, &edit), "a name in the directory is not found");
    VirtualLibrary library;
    library.Load(dir, 0, file.size());
    bool removed = false;
    const bool replayed = library.Remove(name, &removed);
    Expect(removed, "the one-pass replay does not find a name in the directory");
    Compare(RewritePlan{edited, edit, file}, sound, replayed, library, {&file});
  }
}

void Insertion(io::FileReader& file, const gsl::Directory& dir, bool sound) {
  io::FileReader gob;
  gob.OpenMemory("inserted.gob", InsertedGob().data(), InsertedGob().size());
  gsl::GslHeader header;
  gsl::GslDirEntry entry;
  Expect(gsl::ReadGobEntry(gob, &header, &entry).ok(), "the inserted gob does not read");
  gsl::Directory edited = dir;
  gsl::LibraryEdit edit;
  const bool inserted = gsl::InsertEntry(&edited, entry, &edit);
  VirtualLibrary library;
  library.Load(dir, 0, file.size());
  bool replay_inserted = false;
  const bool replayed = library.Insert(
      entry, FilePieces(1, gob.size(), gsl::kGobDataOffset, entry.dataSize), &replay_inserted);
  Expect(inserted == replay_inserted, "the one-pass replay and the single step disagree on a name");
  if (inserted) Compare(RewritePlan{edited, edit, file, &gob}, sound, replayed, library, {&file, &gob});
}

// The removals of Removals() one after the other, the insertion, and the
// removal of the inserted gob, on both models of a library.
void EditRun(io::FileReader& file, const gsl::Directory& dir) {
  OrderedLibrary ordered;
  if (!ordered.Load(dir, 0, file.size())) return;
  VirtualLibrary exact;
  exact.Load(dir, 0, file.size());
  io::FileReader gob;
  gob.OpenMemory("inserted.gob", InsertedGob().data(), InsertedGob().size());
  gsl::GslHeader header;
  gsl::GslDirEntry entry;
  Expect(gsl::ReadGobEntry(gob, &header, &entry).ok(), "the inserted gob does not read");
  const std::vector<Piece> block = FilePieces(1, gob.size(), gsl::kGobDataOffset, entry.dataSize);

  const size_t n = dir.entries.size(), tries = std::min(n, kRemovals);
  for (size_t i = 0; i < tries + 2; ++i) {
    const bool insert = i == tries;
    const std::string name(i < tries ? dir.entries[i * n / tries].Name() : entry.Name());
    bool exact_done = false, ordered_done = false;
    const bool exact_ok = insert ? exact.Insert(entry, block, &exact_done)
                                 : exact.Remove(name, &exact_done);
    if (!(insert ? ordered.Insert(entry, block, &ordered_done)
                 : ordered.Remove(name, &ordered_done))) {
      return;  // the ordered model leaves the rest to the exact one
    }
    Expect(exact_ok, "the ordered model makes an edit the single step refuses");
    Expect(exact_done == ordered_done, "the ordered model and the replay disagree on a name");
    Expect(exact.length() == ordered.length(), "the ordered model and the replay differ in length");
  }
  if (exact.length() <= kLargestWritten) {
    Expect(Written(exact, {&file, &gob}) == Written(ordered, {&file, &gob}),
           "the ordered model and the replay write different bytes");
  }
}

}  // namespace
}  // namespace kestav::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestav;
  io::FileReader file;
  file.OpenMemory("fuzzed.gsl", data, size);
  LibraryCheck check;
  fuzz::Expect(CheckLibrary(file, &check).ok(), "bytes in memory fail to read");
  for (const LibraryFinding& finding : check.findings) finding.Describe();
  gsl::Directory dir;
  const Status read = gsl::ReadDirectory(file, &dir);
  if (check.sound()) fuzz::Expect(read.ok(), "a sound library does not read");
  if (!read.ok()) return 0;
  fuzz::Removals(file, dir, check.sound());
  fuzz::Insertion(file, dir, check.sound());
  fuzz::EditRun(file, dir);
  return 0;
}

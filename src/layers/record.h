// The record of layers of one library: which custom library put which gob
// in, and what each of them replaced, so that taking a custom library out
// gives back exactly what putting it in replaced.
//
// For every gob name that a recorded Add has touched the record holds a
// stack of versions, bottom first: the base (the gob as the library held it
// before the first Add that touched the name, or absent), then one version
// per custom library that put the name in, in the order of the Adds. The
// library holds the top version; every version below it that can come back
// is kept byte for byte in a store file. docs/layers.md describes the files.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/sha256.h"

namespace kestav::layers {

// One version of a gob's bytes: both sizes of its directory entry and the
// SHA-256 of dataSize and dataLength (little-endian, 4 bytes each) followed
// by the dataSize bytes of its block. Absent: the library holds no gob of
// the name.
struct Block {
  bool present = false;
  uint32_t size = 0;    // dataSize
  uint32_t length = 0;  // dataLength
  hash::Digest sha256{};

  bool operator==(const Block&) const = default;
};

enum class Origin {
  kBefore,    // as the library was before records were kept: the base, or
              // right above a clean copy's version
  kOriginal,  // base: from a clean copy of the library (gsltool layers --base)
  kLayer,     // put in by the custom library `Version::layer`
  kOutside,   // put in (or taken out) by another program since
};

bool IsBase(Origin origin);

struct Version {
  Origin origin = Origin::kBefore;
  std::string layer;  // kLayer: the custom library's file name
  Block block;
  std::string store;  // the store file that keeps the bytes; empty when none does
  // A split of a library that the record does not know took this top
  // version out of the library; the version beneath comes back when it is
  // removed.
  bool taken_out = false;

  bool operator==(const Version&) const = default;
};

// Bottom first; never empty. The bottom is a base; a `before records`
// version may also lie right above an `original` one.
using Stack = std::vector<Version>;

// What the library shows for a name while the stack is up to date.
Block Expected(const Stack& stack);
bool HasLayers(const Stack& stack);
// Whether version `at` is known to have come after the library's first state
// without a layer: another program's, or a `before records` version above a
// clean copy's. An Add that brings exactly its bytes takes it as its own.
bool IsForeign(const Stack& stack, size_t at);

enum class Operation { kAdd, kRemove, kSplit, kUndo };

// A library as Kestav last wrote it: its length and the SHA-256 of its
// header and directory, enough to tell one state of it from another.
struct Fingerprint {
  uint64_t size = 0;
  hash::Digest directory{};

  bool operator==(const Fingerprint&) const = default;
};

// A gob that an interrupted operation was changing: what the library shows
// for it before and after, and its stack before (the record's stacks are
// those after).
struct PendingGob {
  std::string name;
  Block before;
  Block after;
  std::optional<Stack> stack_before;  // none: the name had no stack

  bool operator==(const PendingGob&) const = default;
};

// An operation whose library replacement may or may not have happened: the
// next operation settles it from what the library shows.
struct Pending {
  Operation operation = Operation::kAdd;
  std::string library_file;  // the custom library added, removed or split
  std::vector<std::string> layers_before;
  std::vector<PendingGob> gobs;

  bool operator==(const Pending&) const = default;
};

struct Record {
  std::optional<Fingerprint> library;   // as Kestav last wrote it, if known
  std::vector<std::string> layers;      // the custom libraries, in the order of their Adds
  // The layers of a library that was replaced (by the simulator's update or
  // file check), in the order of their Adds: no longer in it, and what they
  // replaced no longer known. Removing one takes nothing out; adding them
  // again (layers --reapply) puts them back on the new library.
  std::vector<std::string> stale_layers;
  std::map<std::string, Stack> stacks;  // by gob name, in byte order
  std::optional<Pending> pending;

  bool operator==(const Record&) const = default;

  bool HasLayer(const std::string& file) const;
  bool IsStale(const std::string& file) const;
  // The names whose stack holds a version of `file`.
  std::vector<std::string> NamesOf(const std::string& file) const;
  // What the layer `file` put in: its last version of each name.
  std::map<std::string, Block> LayerGobs(const std::string& file) const;
  // Every store file that some version refers to, the pending ones included.
  std::vector<std::string> StoreFiles() const;
};

// The store file name a plan uses for the blocks of the operation in hand,
// replaced by the real name once the file is written.
inline constexpr char kThisOperationsStore[] = "*";

// Which store file keeps a block, among those that a record (its pending
// operation included) refers to: looked up in log n, for runs that look up
// a block for every gob. Made from the record as an operation starts; a store
// file it names stays on disk until the operation's record is saved.
class StoreIndex {
 public:
  explicit StoreIndex(const Record& record);
  // A store file that keeps `block`, or empty.
  std::string Find(const Block& block) const;

 private:
  std::map<std::tuple<uint32_t, uint32_t, hash::Digest>, std::string> stores_;
  void AddStack(const Stack& stack);
};

// Two spellings of a custom library's file name that mean one file: the
// same bytes, or on Windows the same letters in any case.
bool SameLibraryFile(const std::string& a, const std::string& b);

}  // namespace kestav::layers

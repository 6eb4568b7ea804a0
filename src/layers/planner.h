// What a recorded operation does, worked out in memory from the record and
// from what the library and the custom library hold: the record after it,
// what each gob it touches shows before and after, the blocks it keeps, the
// edits of the library in order, and what its report says. Nothing here
// reads or writes a file, so a dry run and the operation share every
// decision, and a test can check them against a model of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ops/batch.h"
#include "layers/record.h"

namespace kestav::layers {

// What the library holds for each name an operation concerns (absent
// included).
using LibraryState = std::map<std::string, Block>;

// A gob as an Add puts it in: the first entry of its name in the custom
// library, extracted and inserted as Merge does.
struct SourceGob {
  std::string name;
  Block block;
};

struct Edit {
  enum class Kind {
    kRemove,      // take the gob `name` out
    kPutBack,     // put `version`'s kept bytes in as the gob `name`
    kMergeEntry,  // Merge's step for the custom library's entry `entry`
  };
  Kind kind = Kind::kRemove;
  std::string name;
  Version version;
  size_t entry = 0;
};

// A block of the library, as it is now, that the operation's store file keeps.
struct KeepItem {
  std::string name;
  Block block;
};

struct Plan {
  Record record;                 // after the operation; its store is kThisOperationsStore
  std::vector<PendingGob> gobs;  // every name it touches
  std::vector<Edit> edits;
  std::vector<KeepItem> keep;
  std::vector<GobNote> notes;
  int32_t replaced = 0, added = 0, removed = 0;

  bool ChangesLibrary() const;
  // The record as it is written before the library is replaced.
  Record PendingRecord(Operation operation, const std::string& file,
                       const std::vector<std::string>& layers_before) const;
};

// Why a kept version cannot be put back (a store file missing or damaged),
// or empty when it can.
using PutBackCheck = std::function<std::string(const Version&)>;

class Planner {
 public:
  Planner(Record record, LibraryState library);

  // Adds the custom library `file`: its gobs (one per name, in the order of
  // their first entries) and the names of all its entries, in order. A
  // library that is a layer already replaces that layer.
  void Add(const std::string& file, const std::vector<SourceGob>& gobs,
           const std::vector<std::string>& entry_names, const PutBackCheck& check);
  // Removes the layer `file`.
  void Remove(const std::string& file, const PutBackCheck& check);
  // Splits a custom library that the record does not know: every name of
  // its entries is taken out, and the record mended.
  void Split(const std::string& file, const std::vector<std::string>& entry_names);

  Plan Finish();
  const std::vector<std::string>& layers_before() const { return layers_before_; }

 private:
  void Touch(const std::string& name);
  Stack& StackForAdd(const std::string& name, const Block& cur, const Block& incoming);
  void Keep(Version* under, const std::string& name, const Block& cur);
  void AddName(const std::string& file, const SourceGob& gob);
  void RemoveName(const std::string& file, const std::string& name, bool quiet,
                  const PutBackCheck& check);
  bool PutBackBeneath(const std::string& file, const std::string& name, bool quiet,
                      const PutBackCheck& check);
  void DropIfDone(const std::string& name);
  void Note(GobNote::Kind kind, const std::string& gob, const std::string& library,
            std::string text, const std::string& other = {});

  Record record_;
  const StoreIndex stores_;  // the store files of the record as it started
  LibraryState start_;
  LibraryState library_;  // as the edits so far leave it
  std::vector<std::string> layers_before_;
  std::map<std::string, std::optional<Stack>> stacks_before_;
  std::vector<Edit> edits_;
  std::vector<KeepItem> keep_;
  std::vector<GobNote> notes_;
  int32_t replaced_ = 0, added_ = 0, removed_ = 0;
};

// Settles an interrupted operation from what the library shows for each
// gob it was changing: a gob that shows its "after" bytes counts as done, one
// that shows its "before" bytes as not done; a gob that shows neither keeps
// the stack it had before, and the notice names it. Returns the notices.
std::vector<std::string> Settle(Record* record, const LibraryState& library);

// "the earlier gob", "the original", "a.gsl's gob", ...: a version as a
// report names it.
std::string VersionPhrase(const Version& version);

}  // namespace kestav::layers

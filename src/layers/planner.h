// What a recorded operation does, worked out in memory from the record and
// from what the library and the custom library hold: the record after it,
// what each gob it touches shows before and after, the blocks it keeps, the
// edits of the library in order, and what its report says. Nothing here
// reads or writes a file, so a dry run and the operation share every
// decision, and a test can check them against a model of its own.
//
// The rule every decision follows: a Remove takes out only what it can
// prove the custom library put there; nothing the library held before a
// recorded Add is ever deleted by a Remove (docs/layers.md).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "layers/record.h"
#include "ops/batch.h"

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
  std::vector<GobOutcome> outcomes;  // one per name the operation concerns, in name order

  bool ChangesLibrary() const;
  // The record as it is written before the library is replaced.
  Record PendingRecord(Operation operation, const std::string& file,
                       const std::vector<std::string>& layers_before) const;
};

// Why a kept version cannot be put back (a store file missing or damaged),
// or empty when it can.
using PutBackCheck = std::function<std::string(const Version&)>;

// The custom library as an Add or a Remove finds it.
struct SourceLibrary {
  std::string file;  // its file name, as a layer is named
  std::vector<SourceGob> gobs;           // one per name, in the order of first entries
  std::vector<size_t> merge_entries;     // the entries Merge puts in, in order
  std::vector<std::string> entry_names;  // the name of every entry
  std::set<std::string> unreadable;      // names whose first entry cannot be extracted
};

class Planner {
 public:
  Planner(Record record, LibraryState library);

  // Adds the custom library as the layer `layer` (its file name, or the
  // layer that a renamed file matches). A layer of that name is replaced:
  // what it put in comes out, the names the file no longer holds included.
  void Add(const std::string& layer, const SourceLibrary& source, const PutBackCheck& check);
  // Removes the layer `layer`.
  void Remove(const std::string& layer, const PutBackCheck& check);
  // Names of the custom library that its layer never put in (its file has
  // changed since): left as they are, or not present.
  void NotInLayer(const std::string& file, const std::vector<std::string>& names);
  // Removes a custom library that the record does not know: a gob comes out
  // only where another program put in exactly its bytes after records
  // began; every other gob it names stays, and the notes say why.
  void RemoveUnknown(const SourceLibrary& source, const PutBackCheck& check);
  // Splits as Split does: every name of the custom library's entries is
  // taken out, and the record mended.
  void SplitPlain(const SourceLibrary& source);
  // Removes a layer of a library that was replaced (a stale layer): nothing
  // of it is in this library, so nothing is taken out; it is no longer listed.
  void RemoveStale(const std::string& layer, const SourceLibrary& source);

  Plan Finish();
  const std::vector<std::string>& layers_before() const { return layers_before_; }

 private:
  void Touch(const std::string& name);
  // Touches the name and says whether the library holds it; one it does not
  // hold is counted as not present.
  bool Held(const std::string& name);
  Stack& StackForAdd(const std::string& name, const Block& cur);
  void Keep(Version* under, const std::string& name, const Block& cur);
  bool Claim(Stack& stack, const std::string& layer, const std::string& name, const Block& incoming);
  void AddName(const std::string& layer, const SourceGob& gob);
  void RemoveName(const std::string& layer, const std::string& name, bool quiet,
                  const PutBackCheck& check);
  bool PutBackBeneath(const std::string& file, const std::string& name, bool quiet,
                      const PutBackCheck& check);
  void DropIfDone(const std::string& name);
  void FillStores();
  void Note(GobNote::Kind kind, const std::string& gob, const std::string& library,
            std::string text, const std::string& other = {});
  void Unplaced(const std::string& name, const std::string& file, const std::string& why);
  // Names of file whose entries cannot be read stay as they are.
  void LeaveUnreadable(const std::string& file, const std::set<std::string>& names);
  void Outcome(const std::string& name, GobOutcome::Kind kind) { outcomes_[name] = kind; }

  Record record_;
  const StoreIndex stores_;  // the store files of the record as it started
  LibraryState start_;
  LibraryState library_;  // as the edits so far leave it
  std::vector<std::string> layers_before_;
  std::map<std::string, std::optional<Stack>> stacks_before_;
  std::vector<Edit> edits_;
  std::vector<KeepItem> keep_;
  std::vector<GobNote> notes_;
  std::map<std::string, GobOutcome::Kind> outcomes_;
};

// Settles an interrupted operation from what the library shows for each
// gob it was changing: a gob that shows its "after" bytes counts as done, one
// that shows its "before" bytes as not done; a gob that shows neither keeps
// the stack it had before, and the notice names it. Returns the notices.
// *consistent is set when every gob showed its before or its after bytes.
std::vector<std::string> Settle(Record* record, const LibraryState& library,
                                bool* consistent = nullptr);

// "the earlier gob", "the original", "a.gsl's gob", ...: a version as a
// report names it.
std::string VersionPhrase(const Version& version);

}  // namespace kestav::layers

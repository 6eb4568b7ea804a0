// What each custom library beside a library is to the library's record of
// layers, for the window: its state (added, covered, changed, gone, ...) and
// what an Add or a Remove of it would change, worked out from the record and
// the directories alone, changing nothing. Files are read again only when
// their size or time of last change differs from the last look, so that the
// window can refresh a folder of a hundred libraries at once.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "layers/planner.h"
#include "layers/record.h"
#include "layers/record_folder.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace kestav::layers {

// The first that applies.
enum class LayerState {
  kRecordProblem,  // the record cannot be read (detail: why)
  kInterrupted,    // an operation on it was cut short; the next change settles it
  kFileGone,       // added, and its file is gone
  kChanged,        // added, and its file has changed since (Add again brings it)
  kCovered,        // added, some of its gobs lie beneath later libraries (covered_by)
  kAdded,          // added
  kStale,          // it was in a library that was replaced (the simulator's update)
  kUnrecorded,     // its gobs are in the library, put in without a record
  kNotAdded,
};

// What an Add and what a Remove of a custom library would do.
struct Preview {
  int32_t added = 0, replaced = 0, in_place = 0;  // an Add
  std::vector<std::string> replaces;              // the library's gobs an Add replaces
  std::vector<std::string> adds, finds;           // new to it, and found in place
  // Layers whose gobs an Add would cover: layer -> names.
  std::map<std::string, std::vector<std::string>> covers;
  int32_t removed = 0, put_back = 0, left = 0;    // a Remove
};

struct CustomLibrary {
  std::string file;    // its file name, or a layer's recorded name where its file is gone
  bool exists = true;  // its file is there
  std::string layer;   // the layer it is, if any (a renamed file: that layer's name)
  LayerState state = LayerState::kNotAdded;
  std::string detail;  // kRecordProblem: why; kInterrupted: which operation
  std::vector<std::string> covered_by;  // kCovered: the later libraries
  std::set<std::string> names;          // the names of its gobs
  Preview preview;
};

struct LibraryStates {
  Status status;              // why the library itself could not be read, if so
  bool has_record = false;
  bool from_clean_copy = false;  // the record's bases came from a clean copy
  std::string interrupted;    // an interrupted operation, as the next change settles it
  std::string interrupted_library;  // the custom library it concerned
  // The library was replaced (by the simulator's update or file check):
  // these layers are no longer in it.
  std::vector<std::string> replaced_layers;
  std::vector<std::string> stale_layers;  // declined: the record marks them stale
  std::vector<CustomLibrary> libraries;   // the files given, in order, then gone layers
};

class LibraryStatesReader {
 public:
  // The states of the custom libraries `files` (file names in `dir`, which
  // ends with a separator) towards `dir` + `library`.
  LibraryStates Read(const std::string& dir, const std::string& library,
                     const std::vector<std::string>& files);

 private:
  struct Known {
    fs::FileStamp stamp;
    Status status;
    SourceLibrary source;
  };
  LibraryStates ReadAfresh(const std::string& dir, const std::string& library,
                           const std::vector<std::string>& files);
  const Known& Source(const std::string& path);
  Status LibraryBlocks(const std::string& path, const std::set<std::string>& names,
                       LibraryState* state);
  // What the library holds for `names` (and for what an interrupted
  // operation touched), with the record settled in memory.
  LibraryState Settled(const std::string& path, Record* record, std::set<std::string> names,
                       LibraryStates* out);
  static LayerState StateOf(const Record& record, const CustomLibrary& lib, const Known& known,
                            const LibraryState& held);

  // What a Read depends on: the stamps of the library, its record's folder
  // and file, and of each file given. A Read with the same stamps as the
  // last one reads nothing and gives the last one's states.
  struct Stamps {
    std::string library;
    std::vector<std::pair<std::string, fs::FileStamp>> files;
    bool operator==(const Stamps&) const = default;
  };
  Stamps StampsOf(const std::string& dir, const std::string& library,
                  const std::vector<std::string>& files) const;

  std::optional<Stamps> last_stamps_;
  LibraryStates last_;
  std::map<std::string, Known> sources_;  // by path
  fs::FileStamp library_stamp_;
  std::string library_path_;
  LibraryState library_blocks_;  // what the library held when last looked at
};

}  // namespace kestav::layers

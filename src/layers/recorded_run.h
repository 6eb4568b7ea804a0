// The steps that every recorded operation shares (recorded_batch.h): the
// library and the record opened and settled under the library's lock, what
// the library and the custom library hold, the kept blocks, and the
// execution of a plan in the order that survives a crash.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "container/gsl_format.h"
#include "ops/batch.h"
#include "ops/checked_library.h"
#include "layers/planner.h"
#include "layers/record_folder.h"
#include "layers/store_file.h"
#include "ops/virtual_library.h"
#include "platform/byte_stream.h"

namespace kestav::layers {

struct UndoReport;

// A container opened and its directory read.
struct OpenedContainer {
  io::FileReader file;
  gsl::Directory dir;
  // The first entry of each name, as extraction and removal find it.
  std::map<std::string_view, const gsl::GslDirEntry*> first;

  Status Open(const std::string& path);
  // The same, from a library looked at already.
  void Take(CheckedLibrary checked);
};

// Reads a custom library as an Add takes it: the name of every entry, the
// gob of each name's first entry with its hash, and the names whose first
// entry cannot be extracted.
Status ReadSourceLibrary(OpenedContainer& source, const std::string& path,
                         const BatchProgress& progress, SourceLibrary* out);

// The layer a custom library is: the one of its file name, else the one
// whose names and bytes it holds exactly (*renamed then set), else none.
std::string MatchLayer(const Record& record, const SourceLibrary& source, bool* renamed);

// The names whose top version is a layer's.
std::set<std::string> LayerTopNames(const Record& record);
// The layers none of whose top versions the library holds (`held` knows
// every name whose top is a layer's).
std::vector<std::string> LayersNotHeld(const Record& record, const LibraryState& held);
// Where the library matches neither the record's fingerprint nor the
// backup's generation and holds none of the layers' gobs, it was replaced
// (by the simulator's update or file check): its layers, else none.
std::vector<std::string> ReplacedLayers(const RecordFolder& folder, const Record& record,
                                        const LibraryState& held);

// The store files a plan puts back from, opened on demand; each block is
// read and its hash checked before anything depends on it.
class KeptBlocks {
 public:
  explicit KeptBlocks(const RecordFolder& folder) : folder_(folder) {}
  // Why `version` cannot be put back, or empty when it can.
  std::string Check(const Version& version);
  // Its bytes, as pieces of files numbered from `first_file` on, in the
  // order of Readers().
  std::vector<Piece> Pieces(const Version& version, int first_file);
  std::vector<io::FileReader*> Readers();

 private:
  const RecordFolder& folder_;
  std::vector<std::unique_ptr<StoreFile>> files_;
  std::map<std::string, size_t> index_;       // store name -> files_
  std::map<std::string, std::string> failed_; // store name -> why
  std::map<std::string, uint64_t> offsets_;   // "store/sha256" -> where its bytes lie
};

class RecordedRun {
 public:
  RecordedRun(const std::string& library, bool dry_run);

  // Reads the record and the library, settles an interrupted operation, and
  // takes up the backup's generation where the library is the backup put
  // back by hand (in memory only for a dry run).
  Status Open();
  // The same, reading the library through a handle that the caller looked
  // at (and, for a run that changes it, asked Current() under the lock).
  Status Open(CheckedLibrary library);
  // Reads the custom library, looked at by the caller: its entries' names
  // and its gobs.
  Status OpenSource(CheckedLibrary source, const BatchProgress& progress);

  // What the library holds for these names.
  Status State(const std::set<std::string>& names, LibraryState* state);

  // The layer a custom library is: the one of its file name, else the one
  // whose names and bytes its file holds exactly (read by OpenSource), else
  // none. *renamed is set when it is found by its content.
  std::string LayerOf(const std::string& file, bool* renamed) const;

  // Takes the record's bases from a clean copy of the library (SeedBase,
  // layers_view.h) and saves the record.
  Status SeedFrom(OpenedContainer& clean);
  // Puts LIBRARY.bak back with its generation (undo.h).
  Status PutBackBackup(UndoReport* report);

  // Writes what the plan says, in order; fills report's status, counts,
  // notes, outcomes and failed_whole.
  void Execute(Plan plan, Operation operation, const std::string& file,
               const std::vector<std::string>& layers_before, BatchReport* report);

  const Record& record() const { return record_; }
  bool record_exists() const { return record_exists_; }
  const std::vector<std::string>& notices() const { return notices_; }
  const SourceLibrary& source() const { return source_gobs_; }
  bool source_open() const { return source_open_; }
  const gsl::Directory& source_directory() const { return source_.dir; }
  OpenedContainer& library() { return library_; }
  const RecordFolder& folder() const { return folder_; }
  KeptBlocks& kept() { return kept_; }
  PutBackCheck Checker() {
    return [this](const Version& v) { return kept_.Check(v); };
  }
  // The fingerprint of the library as it was opened.
  const Fingerprint& fingerprint() const { return fingerprint_; }
  // The layers that are no longer in the library because it was replaced
  // (ReplacedLayers), as Open found it.
  const std::vector<std::string>& replaced_layers() const { return replaced_layers_; }
  // Starts a new record on the library as it is, keeping the layers in
  // `stale` (the record of a library that was replaced); saves it.
  Status StartAfresh(const std::vector<std::string>& stale);

 private:
  Status TakeUpGeneration(bool* taken_up);
  Status KeepBlocks(Plan* plan);
  Status ReplaceLibrary(const Plan& plan);
  Status ChangeLibrary(const Plan& plan, const Record& pending, bool keeps_record);
  Status KeepGeneration();
  Status Swap(OpenedContainer& bak, const Record& pending, bool* replaced);
  Status NewFingerprint(Record* record);
  void SettleAfterFailure(const Record& pending);

  std::string library_path_;
  bool dry_run_;
  RecordFolder folder_;
  Record record_;
  bool record_exists_ = false;
  OpenedContainer library_;
  Fingerprint fingerprint_;
  std::vector<std::string> replaced_layers_;
  OpenedContainer source_;
  bool source_open_ = false;
  SourceLibrary source_gobs_;
  std::vector<std::string> notices_;
  LibraryState hashed_;  // what State() found the library to hold
  KeptBlocks kept_;
};

}  // namespace kestav::layers

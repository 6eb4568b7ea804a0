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
#include "layers/planner.h"
#include "layers/record_folder.h"
#include "layers/store_file.h"
#include "ops/virtual_library.h"
#include "platform/byte_stream.h"

namespace kestav::layers {

// A container opened and its directory read.
struct OpenedContainer {
  io::FileReader file;
  gsl::Directory dir;
  // The first entry of each name, as extraction and removal find it.
  std::map<std::string_view, const gsl::GslDirEntry*> first;

  Status Open(const std::string& path);
};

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

  // Reads the record and the library, and settles an interrupted operation
  // (in memory only for a dry run).
  Status Open();
  // Reads the custom library: its entries' names and its gobs.
  Status OpenSource(const std::string& source, const BatchProgress& progress);

  // What the library holds for these names.
  Status State(const std::set<std::string>& names, LibraryState* state);
  std::set<std::string> SourceNames() const;

  // Takes the record's bases from a clean copy of the library (SeedBase,
  // layers_view.h) and saves the record.
  Status SeedFrom(OpenedContainer& clean);

  // Writes what the plan says, in order; fills report's status, counts,
  // notes and failed_whole.
  void Execute(Plan plan, Operation operation, const std::string& file,
               const std::vector<std::string>& layers_before, BatchReport* report);

  const Record& record() const { return record_; }
  bool record_exists() const { return record_exists_; }
  const std::vector<std::string>& notices() const { return notices_; }
  const std::vector<std::string>& entry_names() const { return entry_names_; }
  const std::vector<SourceGob>& gobs() const { return gobs_; }
  KeptBlocks& kept() { return kept_; }
  PutBackCheck Checker() {
    return [this](const Version& v) { return kept_.Check(v); };
  }

 private:
  Status KeepBlocks(Plan* plan);
  Status ReplaceLibrary(const Plan& plan);
  Status ChangeLibrary(const Plan& plan, const Record& pending, bool keeps_record);
  void SettleAfterFailure(const Record& pending);

  std::string library_path_;
  bool dry_run_;
  RecordFolder folder_;
  Record record_;
  bool record_exists_ = false;
  OpenedContainer library_;
  OpenedContainer source_;
  bool source_open_ = false;
  std::vector<std::string> entry_names_;
  std::vector<SourceGob> gobs_;
  std::vector<std::string> notices_;
  LibraryState hashed_;  // what State() found the library to hold
  KeptBlocks kept_;
};

}  // namespace kestav::layers

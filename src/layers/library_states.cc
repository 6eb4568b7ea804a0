/*
 * Works out, changing nothing on disk, what each custom library file is to a library's record of
 * layers, and what an Add or a Remove of it would do. Read compares the stamps of the library, its
 * record folder and file, and each given file with the last Read's, and returns the last result
 * when they match. Otherwise ReadAfresh loads the record and reads each source file, keeping it by
 * path and stamp in Source. It then hashes the library's blocks for every name involved, kept by
 * library path and stamp in LibraryBlocks, and settles any interrupted operation in memory.
 * Finally it classifies each file through StateOf and the two previews.
 */
#include "layers/library_states.h"

#include <algorithm>

#include "layers/block_hash.h"
#include "layers/record_folder.h"
#include "layers/recorded_run.h"

namespace kestav::layers {

namespace {

// What an Add of `source` would do to the library, and whose gobs it covers.
void PreviewAdd(const Record& record, const SourceLibrary& source, const std::string& layer,
                const LibraryState& held, Preview* out) {
  // Each gob counts once, as added, in place or replaced, against the block the library holds now;
  // a name missing from `held` counts as absent.
  for (const SourceGob& g : source.gobs) {
    auto it = held.find(g.name);
    const Block cur = it == held.end() ? Block{} : it->second;
    if (!cur.present) {
      ++out->added;
      out->adds.push_back(g.name);
    } else if (cur == g.block) {
      ++out->in_place;
      out->finds.push_back(g.name);
    } else {
      ++out->replaced;
      out->replaces.push_back(g.name);
    }
    auto stack = record.stacks.find(g.name);
    if (stack == record.stacks.end()) continue;
    const Version& top = stack->second.back();
    // Only a different layer on top whose bytes differ is covered, so re-adding a layer never
    // lists itself and identical bytes cover nothing visible.
    if (top.origin == Origin::kLayer && !SameLibraryFile(top.layer, layer) && !(top.block == g.block)) {
      out->covers[top.layer].push_back(g.name);
    }
  }
}

// What a Remove of the layer would do, as the planner decides it.
void PreviewRemove(const Record& record, const std::string& layer, const LibraryState& held,
                   Preview* out) {
  // The planner works on its own copy of the record, and the empty check refuses no put-back, so
  // this only counts outcomes.
  Planner planner(record, held);
  planner.Remove(layer, {});
  const Plan plan = planner.Finish();
  for (const GobOutcome& o : plan.outcomes) {
    out->removed += o.kind == GobOutcome::Kind::kRemoved;
    out->put_back += o.kind == GobOutcome::Kind::kPutBack;
    out->left += o.kind == GobOutcome::Kind::kLeft;
  }
}

// The later layers over some of the layer's gobs.
std::vector<std::string> CoveredBy(const Record& record, const std::string& layer) {
  std::set<std::string> over;
  // A layer counts only when it is the top version of a stack and lies above a version of `layer`.
  // For a stack of [before, A, B, C] and layer A, only C is listed; a top from another program
  // lists nothing.
  for (const auto& [name, stack] : record.stacks) {
    bool below = false;
    for (const Version& v : stack) {
      if (v.origin != Origin::kLayer) continue;
      if (SameLibraryFile(v.layer, layer)) {
        below = true;
      } else if (below && &v == &stack.back()) {
        over.insert(v.layer);
      }
    }
  }
  return {over.begin(), over.end()};
}

bool HoldsAll(const SourceLibrary& source, const LibraryState& held) {
  // An empty file never counts as held, so it is not reported as unrecorded.
  if (source.gobs.empty()) return false;
  return std::all_of(source.gobs.begin(), source.gobs.end(), [&](const SourceGob& g) {
    auto it = held.find(g.name);
    return it != held.end() && it->second == g.block;
  });
}

}  // namespace

const LibraryStatesReader::Known& LibraryStatesReader::Source(const std::string& path) {
  fs::FileStamp stamp;
  const bool seen = fs::StampOf(path, &stamp);
  auto it = sources_.find(path);
  // A cached read is reused only while the file can be stamped and its stamp is unchanged; a
  // failed open or read is cached with its status as well.
  if (it != sources_.end() && seen && it->second.stamp == stamp) return it->second;
  Known known;
  known.stamp = stamp;
  OpenedContainer source;
  known.status = source.Open(path);
  if (known.status.ok()) known.status = ReadSourceLibrary(source, path, {}, &known.source);
  return sources_[path] = std::move(known);
}

// The blocks the library holds for `names`, hashed once for as long as the
// library keeps its size and time of last change.
Status LibraryStatesReader::LibraryBlocks(const std::string& path, const std::set<std::string>& names,
                                          LibraryState* state) {
  fs::FileStamp stamp;
  if (!fs::StampOf(path, &stamp)) return Status(Fault::kCannotOpen, path, ENOENT);
  // A different library, or a changed size or time, drops every cached hash.
  if (path != library_path_ || !(stamp == library_stamp_)) {
    library_blocks_.clear();
    library_path_ = path;
    library_stamp_ = stamp;
  }
  std::set<std::string> missing;
  for (const std::string& name : names) {
    // Only names never hashed since the last clear are looked up in the file.
    if (!library_blocks_.count(name)) missing.insert(name);
  }
  if (!missing.empty()) {
    OpenedContainer library;
    Status s = library.Open(path);
    if (!s.ok()) return s;
    for (const std::string& name : missing) {
      Block block;
      // A name the library lacks keeps a default Block and is cached that way, so it is not
      // searched again.
      auto it = library.first.find(name);
      if (it != library.first.end()) {
        const gsl::GslDirEntry& e = *it->second;
        s = HashEntryBlock(library.file, e.dataOffset, e.dataSize, e.dataLength, &block);
        // The hashing fault is reported against the library's path.
        if (!s.ok()) return Status(s.fault(), path, s.error_number(), s.detail());
      }
      library_blocks_[name] = block;
    }
  }
  // Every name is in the cache by now, so this lookup never adds an empty entry.
  for (const std::string& name : names) (*state)[name] = library_blocks_[name];
  return Status::Ok();
}

namespace {

// Whether the file holds other gobs than its layer put in.
bool FileChanged(const Record& record, const std::string& layer, const SourceLibrary& source) {
  std::map<std::string, Block> recorded = record.LayerGobs(layer), now;
  // Entries that cannot be read are taken out of the comparison, so they never count as a change;
  // any other gob added, dropped or with other bytes does.
  for (const std::string& name : source.unreadable) recorded.erase(name);
  for (const SourceGob& g : source.gobs) now.emplace(g.name, g.block);
  return now != recorded;
}

}  // namespace

LibraryState LibraryStatesReader::Settled(const std::string& path, Record* record,
                                          std::set<std::string> names, LibraryStates* out) {
  LibraryState held;
  if (record->pending) {
    // Pending gobs are hashed too, so that Settle can see whether each reached its before or after
    // state.
    for (const PendingGob& g : record->pending->gobs) names.insert(g.name);
  }
  out->status = LibraryBlocks(path, names, &held);
  if (!out->status.ok() || !record->pending) return held;
  out->interrupted_library = record->pending->library_file;
  // Settle puts its summary notice first whenever there is a pending operation, so front() has an
  // element here.
  const std::vector<std::string> notices = Settle(record, held);
  out->interrupted = notices.front() + "; the next change settles it";
  // Settling can bring back stacks whose top layers name gobs not yet hashed; the second pass
  // hashes only those, thanks to the cache.
  for (const std::string& name : LayerTopNames(*record)) names.insert(name);
  out->status = LibraryBlocks(path, names, &held);
  return held;
}

LibraryStatesReader::Stamps LibraryStatesReader::StampsOf(const std::string& dir,
                                                          const std::string& library,
                                                          const std::vector<std::string>& files) const {
  Stamps stamps;
  stamps.library = dir + library;
  const RecordFolder folder(stamps.library);
  for (const std::string& path : {stamps.library, folder.dir(), folder.RecordPath()}) {
    fs::FileStamp stamp;
    fs::StampOf(path, &stamp);  // a file that is not there stays at zero
    stamps.files.emplace_back(path, stamp);
  }
  for (const std::string& file : files) {
    fs::FileStamp stamp;
    fs::StampOf(dir + file, &stamp);
    stamps.files.emplace_back(file, stamp);
  }
  return stamps;
}

LibraryStates LibraryStatesReader::Read(const std::string& dir, const std::string& library,
                                        const std::vector<std::string>& files) {
  Stamps stamps = StampsOf(dir, library, files);
  // When every path and stamp is equal, the previous result is returned without opening anything.
  if (last_stamps_ && *last_stamps_ == stamps) return last_;
  last_ = ReadAfresh(dir, library, files);
  last_stamps_ = std::move(stamps);
  return last_;
}

LibraryStates LibraryStatesReader::ReadAfresh(const std::string& dir, const std::string& library,
                                              const std::vector<std::string>& files) {
  LibraryStates out;
  const std::string path = dir + library;
  RecordFolder folder(path);
  Record record;
  // A record that fails to load does not stop the read; every library is later marked
  // kRecordProblem.
  const Status loaded = folder.Load(&record, &out.has_record);
  std::vector<const Known*> known;
  std::set<std::string> names = LayerTopNames(record);
  for (const std::string& file : files) {
    // Pointers into the std::map stay valid as later Source calls insert other paths.
    known.push_back(&Source(dir + file));
    for (const SourceGob& g : known.back()->source.gobs) names.insert(g.name);
  }
  const LibraryState held = Settled(path, &record, names, &out);
  for (const auto& [name, stack] : record.stacks) {
    // True when any stack's base came from the original.
    out.from_clean_copy = out.from_clean_copy || stack.front().origin == Origin::kOriginal;
  }
  out.stale_layers = record.stale_layers;
  if (out.status.ok()) out.replaced_layers = ReplacedLayers(folder, record, held);

  std::set<std::string> listed_layers;
  for (size_t i = 0; i < files.size(); ++i) {
    CustomLibrary lib;
    lib.file = files[i];
    const Known& k = *known[i];
    for (const SourceGob& g : k.source.gobs) lib.names.insert(g.name);
    bool renamed = false;
    // MatchLayer can find the layer under another name when the file was renamed.
    if (k.status.ok()) lib.layer = MatchLayer(record, k.source, &renamed);
    // A file that cannot be read or matched still takes the layer recorded under its own name.
    if (lib.layer.empty() && record.HasLayer(lib.file)) lib.layer = lib.file;
    if (!lib.layer.empty()) listed_layers.insert(lib.layer);
    // Passing the layer name keeps the preview from listing the layer as covering itself.
    PreviewAdd(record, k.source, lib.layer.empty() ? lib.file : lib.layer, held, &lib.preview);
    lib.state = StateOf(record, lib, k, held);
    out.libraries.push_back(std::move(lib));
  }
  // Layers whose file is gone, under their recorded names, and stale ones.
  for (const std::string& layer : record.layers) {
    if (listed_layers.count(layer)) continue;
    CustomLibrary lib;
    lib.file = layer;
    lib.exists = false;
    lib.layer = layer;
    for (const auto& [name, block] : record.LayerGobs(layer)) lib.names.insert(name);
    lib.state = LayerState::kFileGone;
    out.libraries.push_back(std::move(lib));
  }
  for (const std::string& layer : record.stale_layers) {
    // A stale layer whose file is listed was already classified by StateOf.
    const bool listed = std::any_of(files.begin(), files.end(),
                                    [&](const std::string& f) { return SameLibraryFile(f, layer); });
    if (listed) continue;
    CustomLibrary lib;
    lib.file = layer;
    lib.exists = false;
    lib.state = LayerState::kStale;
    out.libraries.push_back(std::move(lib));
  }
  for (CustomLibrary& lib : out.libraries) {
    // Layers whose file is gone get a Remove preview as well.
    if (!lib.layer.empty()) PreviewRemove(record, lib.layer, held, &lib.preview);
    if (!lib.layer.empty() && lib.state == LayerState::kCovered) {
      lib.covered_by = CoveredBy(record, lib.layer);
    }
    // A record problem, then an interruption, overrides the state found earlier, following the
    // order of LayerState.
    if (!loaded.ok()) {
      lib.state = LayerState::kRecordProblem;
      lib.detail = loaded.Describe();
    } else if (!out.interrupted_library.empty() &&
               (SameLibraryFile(lib.file, out.interrupted_library) ||
                SameLibraryFile(lib.layer, out.interrupted_library))) {
      lib.state = LayerState::kInterrupted;
      lib.detail = out.interrupted;
    }
  }
  return out;
}

LayerState LibraryStatesReader::StateOf(const Record& record, const CustomLibrary& lib,
                                        const Known& known, const LibraryState& held) {
  // The checks run in the order of LayerState, each state applying only when the earlier ones do
  // not; a change is judged only when the file could be read.
  if (!lib.layer.empty()) {
    if (known.status.ok() && FileChanged(record, lib.layer, known.source)) return LayerState::kChanged;
    return CoveredBy(record, lib.layer).empty() ? LayerState::kAdded : LayerState::kCovered;
  }
  if (record.IsStale(lib.file)) return LayerState::kStale;
  return known.status.ok() && HoldsAll(known.source, held) ? LayerState::kUnrecorded
                                                           : LayerState::kNotAdded;
}

}  // namespace kestav::layers

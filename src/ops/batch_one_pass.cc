#include "ops/batch_one_pass.h"

#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "container/entry_read.h"
#include "container/scratch_files.h"
#include "ops/gob_list.h"
#include "platform/file_system.h"
#include "ops/ordered_library.h"
#include "ops/virtual_library.h"
#include "ops/write_replacement.h"

namespace kestav::one_pass {

namespace {

enum FileId { kTargetFile = 0, kSourceFile = 1 };

// The step-by-step path writes its scratch files at every step; where one of
// them cannot be written, its steps fail in ways not modelled here.
bool ScratchFilesWritable(std::initializer_list<ScratchSlot> slots) {
  for (ScratchSlot slot : slots) {
    io::FileWriter probe;
    if (!probe.Create(ScratchPath(slot), io::FileWriter::Mode::kFresh).ok()) return false;
  }
  return true;
}

// A library opened and read whole, or why not.
struct OpenedLibrary {
  io::FileReader file;
  gsl::Directory dir;
  Status status;

  explicit OpenedLibrary(const std::string& path) {
    status = file.Open(path);
    if (status.ok()) status = gsl::ReadDirectory(file, &dir);
  }
  // Takes the handle and the directory of a library looked at already.
  explicit OpenedLibrary(CheckedLibrary& looked)
      : file(std::move(looked.file())), dir(std::move(looked.directory())), status(looked.looked()) {}
};

// The gob that extracting `name` from the source yields: the first entry of
// that name, with its block as inserting the gob file makes it.
struct SourceGob {
  gsl::GslDirEntry entry;
  std::vector<Piece> block;
};

SourceGob ExtractedGob(const gsl::GslDirEntry& first, int source_file, uint64_t source_size) {
  return {first, ExtractedBlock(first, source_file, source_size)};
}

// Runs `replay` on the library read as `dir` from file `file`: first on the
// ordered model, whose edits cost log n each, and where that cannot follow
// the library, on the exact one, which follows every library. `replay`
// returns false, before it writes anything, when its model cannot follow an
// edit; so does this when neither can.
template <class Replay>
bool OnEitherModel(const gsl::Directory& dir, int file, uint64_t file_size, const Replay& replay) {
  {
    OrderedLibrary ordered;
    if (ordered.Load(dir, file, file_size) && replay(ordered)) return true;
  }
  VirtualLibrary exact;
  exact.Load(dir, file, file_size);
  return replay(exact);
}

// The same, starting from a gob file of `entry` and `block`.
template <class Replay>
bool OnEitherModel(const gsl::GslDirEntry& entry, const std::vector<Piece>& block,
                   const Replay& replay) {
  {
    OrderedLibrary ordered;
    if (ordered.LoadGob(entry, block) && replay(ordered)) return true;
  }
  VirtualLibrary exact;
  exact.LoadGob(entry, block);
  return replay(exact);
}

enum class Step { kMerge, kSplit };

// A merge or split of an opened source into an opened target.
struct SourceWalk {
  Step step;
  OpenedLibrary& source;
  OpenedLibrary& target;
  const std::string& target_path;
  const BatchProgress& progress;
  std::map<std::string_view, const gsl::GslDirEntry*> first_of_name;

  template <class Library>
  bool Replay(Library& library, BatchReport* report) const {
    bool changed = false;
    for (int32_t i = 0; i < report->count; ++i) {
      std::string_view name = source.dir.entries[i].Name();
      bool removed = false;
      if (!library.Remove(name, &removed)) return false;
      changed |= removed;
      if (step == Step::kSplit) {
        report->removed += removed;
      } else {
        SourceGob gob = ExtractedGob(*first_of_name.at(name), kSourceFile, source.file.size());
        bool inserted = false;
        if (!library.Insert(gob.entry, gob.block, &inserted)) return false;
        if (inserted) {
          changed = true;
          ++(removed ? report->replaced : report->added);
        } else {
          KeepFirst(report->status, Status(Fault::kGobPresent, target_path, 0, std::string(name)));
        }
      }
      if (progress) progress(i + 1, report->count);
    }
    if (changed) {
      KeepFirst(report->status,
                WriteReplacement(target_path, library, {&target.file, &source.file}));
      if (!report->status.ok()) report->replaced = report->added = report->removed = 0;
    }
    return true;
  }
};

// `opened_target` is the target opened already, or null to open it by name
// once the source is known to need it.
bool WalkSource(Step step, OpenedLibrary& source, OpenedLibrary* opened_target,
                const std::string& target_path, const BatchProgress& progress,
                BatchReport* report) {
  report->count = ReadEntryCount(source.file);
  if (report->count <= 0) return true;  // nothing to walk
  if (!source.status.ok()) {
    // Every extraction from this source fails alike: the target stays.
    report->status = source.status;
    return source.status.fault() == Fault::kMalformed;
  }
  if (source.dir.entries.size() != static_cast<size_t>(report->count)) return false;
  if (!ScratchFilesWritable({kScratchGob, kScratchBody, kScratchLibrary})) return false;

  std::optional<OpenedLibrary> by_name;
  OpenedLibrary& target = opened_target ? *opened_target : by_name.emplace(target_path);
  if (!target.status.ok()) {
    // Every removal and insertion fails alike: the target stays as it is.
    report->status = target.status;
    return true;
  }
  SourceWalk walk{step, source, target, target_path, progress, {}};
  for (const gsl::GslDirEntry& e : source.dir.entries) walk.first_of_name.emplace(e.Name(), &e);
  const BatchReport before = *report;
  return OnEitherModel(target.dir, kTargetFile, target.file.size(), [&](auto& library) {
    *report = before;
    return walk.Replay(library, report);
  });
}

}  // namespace

bool Merge(const std::string& source, const std::string& target, const BatchProgress& progress,
           BatchReport* report) {
  OpenedLibrary opened(source);
  return WalkSource(Step::kMerge, opened, nullptr, target, progress, report);
}

bool Split(const std::string& source, const std::string& target, const BatchProgress& progress,
           BatchReport* report) {
  OpenedLibrary opened(source);
  return WalkSource(Step::kSplit, opened, nullptr, target, progress, report);
}

// Both handles are taken at once, so that they are closed whatever the
// walk decides: the step-by-step batch that may follow replaces the target
// by name, and Windows replaces no file that is open.
bool MergeLooked(CheckedLibrary& source, CheckedLibrary& target, const BatchProgress& progress,
                 BatchReport* report) {
  OpenedLibrary opened_source(source), opened_target(target);
  return WalkSource(Step::kMerge, opened_source, &opened_target, target.path(), progress, report);
}

bool SplitLooked(CheckedLibrary& source, CheckedLibrary& target, const BatchProgress& progress,
                 BatchReport* report) {
  OpenedLibrary opened_source(source), opened_target(target);
  return WalkSource(Step::kSplit, opened_source, &opened_target, target.path(), progress, report);
}

bool SplitList(const std::string& list_file, const std::string& library_path, Status* status) {
  GobListReader list;
  *status = list.Open(list_file);
  if (!status->ok()) return true;
  if (!ScratchFilesWritable({kScratchBody, kScratchLibrary})) return false;
  std::vector<std::string> names;
  for (std::string name; list.Next(&name);) names.push_back(name);
  KeepFirst(*status, list.status());
  if (names.empty()) return true;

  OpenedLibrary target(library_path);
  if (!target.status.ok()) {
    KeepFirst(*status, target.status);
    return true;
  }
  return OnEitherModel(target.dir, kTargetFile, target.file.size(), [&](auto& library) {
    bool changed = false;
    for (const std::string& name : names) {
      bool removed = false;
      if (!library.Remove(name, &removed)) return false;
      changed |= removed;
    }
    if (changed) KeepFirst(*status, WriteReplacement(library_path, library, {&target.file}));
    return true;
  });
}

bool ReplaceGob(const std::string& gob_file, const std::string& library_path, Status* status) {
  io::FileReader gob_reader;
  gsl::GslHeader gob_header;
  gsl::GslDirEntry gob_entry;
  if (!gob_reader.Open(gob_file).ok() ||
      !gsl::ReadGobEntry(gob_reader, &gob_header, &gob_entry).ok()) {
    return false;
  }
  if (!ScratchFilesWritable({kScratchBody, kScratchLibrary})) return false;
  OpenedLibrary target(library_path);
  if (!target.status.ok()) {
    *status = target.status;  // the removal and the insertion both fail alike
    return true;
  }
  // The block is read from offset 64, whatever the entry says.
  const std::vector<Piece> block =
      FilePieces(kSourceFile, gob_reader.size(), gsl::kGobDataOffset, gob_entry.dataSize);
  return OnEitherModel(target.dir, kTargetFile, target.file.size(), [&](auto& library) {
    bool removed = false, inserted = false;
    if (!library.Remove(gob_entry.Name(), &removed)) return false;
    if (!library.Insert(gob_entry, block, &inserted)) return false;
    *status = inserted ? Status::Ok()
                       : Status(Fault::kGobPresent, library_path, 0, std::string(gob_entry.Name()));
    if (inserted || removed) {
      KeepFirst(*status, WriteReplacement(library_path, library, {&target.file, &gob_reader}));
    }
    return true;
  });
}

// Writes the output of a gob list's extraction; on failure it is removed.
template <class Library>
void WriteExtracted(const Library& library, io::FileReader& source, const std::string& out_library,
                    Status* status) {
  io::FileWriter out;
  Status written = out.Create(out_library, io::FileWriter::Mode::kReplace);
  if (written.ok()) written = library.WriteTo(out, {&source});
  KeepFirst(written, out.Close());
  if (!written.ok()) {
    fs::RemoveFile(out_library);
    *status = written;
  }
}

bool ExtractList(const std::string& list_file, const std::string& library_path,
                 const std::string& out_library, Status* status) {
  GobListReader list;
  *status = list.Open(list_file);
  if (!status->ok()) return true;
  std::vector<std::string> names;
  for (std::string name; list.Next(&name);) names.push_back(name);
  if (!list.status().ok()) return false;
  if (names.empty()) {
    *status = Status(Fault::kNothingDone, list_file, 0, "the list names no gob");
    return true;
  }
  // Failures of the first extraction leave the output as the single-gob
  // extraction does; that path handles them.
  OpenedLibrary source(library_path);
  if (!source.status.ok()) return false;
  if (fs::FileExists(out_library) && !fs::CheckWritable(out_library).ok()) return false;
  if (!ScratchFilesWritable({kScratchGob, kScratchBody, kScratchLibrary})) return false;

  // Extraction takes the first entry of a name.
  std::map<std::string_view, const gsl::GslDirEntry*, std::less<>> first_of_name;
  for (const gsl::GslDirEntry& e : source.dir.entries) first_of_name.emplace(e.Name(), &e);
  auto find = [&](std::string_view name) -> const gsl::GslDirEntry* {
    auto found = first_of_name.find(name);
    return found == first_of_name.end() ? nullptr : found->second;
  };
  const gsl::GslDirEntry* first = find(names[0]);
  if (!first) return false;

  constexpr int kLibraryFile = 0;  // the only file the output is made of
  // The first gob is extracted whole: dataLength bytes after the header.
  const std::vector<Piece> first_block =
      FilePieces(kLibraryFile, source.file.size(), first->dataOffset, first->dataLength);
  return OnEitherModel(*first, first_block, [&](auto& library) {
    *status = Status::Ok();
    for (size_t i = 1; i < names.size() && status->ok(); ++i) {
      const gsl::GslDirEntry* entry = find(names[i]);
      if (!entry) {
        *status = Status(Fault::kGobNotFound, library_path, 0, names[i]);
        break;
      }
      SourceGob gob = ExtractedGob(*entry, kLibraryFile, source.file.size());
      bool inserted = false;
      if (!library.Insert(gob.entry, gob.block, &inserted)) return false;
      if (!inserted) *status = Status(Fault::kGobPresent, out_library, 0, names[i]);
    }
    WriteExtracted(library, source.file, out_library, status);
    return true;
  });
}

}  // namespace kestav::one_pass

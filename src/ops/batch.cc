#include "ops/batch.h"

#include "container/entry_read.h"
#include "container/scratch_files.h"
#include "ops/batch_one_pass.h"
#include "ops/batch_reference.h"
#include "ops/gob_list.h"
#include "ops/input_kind.h"
#include "platform/file_system.h"
#include "platform/library_lock.h"

namespace kestav {

namespace {

// Rewriting a library while reading it would lose it: a batch whose two
// libraries are one file leaves it as it is.
bool RefuseSameFile(const std::string& source, const std::string& target, BatchReport* report) {
  if (!fs::SameFile(source, target)) return false;
  report->count = ReadEntryCount(source);
  report->status = Status(Fault::kSameFile, target);
  return true;
}

using OnePass = std::function<bool(BatchReport*)>;
using StepByStep = BatchReport (*)(const std::string&, const std::string&, const BatchProgress&);

// The one-pass batch where it can be sure of agreeing, else the step-by-step
// one, between fresh scratch paths and the deletion of the scratch files.
BatchReport RunBatch(const OnePass& fast, StepByStep reference_path, const std::string& source,
                     const std::string& target, const BatchProgress& progress) {
  BatchReport report;
  ScratchSession session(target);
  if (!session.status().ok()) {
    report.status = session.status();  // nothing was done
    if (session.library_refused()) {
      // A target that is missing or no library takes no gob, so the count
      // is the source's, as whatever happens to each gob; a source that
      // cannot be read is named first, as the batch would meet it first.
      report.count = ReadEntryCount(source);
      const Status source_read = CheckContainer(source);
      if (!source_read.ok()) report.status = source_read;
    }
    return report;
  }
  if (!RefuseSameFile(source, target, &report) && !fast(&report)) {
    report = reference_path(source, target, progress);
  }
  // A source that cannot be read counts no gob, as an empty one does; the
  // status tells the two apart.
  if (report.status.ok() && report.count <= 0) report.status = CheckContainer(source);
  DeleteScratchFiles();
  report.status = WithoutScratchName(report.status);
  return report;
}

}  // namespace

int32_t BatchReport::Count(GobOutcome::Kind kind) const {
  int32_t n = 0;
  for (const GobOutcome& o : outcomes) n += o.kind == kind;
  return n;
}

BatchReport Merge(const std::string& source, const std::string& target,
                  const BatchProgress& progress) {
  return RunBatch([&](BatchReport* r) { return one_pass::Merge(source, target, progress, r); },
                  reference::Merge, source, target, progress);
}

BatchReport Split(const std::string& source, const std::string& target,
                  const BatchProgress& progress) {
  return RunBatch([&](BatchReport* r) { return one_pass::Split(source, target, progress, r); },
                  reference::Split, source, target, progress);
}

BatchReport MergeLooked(CheckedLibrary& source, CheckedLibrary& target,
                        const BatchProgress& progress) {
  return RunBatch(
      [&](BatchReport* r) { return one_pass::MergeLooked(source, target, progress, r); },
      reference::Merge, source.path(), target.path(), progress);
}

BatchReport SplitLooked(CheckedLibrary& source, CheckedLibrary& target,
                        const BatchProgress& progress) {
  return RunBatch(
      [&](BatchReport* r) { return one_pass::SplitLooked(source, target, progress, r); },
      reference::Split, source.path(), target.path(), progress);
}

Status SplitList(const std::string& list_file, const std::string& library) {
  ScratchSession session(library);
  if (!session.status().ok()) return session.status();
  Status s;
  if (!one_pass::SplitList(list_file, library, &s)) s = reference::SplitList(list_file, library);
  DeleteScratchFiles();
  return WithoutScratchName(s);
}

namespace {

// The output is made only from a list that names a gob: so is its lock file.
Status NamesAGob(const std::string& list_file) {
  GobListReader list;
  Status s = list.Open(list_file);
  std::string name;
  if (s.ok() && !list.Next(&name)) {
    s = list.status().ok() ? Status(Fault::kNothingDone, list_file, 0, "the list names no gob")
                           : list.status();
  }
  return s;
}

}  // namespace

Status ExtractList(const std::string& list_file, const std::string& library,
                   const std::string& out_library) {
  // Writing the output would truncate the source.
  if (fs::SameFile(library, out_library)) return Status(Fault::kSameFile, out_library);
  Status s = NamesAGob(list_file);
  fs::LibraryLock lock;
  if (s.ok()) s = lock.AcquireForNew(out_library, LockWait());
  if (!s.ok()) return s;
  ScratchSession session;
  if (!session.status().ok()) return session.status();
  if (!one_pass::ExtractList(list_file, library, out_library, &s)) {
    s = reference::ExtractList(list_file, library, out_library);
  }
  DeleteScratchFiles();
  return WithoutScratchName(s);
}

}  // namespace kestav

// Verbs over many gobs: merge, split, split-list, extract-list.
#include <algorithm>
#include <set>
#include <utility>

#include "cli/arguments.h"
#include "cli/layer_notes.h"
#include "cli/swapped_arguments.h"
#include "cli/verbs.h"
#include "ops/batch.h"
#include "ops/gob_list.h"
#include "ops/checked_library.h"
#include "ops/guarded_batch.h"
#include "ops/input_kind.h"
#include "layers/recorded_batch.h"
#include "platform/display_text.h"
#include "platform/file_system.h"

namespace kestav::cli {

namespace {

// The most names NotPresent lists; the remainder is summed up as "and N more".
constexpr size_t kNamesShown = 10;

// Only exactly 1 takes the singular: 0 gives "0 gobs".
std::string Gobs(int64_t n) { return std::to_string(n) + (n == 1 ? " gob" : " gobs"); }

// A library with a record of layers is merged into and split from through
// it (layers/); `start_record` starts one.
int Merge(Session& session, const std::string& source, const std::string& target,
          bool start_record, const Session::TakeLock& lock) {
  CheckedLibrary checked_source, checked_target;
  // Both libraries are checked before the lock is taken; the hint is attached to the target, the
  // library that must already exist.
  Status s = WithNewLibraryHint(
      CheckBatchLibraries(source, target, true, &checked_source, &checked_target), target);
  // The lock is taken only after the checks pass; a failure of either step ends here through Fail.
  if (s.ok()) s = lock();
  if (!s.ok()) return session.Fail(s);
  // A merge is recorded when --layers asks for it or the target already has a record of layers.
  const bool recorded = start_record || layers::HasRecord(target);
  // The checked libraries are moved into the merge and are not used again here.
  BatchReport r =
      recorded ? layers::RecordedMerge(std::move(checked_source), std::move(checked_target),
                                       session.Progress())
               : GuardedMerge(std::move(checked_source), std::move(checked_target), session.Progress());
  // Progress is ended before any report, so the summary line does not mix with the progress
  // output.
  session.EndProgress();
  // A merge that failed as a whole prints no summary; its status still reaches Finish below.
  if (!r.failed_whole && recorded) {
    int64_t names = 0;
    const std::string counts = OutcomeCounts(DryRunVerb::kMerge, r, &names);
    // Recorded merges also count gobs changed in place as done; for example, 5 gobs with 1
    // replaced, 2 added and 1 in place gives "4 of 5 gobs merged into ...".
    const int64_t done = int64_t{r.replaced} + r.added + r.Count(GobOutcome::Kind::kInPlace);
    const std::string head = done == r.count ? Gobs(r.count)
                                             : std::to_string(done) + " of " + Gobs(r.count);
    session.Report(head + " merged into " + Shortened(target) + " (" + counts + ")");
  } else if (!r.failed_whole) {
    // Here done is replaced plus added; for example, 3 replaced and 2 added out of 5 gives "5 gobs
    // merged into ... (3 replaced, 2 added)".
    const int64_t done = int64_t{r.replaced} + r.added;
    const std::string head = done == r.count ? Gobs(r.count)
                                             : std::to_string(done) + " of " + Gobs(r.count);
    session.Report(head + " merged into " + Shortened(target) + " (" +
                   std::to_string(r.replaced) + " replaced, " + std::to_string(r.added) +
                   " added)");
  }
  // Layer notes are shown for every recorded merge, even one that failed as a whole.
  if (recorded) ShowLayerNotes(session, source, target, r);
  return session.Finish(WithNewLibraryHint(r.status, target));
}

// The figures count every distinct name once: removed + put back + left +
// not present is the number of names.
int RecordedSplit(Session& session, CheckedLibrary source, CheckedLibrary target, bool plain) {
  // The paths are copied before the libraries are moved into the split, because the report and the
  // notes need them afterwards.
  const std::string source_path = source.path(), target_path = target.path();
  // With --plain, a recorded target is split by PlainSplit, which gives nothing back.
  BatchReport r =
      plain ? layers::PlainSplit(std::move(source), std::move(target), session.Progress())
            : layers::RecordedSplit(std::move(source), std::move(target), session.Progress());
  session.EndProgress();
  if (!r.failed_whole) {
    int64_t names = 0;
    const std::string counts = OutcomeCounts(DryRunVerb::kSplit, r, &names);
    // The count comes from OutcomeCounts, with every distinct name counted once, not from r.count;
    // the source is shown by its base name.
    session.Report(Gobs(names) + " of " + Shortened(fs::BaseName(source_path)) + " split from " +
                   Shortened(target_path) + " (" + counts + ")");
  }
  ShowLayerNotes(session, source_path, target_path, r);
  return session.Finish(r.status);
}

int Split(Session& session, const std::string& source, const std::string& target, bool plain,
          const Session::TakeLock& lock) {
  // A layer's custom library may be gone: the record knows what it put in.
  const bool recorded = layers::HasRecord(target);
  CheckedLibrary checked_source, checked_target;
  // A recorded target goes through CheckSplitLibraries, and any other target through the same
  // check merge uses.
  Status s = recorded ? CheckSplitLibraries(source, target, true, &checked_source, &checked_target)
                      : CheckBatchLibraries(source, target, true, &checked_source, &checked_target);
  if (s.ok()) s = lock();
  if (!s.ok()) return session.Fail(s);
  // The recorded path prints its own report and finishes the session itself.
  if (recorded) return RecordedSplit(session, std::move(checked_source), std::move(checked_target), plain);
  BatchReport r = GuardedSplit(std::move(checked_source), std::move(checked_target), session.Progress());
  session.EndProgress();
  // For example, 10 gobs with 7 removed reports "10 gobs split from x (7 removed, 3 not present)".
  if (r.status.ok()) {
    session.Report(Gobs(r.count) + " split from " + Shortened(target) + " (" +
                   std::to_string(r.removed) + " removed, " +
                   std::to_string(r.count - r.removed) + " not present)");
  } else if (!r.failed_whole) {
    // A split that failed part way reports what it did remove, for example "4 of 10 gobs removed
    // from x".
    session.Report(std::to_string(r.removed) + " of " + Gobs(r.count) + " removed from " +
                   Shortened(target));
  }
  return session.Finish(WithNewLibraryHint(r.status, target));
}

// The accepted names of a gob list, in order; the list must be text and
// name at least one gob.
Status ReadListNames(const std::string& list, std::vector<std::string>* names) {
  Status s = CheckTextFile(list, "gob list");
  GobListReader reader;
  if (s.ok()) s = reader.Open(list);
  // Reading stops when Next returns false; the reader's status is checked after the loop to tell a
  // read error from the end of the list.
  for (std::string name; s.ok() && reader.Next(&name);) names->push_back(name);
  if (s.ok()) s = reader.status();
  // A list in which every line is skipped, or an empty list, gives kNothingDone.
  if (s.ok() && names->empty()) s = Status(Fault::kNothingDone, list, 0, "the list names no gob");
  return s;
}

bool Holds(const gsl::Directory& dir, const std::string& name) {
  // Names match by gsl::CompareNames rather than by byte equality; each name means a linear scan
  // of the directory.
  return std::any_of(dir.entries.begin(), dir.entries.end(), [&](const gsl::GslDirEntry& e) {
    return gsl::CompareNames(e.Name(), name) == 0;
  });
}

// ", not present: a, b" with at most kNamesShown names.
std::string NotPresent(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string text = ": ";
  // With 12 names, the first 10 are quoted and shortened, and " and 2 more" follows.
  for (size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
    text += (i ? ", " : "") + QuotedName(Shortened(names[i]));
  }
  if (names.size() > kNamesShown) {
    text += " and " + std::to_string(names.size() - kNamesShown) + " more";
  }
  return text;
}

int SplitList(Session& session, const std::string& list, const std::string& library,
              bool strict, const Session::TakeLock& lock) {
  std::vector<std::string> names;
  gsl::Directory before, after;
  // Positions 0 and 1 must hold a gob list and a library; SwappedArguments catches the two given
  // the wrong way round.
  Status s = SwappedArguments(session.verb(), {list, library}, 0, ArgumentKind::kGobList, 1,
                              ArgumentKind::kLibrary);
  // The list's findings are checked first; a strict failure returns before the library is looked
  // at or locked.
  if (s.ok() && !CheckListArgument(session, list, strict)) return kExitFailed;
  if (s.ok()) s = ReadListNames(list, &names);
  if (s.ok()) s = CheckLibraryToChange(library);
  if (s.ok()) s = lock();
  // The directory is read before and after the split, both under the lock, so the two snapshots
  // differ only by this split.
  if (s.ok()) s = CheckContainer(library, &before);
  if (s.ok()) s = kestav::SplitList(list, library);
  if (s.ok()) s = CheckContainer(library, &after);
  if (!s.ok()) return session.Fail(s);

  std::vector<std::string> absent;
  std::set<std::string> seen;
  for (const std::string& name : names) {
    // A repeated name is tested once, so it appears at most once among the absent names.
    if (seen.insert(name).second && !Holds(before, name)) absent.push_back(name);
  }
  // For example, 120 entries before and 115 after gives 5 removed.
  const size_t removed = before.entries.size() - after.entries.size();
  // The head counts every accepted line, repeats included, while the absent names are counted once
  // each.
  session.Report(Gobs(static_cast<int64_t>(names.size())) + " split from " + Shortened(library) +
                 " (" + std::to_string(removed) + " removed, " + std::to_string(absent.size()) +
                 " not present" + NotPresent(absent) + ")");
  return kExitOk;
}

// Every name of the list that the library lacks or the list repeats, each
// on a line of its own; true when there is none.
bool AllNamesUsable(const Session& session, const std::vector<std::string>& names,
                    const std::string& list, const std::string& library,
                    const gsl::Directory& dir) {
  bool usable = true;
  std::set<std::string> seen;
  for (const std::string& name : names) {
    // A repeat is reported at its second and every later line; every problem is printed rather
    // than stopping at the first.
    if (!seen.insert(name).second) {
      usable = false;
      session.Fail(list, "names " + QuotedName(Shortened(name)) + " more than once");
    } else if (!Holds(dir, name)) {
      usable = false;
      // A name missing from the library is reported as kGobNotFound on the library, with the name
      // as the detail.
      session.Fail(Status(Fault::kGobNotFound, library, 0, name));
    }
  }
  return usable;
}

int ExtractList(Session& session, const std::string& list, const std::string& library,
                const std::string& out, bool force, bool strict) {
  std::vector<std::string> names;
  gsl::Directory dir;
  Status s = SwappedArguments(session.verb(), {list, library, out}, 0, ArgumentKind::kGobList, 1,
                              ArgumentKind::kLibrary);
  // Both the list and the library are inputs, so OUT may not be either of them.
  if (s.ok()) s = CheckOutput(out, force, {list, library});
  if (s.ok() && !CheckListArgument(session, list, strict)) return kExitFailed;
  if (s.ok()) s = ReadListNames(list, &names);
  if (s.ok()) s = CheckContainer(library, &dir);
  if (!s.ok()) return session.Fail(s);
  // Every name is confirmed before writing, so a missing or repeated name leaves OUT untouched.
  if (!AllNamesUsable(session, names, list, library, dir)) return kExitFailed;
  // The extraction writes into the fresh path that WriteOutput gives it, never directly into OUT.
  s = WriteOutput(out, force, [&](const std::string& to) {
    return kestav::ExtractList(list, library, to);
  });
  return session.Finish(s);
}

}  // namespace

void AddBatchVerbs(Verbs& verbs) {
  {
    Verb& v = verbs.Add("merge",
                        "Put every gob of SOURCE into TARGET, replacing gobs of the same name",
                        "gsltool merge mygobs.gsl velk.gsl");
    const auto& source = v.Arg("SOURCE", "library whose gobs are copied");
    const auto& target = v.Arg("TARGET", "library that receives them");
    const auto& backup = v.BackupFlag();
    const auto& start_record = v.Flag("--layers", "start a record of layers beside TARGET, so that "
                                            "split gives back what the merge replaced");
    const auto& dry_run = v.DryRunFlag();
    v.Runs([&](Session& s) {
      // A dry run returns before Changing, so it takes no lock and makes no backup.
      if (dry_run) {
        // Recording is decided as Merge decides it, so the dry run describes the same kind of
        // merge.
        return ShowDryRun(s, DryRunVerb::kMerge, source, target,
                          start_record || layers::HasRecord(target));
      }
      // Changing receives the target and the backup flag; Merge takes the lock through the
      // callback only after its checks.
      return s.Changing(target, backup, [&](const Session::TakeLock& lock) {
        return Merge(s, source, target, start_record, lock);
      });
    });
  }
  {
    Verb& v = verbs.Add("split", "Remove from TARGET every gob that SOURCE holds",
                        "gsltool split mygobs.gsl velk.gsl");
    const auto& source = v.Arg("SOURCE", "library whose gob names are removed");
    const auto& target = v.Arg("TARGET", "library they are removed from");
    const auto& backup = v.BackupFlag();
    const auto& plain = v.Flag("--plain", "take out every gob that SOURCE names, as the exported "
                                          "split does, giving nothing back");
    const auto& dry_run = v.DryRunFlag();
    v.Runs([&](Session& s) {
      if (dry_run) {
        return ShowDryRun(s, DryRunVerb::kSplit, source, target, layers::HasRecord(target), plain);
      }
      return s.Changing(target, backup, [&](const Session::TakeLock& lock) {
        return Split(s, source, target, plain, lock);
      });
    });
  }
  {
    Verb& v = verbs.Add("split-list", "Remove from LIBRARY every gob a gob list names",
                        "gsltool split-list old-gobs.txt velk.gsl");
    const auto& list = v.Arg("LIST", "text file, one gob name a line");
    const auto& library = v.Arg("LIBRARY", "library to change");
    const auto& backup = v.BackupFlag();
    const auto& strict = v.Flag("--strict", "fail, changing nothing, where a line is skipped");
    v.Runs([&](Session& s) {
      return s.Changing(library, backup, [&](const Session::TakeLock& lock) {
        return SplitList(s, list, library, strict, lock);
      });
    });
  }
  {
    Verb& v = verbs.Add("extract-list", "Build a new library from the gobs a gob list names",
                        "gsltool extract-list airfield-gobs.txt velk.gsl airfield.gsl");
    const auto& list = v.Arg("LIST", "text file, one gob name a line");
    const auto& library = v.Arg("LIBRARY", "library to take the gobs from");
    const auto& out = v.Arg("OUT", "library to write (an existing one only with -f)");
    const auto& force = v.ForceFlag();
    const auto& strict = v.Flag("--strict", "fail, writing nothing, where a line is skipped");
    // extract-list changes no library; it writes a new one through WriteOutput, so it needs no
    // lock or backup.
    v.Runs([&](Session& s) { return ExtractList(s, list, library, out, force, strict); });
  }
  // The layers verb and the upkeep verbs are registered along with the batch verbs.
  AddLayersVerb(verbs);
  AddUpkeepVerbs(verbs);
}

}  // namespace kestav::cli

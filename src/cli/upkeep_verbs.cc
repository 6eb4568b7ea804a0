// Verbs that look after a library rather than its gobs: repack, which puts
// a library another tool wrote into the form Kestav writes, and undo, which
// puts the backup back with its record of layers.
#include "cli/arguments.h"
#include "cli/verbs.h"
#include "layers/undo.h"
#include "ops/input_kind.h"
#include "ops/library_check.h"
#include "ops/repack.h"
#include "platform/display_text.h"
#include "platform/file_system.h"

namespace kestav::cli {

namespace {

// Gobs(1) gives "1 gob" and Gobs(0) gives "0 gobs"; Bytes follows the same rule.
std::string Gobs(int64_t n) { return std::to_string(n) + (n == 1 ? " gob" : " gobs"); }

std::string Bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// The library is checked before the lock is taken, so a refused library leaves no lock file. A dry
// run calls this without a lock, and the empty lock is then skipped.
int Repack(Session& session, const std::string& library, bool dry_run,
           const Session::TakeLock& lock = {}) {
  RepackReport r;
  Status s = CheckLibraryToChange(library);
  if (s.ok() && lock) s = lock();
  if (s.ok()) s = kestav::Repack(library, dry_run, &r);
  if (!s.ok()) return session.Fail(s);
  // When r.changed is false, the library already has the form Kestav writes, whether or not this
  // was a dry run.
  if (!r.changed) {
    session.Report(Shortened(library) + " is in the form Kestav writes already; nothing was changed");
  } else {
    session.Report(std::string(dry_run ? "repack would rewrite " : "repacked ") +
                   Shortened(library) + ": " + Gobs(r.gobs) +
                   " in name order, each block on the 32-byte grid (" + Bytes(r.old_length) +
                   " before, " + Bytes(r.new_length) + " after)" +
                   (dry_run ? "; nothing was changed" : ""));
  }
  return kExitOk;
}

const char* Change(const layers::PendingGob& g) {
  // A gob missing before is an add; a gob present before is a replace when it is present after,
  // and a remove otherwise.
  if (!g.before.present) return "add";
  return g.after.present ? "replace" : "remove";
}

int Undo(Session& session, const std::string& library, bool dry_run) {
  layers::UndoReport r;
  // Undo does not run through Session::Changing, so no lock or backup scope is set up here.
  const Status s = layers::Undo(library, dry_run, &r);
  // Notices are shown even when the undo fails.
  for (const std::string& notice : r.notices) session.Notice(library, notice);
  // A failure that still changed some gobs prints the report of those changes first, and Finish
  // then returns the failure.
  if (!s.ok() && r.changed.empty()) return session.Fail(s);
  const std::string bak = Shortened(library + ".bak");
  session.Report(std::string(dry_run ? "undo would put " : "put ") + bak + " back over " +
                 Shortened(library) + ": " + Gobs(static_cast<int64_t>(r.changed.size())) +
                 " change" + (r.with_record ? ", and its record of layers comes back" : "") +
                 (dry_run ? "; nothing was changed"
                          : "; the library it replaced is kept as " + bak + " (undo again brings it back)"));
  for (const layers::PendingGob& g : r.changed) {
    const std::string action = Change(g);
    // The action word is padded to nine columns so that names line up: "add" gets six spaces,
    // "remove" three and "replace" two.
    session.Report("  " + action + std::string(9 - action.size(), ' ') + PrintableName(g.name));
  }
  return session.Finish(s);
}

}  // namespace

void AddUpkeepVerbs(Verbs& verbs) {
  {
    Verb& v = verbs.Add("repack",
                        "Rewrite a library in the form Kestav writes: names in order, each block "
                        "on the 32-byte grid",
                        "gsltool repack --backup velk.gsl");
    const auto& library = v.Arg("LIBRARY", "library to rewrite in place");
    const auto& backup = v.BackupFlag();
    const auto& dry_run = v.DryRunFlag();
    v.Runs([&](Session& s) {
      // A dry run takes neither the lock nor a backup.
      if (dry_run) return Repack(s, library, true);
      return s.Changing(library, backup, [&](const Session::TakeLock& lock) {
        return Repack(s, library, false, lock);
      });
    });
  }
  {
    Verb& v = verbs.Add("undo",
                        "Put LIBRARY.bak back, with its record of layers; the library it "
                        "replaces becomes the backup",
                        "gsltool undo velk.gsl");
    const auto& library = v.Arg("LIBRARY", "library whose backup to put back");
    const auto& dry_run = v.DryRunFlag();
    v.Runs([&](Session& s) { return Undo(s, library, dry_run); });
  }
}

}  // namespace kestav::cli

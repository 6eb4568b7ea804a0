// Verbs over single gobs: get, add, remove, empty; and new, which starts a
// library.
#include "cli/arguments.h"
#include "cli/verbs.h"
#include "container/empty_gob.h"
#include "container/entry_insert.h"
#include "container/entry_read.h"
#include "container/entry_remove.h"
#include "container/gsl_format.h"
#include "ops/input_kind.h"
#include "platform/display_text.h"

namespace kestav::cli {

namespace {

int Add(Session& session, const std::string& gob, const std::string& library,
        const Session::TakeLock& lock) {
  // The second argument goes to CheckGobFile as the advice to give when the file given is not a
  // single gob.
  Status s = CheckGobFile(gob, "use merge");
  // A missing library gets the advice to start one with `gsltool new`.
  if (s.ok()) s = WithNewLibraryHint(CheckLibraryToChange(library), library);
  // The lock is taken only after both checks, and only then is the library changed.
  if (s.ok()) s = lock();
  if (s.ok()) s = AddGob(gob, library);
  return session.Finish(s);
}

int Remove(Session& session, const std::string& name, const std::string& library,
           const Session::TakeLock& lock) {
  // Remove gives no new-library hint, since there is nothing to remove from a library that does
  // not exist.
  Status s = CheckLibraryToChange(library);
  if (s.ok()) s = lock();
  if (s.ok()) s = RemGob(name, library);
  return session.Finish(s);
}

int Empty(Session& session, const std::string& name, const std::string& out, bool force) {
  // The longest name accepted is kNameSize - 1 bytes; the message states that limit.
  if (name.size() >= gsl::kNameSize) {
    return session.Fail(out, "gob name '" + TerminalText(Shortened(name)) + "' is longer than " +
                                 std::to_string(gsl::kNameSize - 1) + " bytes");
  }
  // No inputs are listed, since an empty gob is built from its name alone.
  Status s = CheckOutput(out, force, {});
  if (s.ok()) {
    s = WriteOutput(out, force, [&](const std::string& to) { return CreateEmptyGob(name, to); });
  }
  return session.Finish(s);
}

int NewLibrary(Session& session, const std::string& library, bool force) {
  Status s = CheckOutput(library, force, {});
  // CreateEmptyLibrary matches the signature of OutputWriter and is passed directly.
  if (s.ok()) s = WriteOutput(library, force, CreateEmptyLibrary);
  return session.Finish(s);
}

}  // namespace

void AddContainerVerbs(Verbs& verbs) {
  {
    Verb& v = verbs.Add("get", "Copy one gob out of a library into a gob file",
                        "gsltool get 1e0630.gob velk.gsl 1e0630.gob");
    const auto& name = v.NameArg("NAME", "name of the gob, e.g. 1e0630.gob");
    const auto& library = v.Arg("LIBRARY", "library to read");
    const auto& out = v.Arg("OUT.gob", "gob file to write (an existing one only with -f)");
    const auto& force = v.ForceFlag();
    v.Runs([&](Session& s) {
      // Through WriteFromLibrary, the output and the gob name are checked before GetGob writes
      // anything.
      return WriteFromLibrary(s, name, library, out, force,
                              [&](const std::string& to) { return GetGob(name, library, to); });
    });
  }
  {
    Verb& v = verbs.Add("add", "Insert a gob file into a library (its name must be new there)",
                        "gsltool add 1e0630.gob velk.gsl");
    const auto& gob = v.Arg("GOB", "gob file to insert");
    const auto& library = v.Arg("LIBRARY", "library to change");
    const auto& backup = v.BackupFlag();
    v.Runs([&](Session& s) {
      // Add and remove change a library in place, so they run inside Changing with the backup
      // flag.
      return s.Changing(library, backup, [&](const Session::TakeLock& lock) {
        return Add(s, gob, library, lock);
      });
    });
  }
  {
    Verb& v = verbs.Add("remove", "Remove one gob from a library",
                        "gsltool remove 1e0630.gob velk.gsl");
    const auto& name = v.NameArg("NAME", "name of the gob to remove");
    const auto& library = v.Arg("LIBRARY", "library to change");
    const auto& backup = v.BackupFlag();
    v.Runs([&](Session& s) {
      return s.Changing(library, backup, [&](const Session::TakeLock& lock) {
        return Remove(s, name, library, lock);
      });
    });
  }
  {
    Verb& v = verbs.Add("empty", "Write a gob file that holds only a placeholder object",
                        "gsltool empty 1e0630.gob 1e0630.gob");
    const auto& name = v.NameArg("NAME", "name to store in the gob, 1 to 19 bytes");
    const auto& out = v.Arg("OUT.gob", "gob file to write (an existing one only with -f)");
    const auto& force = v.ForceFlag();
    // empty reads and changes no library, so it takes no lock.
    v.Runs([&](Session& s) { return Empty(s, name, out, force); });
  }
  {
    Verb& v = verbs.Add("new", "Start a library that holds no gob (add and merge fill it)",
                        "gsltool new mygobs.gsl");
    const auto& library = v.Arg("LIBRARY", "library to write (an existing one only with -f)");
    const auto& force = v.ForceFlag();
    // new writes through the same fresh-file path as the other outputs, so a failure leaves any
    // old library in place.
    v.Runs([&](Session& s) { return NewLibrary(s, library, force); });
  }
}

}  // namespace kestav::cli

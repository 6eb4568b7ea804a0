// Verbs over single gobs: get, add, remove, empty.
#include "cli/library_lookup.h"
#include "cli/verbs.h"
#include "container/empty_gob.h"
#include "container/entry_insert.h"
#include "container/entry_read.h"
#include "container/entry_remove.h"
#include "ops/platform/file_system.h"

namespace kestav::cli {

namespace {

int Get(Session& session, const std::string& name, const std::string& library,
        const std::string& out) {
  // The extraction creates its output before it looks for the gob, so a
  // wrong name would leave an empty OUT behind and an output that is the
  // library itself would cut the library to nothing. Look first.
  if (fs::SameFile(library, out)) return session.Fail(out, "is the library itself");
  Status s = FindGob(library, name);
  if (s.ok()) s = GetGob(name, library, out);
  return session.Finish(s);
}

}  // namespace

void AddContainerVerbs(Verbs& verbs) {
  {
    Verb& v = verbs.Add("get", "Copy one gob out of a library into a gob file",
                        "gsltool get 1e0630.gob velk.gsl 1e0630.gob");
    const auto& name = v.Arg("NAME", "name of the gob, e.g. 1e0630.gob");
    const auto& library = v.Arg("LIBRARY", "library to read");
    const auto& out = v.Arg("OUT.gob", "gob file to write (replaced if it exists)");
    v.Runs([&](Session& s) { return Get(s, name, library, out); });
  }
  {
    Verb& v = verbs.Add("add", "Insert a gob file into a library (its name must be new there)",
                        "gsltool add 1e0630.gob velk.gsl");
    const auto& gob = v.Arg("GOB", "gob file to insert");
    const auto& library = v.Arg("LIBRARY", "library to change");
    v.Runs([&](Session& s) { return s.Finish(AddGob(gob, library)); });
  }
  {
    Verb& v = verbs.Add("remove", "Remove one gob from a library",
                        "gsltool remove 1e0630.gob velk.gsl");
    const auto& name = v.Arg("NAME", "name of the gob to remove");
    const auto& library = v.Arg("LIBRARY", "library to change");
    v.Runs([&](Session& s) { return s.Finish(RemGob(name, library)); });
  }
  {
    Verb& v = verbs.Add("empty", "Write a gob file that holds only a placeholder object",
                        "gsltool empty 1e0630.gob 1e0630.gob");
    const auto& name = v.Arg("NAME", "name to store in the gob, at most 19 bytes");
    const auto& out = v.Arg("OUT.gob", "gob file to write (replaced if it exists)");
    v.Runs([&](Session& s) { return s.Finish(CreateEmptyGob(name, out)); });
  }
}

}  // namespace kestav::cli

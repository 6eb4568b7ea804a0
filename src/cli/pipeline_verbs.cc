// Verbs that chain conversions through a library or merge two inputs:
// extract-layout, extract-mission, extract-mission-head, insert-layout,
// merge-gobs, merge-layouts.
#include "cli/arguments.h"
#include "cli/swapped_arguments.h"
#include "cli/verbs.h"
#include "ops/input_kind.h"
#include "ops/pipelines.h"

namespace kestav::cli {

namespace {

int InsertLayoutVerb(Session& session, const std::string& library, const std::string& layout,
                     bool strict) {
  Status s = SwappedArguments(session.verb(), {library, layout}, 0, ArgumentKind::kLibrary, 1,
                              ArgumentKind::kLayout);
  if (s.ok()) s = WithNewLibraryHint(CheckLibraryToChange(library), library);
  if (!s.ok()) return session.Fail(s);
  if (!CheckLayoutArguments(session, {layout}, strict)) return kExitFailed;
  return session.Finish(InsertLayout(library, layout));
}

int MergeGobsVerb(Session& session, const std::string& out, const std::string& a,
                  const std::string& b, bool force) {
  Status s = CheckOutput(out, force, {a, b});
  for (const std::string* gob : {&a, &b}) {
    if (s.ok()) s = CheckGobFile(*gob, "use get to take one gob out of a library");
  }
  if (s.ok()) {
    s = WriteOutput(out, force, [&](const std::string& to) { return MergeGobs(to, a, b); });
  }
  return session.Finish(s);
}

}  // namespace

void AddPipelineVerbs(Verbs& verbs) {
  {
    Verb& v = verbs.Add("extract-layout", "Write the objects of a gob in a library as a layout",
                        "gsltool extract-layout 1e0630.gob velk.gsl 1e0630.lay");
    const auto& name = v.NameArg("NAME", "name of the gob");
    const auto& library = v.Arg("LIBRARY", "library to read");
    const auto& out = v.Arg("OUT.lay", "layout file to write (an existing one only with -f)");
    const auto& force = v.ForceFlag();
    v.Runs([&](Session& s) {
      return WriteFromLibrary(s, name, library, out, force,
                         [&](const std::string& to) { return ExtractLayout(name, library, to); });
    });
  }
  {
    Verb& v = verbs.Add("extract-mission", "Write a mission from a gob in a library",
                        "gsltool extract-mission 1e0630.gob velk.gsl 1e0630.mis \"Gob 1e0630\"");
    const auto& name = v.NameArg("NAME", "name of the gob");
    const auto& library = v.Arg("LIBRARY", "library to read");
    const auto& out = v.Arg("OUT.mis", "mission file to write (an existing one only with -f)");
    const auto& title = v.Arg("TITLE", "title of the mission");
    const auto& force = v.ForceFlag();
    v.Runs([&](Session& s) {
      return WriteFromLibrary(s, name, library, out, force, [&](const std::string& to) {
        return ExtractMission(name, library, to, title);
      });
    });
  }
  {
    Verb& v = verbs.Add("extract-mission-head",
                        "Write a template mission over the position of a gob in a library",
                        "gsltool extract-mission-head 1e0630.gob velk.gsl 1e0630.mis \"Gob "
                        "1e0630\" 1");
    const auto& name = v.NameArg("NAME", "name of the gob");
    const auto& library = v.Arg("LIBRARY", "library to read");
    const auto& out = v.Arg("OUT.mis", "mission file to write (an existing one only with -f)");
    const auto& title = v.Arg("TITLE", "text of the title in the string table");
    const auto& layer = v.OptionalArg("SCENERY_LAYER", "scenery layer value; left out if not given");
    const auto& force = v.ForceFlag();
    v.Runs([&](Session& s) {
      return WriteFromLibrary(s, name, library, out, force, [&](const std::string& to) {
        return ExtractMissionHead(name, library, to, title, layer);
      });
    });
  }
  {
    Verb& v = verbs.Add("insert-layout",
                        "Turn a layout into a gob and put it into a library, replacing the "
                        "gob of its name",
                        "gsltool insert-layout velk.gsl airfield.lay");
    const auto& library = v.Arg("LIBRARY", "library to change");
    const auto& layout = v.Arg("LAYOUT", "layout file to insert");
    const auto& strict = v.StrictFlag();
    const auto& backup = v.BackupFlag();
    v.Runs([&](Session& s) {
      return s.Changing(library, backup,
                        [&] { return InsertLayoutVerb(s, library, layout, strict); });
    });
  }
  {
    Verb& v = verbs.Add("merge-gobs", "Merge the objects of two gob files into a new gob file",
                        "gsltool merge-gobs both.gob 1e0630.gob 1e0631.gob");
    const auto& out = v.Arg("OUT.gob", "gob file to write, an existing one only with -f "
                                       "(note: the output comes first)");
    const auto& a = v.Arg("GOB_A", "first gob file; the result is named after its position");
    const auto& b = v.Arg("GOB_B", "second gob file");
    const auto& force = v.ForceFlag();
    v.Runs([&](Session& s) { return MergeGobsVerb(s, out, a, b, force); });
  }
  {
    Verb& v = verbs.Add("merge-layouts", "Merge the objects of two layouts into a new layout",
                        "gsltool merge-layouts north.lay south.lay airfield.lay");
    const auto& a = v.Arg("LAYOUT_A", "first layout");
    const auto& b = v.Arg("LAYOUT_B", "second layout");
    const auto& out = v.Arg("OUT.lay", "layout file to write (an existing one only with -f)");
    const auto& force = v.ForceFlag();
    const auto& strict = v.StrictFlag();
    v.Runs([&](Session& s) {
      return WriteFromLayouts(s, {a, b}, out, force, strict,
                              [&](const std::string& to) { return MergeLayouts(a, b, to); });
    });
  }
}

}  // namespace kestav::cli

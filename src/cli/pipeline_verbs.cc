// Verbs that chain conversions through a library or merge two inputs:
// extract-layout, extract-mission, extract-mission-head, insert-layout,
// merge-gobs, merge-layouts.
#include "cli/verbs.h"
#include "ops/pipelines.h"

namespace kestav::cli {

void AddPipelineVerbs(Verbs& verbs) {
  {
    Verb& v = verbs.Add("extract-layout", "Write the objects of a gob in a library as a layout",
                        "gsltool extract-layout 1e0630.gob velk.gsl 1e0630.lay");
    const auto& name = v.Arg("NAME", "name of the gob");
    const auto& library = v.Arg("LIBRARY", "library to read");
    const auto& out = v.Arg("OUT.lay", "layout file to write");
    v.Runs([&](Session& s) { return s.Finish(ExtractLayout(name, library, out)); });
  }
  {
    Verb& v = verbs.Add("extract-mission", "Write a mission from a gob in a library",
                        "gsltool extract-mission 1e0630.gob velk.gsl 1e0630.mis \"Gob 1e0630\"");
    const auto& name = v.Arg("NAME", "name of the gob");
    const auto& library = v.Arg("LIBRARY", "library to read");
    const auto& out = v.Arg("OUT.mis", "mission file to write");
    const auto& title = v.Arg("TITLE", "title of the mission");
    v.Runs([&](Session& s) { return s.Finish(ExtractMission(name, library, out, title)); });
  }
  {
    Verb& v = verbs.Add("extract-mission-head",
                        "Write a template mission over the position of a gob in a library",
                        "gsltool extract-mission-head 1e0630.gob velk.gsl 1e0630.mis \"Gob "
                        "1e0630\" 1");
    const auto& name = v.Arg("NAME", "name of the gob");
    const auto& library = v.Arg("LIBRARY", "library to read");
    const auto& out = v.Arg("OUT.mis", "mission file to write");
    const auto& title = v.Arg("TITLE", "text of the title in the string table");
    const auto& layer = v.OptionalArg("SCENERY_LAYER", "scenery layer value; left out if not given");
    v.Runs([&](Session& s) {
      return s.Finish(ExtractMissionHead(name, library, out, title, layer));
    });
  }
  {
    Verb& v = verbs.Add("insert-layout",
                        "Turn a layout into a gob and put it into a library, replacing the "
                        "gob of its name",
                        "gsltool insert-layout velk.gsl airfield.lay");
    const auto& library = v.Arg("LIBRARY", "library to change");
    const auto& layout = v.Arg("LAYOUT", "layout file to insert");
    v.Runs([&](Session& s) { return s.Finish(InsertLayout(library, layout)); });
  }
  {
    Verb& v = verbs.Add("merge-gobs", "Merge the objects of two gob files into a new gob file",
                        "gsltool merge-gobs both.gob 1e0630.gob 1e0631.gob");
    const auto& out = v.Arg("OUT.gob", "gob file to write (note: the output comes first)");
    const auto& a = v.Arg("GOB_A", "first gob file; the result is named after its position");
    const auto& b = v.Arg("GOB_B", "second gob file");
    v.Runs([&](Session& s) { return s.Finish(MergeGobs(out, a, b)); });
  }
  {
    Verb& v = verbs.Add("merge-layouts", "Merge the objects of two layouts into a new layout",
                        "gsltool merge-layouts north.lay south.lay airfield.lay");
    const auto& a = v.Arg("LAYOUT_A", "first layout");
    const auto& b = v.Arg("LAYOUT_B", "second layout");
    const auto& out = v.Arg("OUT.lay", "layout file to write");
    v.Runs([&](Session& s) { return s.Finish(MergeLayouts(a, b, out)); });
  }
}

}  // namespace kestav::cli

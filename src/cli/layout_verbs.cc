// Verbs that convert between gob files, layouts and missions.
#include "cli/verbs.h"
#include "geo/gob_to_layout.h"
#include "geo/layout_to_gob.h"
#include "mission/mission_writer.h"

namespace kestav::cli {

void AddLayoutVerbs(Verbs& verbs) {
  {
    Verb& v = verbs.Add("gob2lay", "Write the objects of a gob file as a layout",
                        "gsltool gob2lay 1e0630.gob airfield.lay");
    const auto& gob = v.Arg("GOB", "gob file to read");
    const auto& out = v.Arg("OUT.lay", "layout file to write");
    v.Runs([&](Session& s) { return s.Finish(Gob2Lay(gob, out)); });
  }
  {
    Verb& v = verbs.Add("lay2gob", "Turn a layout into a gob file named after its position",
                        "gsltool lay2gob airfield.lay airfield.gob");
    const auto& layout = v.Arg("LAYOUT", "layout file to read");
    const auto& out = v.Arg("OUT.gob", "gob file to write");
    v.Runs([&](Session& s) { return s.Finish(Lay2Gob(layout, out)); });
  }
  {
    Verb& v = verbs.Add("lays2gob", "Turn two layouts into one gob file",
                        "gsltool lays2gob north.lay south.lay airfield.gob");
    const auto& a = v.Arg("LAYOUT_A", "first layout; the gob is named after its position");
    const auto& b = v.Arg("LAYOUT_B", "second layout");
    const auto& out = v.Arg("OUT.gob", "gob file to write");
    v.Runs([&](Session& s) { return s.Finish(Lays2Gob(a, b, out)); });
  }
  {
    Verb& v = verbs.Add("lay2mis", "Write a mission that places the objects of a layout",
                        "gsltool lay2mis airfield.lay airfield.mis \"Airfield check\"");
    const auto& layout = v.Arg("LAYOUT", "layout file to read");
    const auto& out = v.Arg("OUT.mis", "mission file to write");
    const auto& title = v.Arg("TITLE", "title of the mission");
    v.Runs([&](Session& s) { return s.Finish(Lay2Mis(layout, out, title)); });
  }
}

}  // namespace kestav::cli

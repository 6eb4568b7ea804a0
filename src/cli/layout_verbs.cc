// Verbs that convert between gob files, layouts and missions.
#include "cli/arguments.h"
#include "cli/verbs.h"
#include "geo/gob_to_layout.h"
#include "geo/layout_to_gob.h"
#include "mission/mission_writer.h"
#include "ops/input_kind.h"

namespace kestav::cli {

namespace {

int GobToLayout(Session& session, const std::string& gob, const std::string& out, bool force) {
  Status s = CheckOutput(out, force, {gob});
  if (s.ok()) s = CheckGobFile(gob, "use extract-layout for a gob of a library");
  if (s.ok()) s = WriteOutput(out, force, [&](const std::string& to) { return Gob2Lay(gob, to); });
  return session.Finish(s);
}

}  // namespace

void AddLayoutVerbs(Verbs& verbs) {
  {
    Verb& v = verbs.Add("gob2lay", "Write the objects of a gob file as a layout",
                        "gsltool gob2lay 1e0630.gob airfield.lay");
    const auto& gob = v.Arg("GOB", "gob file to read");
    const auto& out = v.Arg("OUT.lay", "layout file to write (an existing one only with -f)");
    const auto& force = v.ForceFlag();
    v.Runs([&](Session& s) { return GobToLayout(s, gob, out, force); });
  }
  {
    Verb& v = verbs.Add("lay2gob", "Turn a layout into a gob file named after its position",
                        "gsltool lay2gob airfield.lay airfield.gob");
    const auto& layout = v.Arg("LAYOUT", "layout file to read");
    const auto& out = v.Arg("OUT.gob", "gob file to write (an existing one only with -f)");
    const auto& force = v.ForceFlag();
    const auto& strict = v.StrictFlag();
    v.Runs([&](Session& s) {
      return WriteFromLayouts(s, {layout}, out, force, strict,
                         [&](const std::string& to) { return Lay2Gob(layout, to); });
    });
  }
  {
    Verb& v = verbs.Add("lays2gob", "Turn two layouts into one gob file",
                        "gsltool lays2gob north.lay south.lay airfield.gob");
    const auto& a = v.Arg("LAYOUT_A", "first layout; the gob is named after its position");
    const auto& b = v.Arg("LAYOUT_B", "second layout");
    const auto& out = v.Arg("OUT.gob", "gob file to write (an existing one only with -f)");
    const auto& force = v.ForceFlag();
    const auto& strict = v.StrictFlag();
    v.Runs([&](Session& s) {
      return WriteFromLayouts(s, {a, b}, out, force, strict,
                         [&](const std::string& to) { return Lays2Gob(a, b, to); });
    });
  }
  {
    Verb& v = verbs.Add("lay2mis", "Write a mission that places the objects of a layout",
                        "gsltool lay2mis airfield.lay airfield.mis \"Airfield check\"");
    const auto& layout = v.Arg("LAYOUT", "layout file to read");
    const auto& out = v.Arg("OUT.mis", "mission file to write (an existing one only with -f)");
    const auto& title = v.Arg("TITLE", "title of the mission");
    const auto& force = v.ForceFlag();
    const auto& strict = v.StrictFlag();
    v.Runs([&](Session& s) {
      return WriteFromLayouts(s, {layout}, out, force, strict,
                         [&](const std::string& to) { return Lay2Mis(layout, to, title); });
    });
  }
}

}  // namespace kestav::cli

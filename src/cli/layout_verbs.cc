// Verbs that convert between gob files, layouts and missions.
#include <cmath>

#include "cli/arguments.h"
#include "cli/meridian_notice.h"
#include "cli/verbs.h"
#include "container/entry_read.h"
#include "geo/gob_to_layout.h"
#include "geo/layout_to_gob.h"
#include "geo/meridian.h"
#include "mission/meridian_mission.h"
#include "mission/mission_writer.h"
#include "ops/input_kind.h"

namespace kestav::cli {

namespace {

// Runs its checks in order, each only while the status is still ok, so Finish reports the first
// failure: the output, then the gob file, then the meridian warning. The warning is skipped with
// --shorter-arc, since that conversion does not take the plain mean the warning is about. Nothing
// is written until all of them pass.
int GobToLayout(Session& session, const std::string& gob, const std::string& out, bool force,
                bool shorter_arc) {
  Status s = CheckOutput(out, force, {gob}, OutputKind::kText);
  if (s.ok()) s = CheckGobFile(gob, "use extract-layout for a gob of a library");
  if (s.ok() && !shorter_arc) s = WarnIfGobAcrossMeridian(session, gob);
  if (s.ok()) {
    s = WriteOutput(out, force, [&](const std::string& to) {
      // WriteOutput hands the writer the path `to` to write, and the conversion writes there in
      // place of `out`.
      return shorter_arc ? Gob2LayOnShorterArc(gob, to) : Gob2Lay(gob, to);
    });
  }
  return session.Finish(s);
}

// Writes a gob from layouts, then says which name it was given.
int GobFromLayouts(Session& session, const std::vector<std::string>& layouts,
                   const std::string& out, bool force, bool strict, const OutputWriter& write) {
  // The notice comes only when the gob was written and its name can be read back; a failed read of
  // the name still leaves the exit status ok. Callers give one or two layouts, and with two the
  // notice names both, as "north.lay and south.lay".
  const int result = WriteFromLayouts(session, layouts, out, force, strict, write);
  std::string name;
  if (result == kExitOk && ReadGobName(out, &name).ok()) {
    session.Notice(layouts.size() == 1 ? layouts[0] : layouts[0] + " and " + layouts[1], name);
  }
  return result;
}

// Failures of the output check go straight to Fail. CheckLayoutArguments reports its own failures,
// so only kExitFailed is returned for those.
int LayoutToMission(Session& session, const std::string& layout, const std::string& out,
                    const std::string& title, bool force, bool strict, bool shorter_arc) {
  Status s = CheckOutput(out, force, {layout}, OutputKind::kText);
  if (!s.ok()) return session.Fail(s);
  LayoutsRead read;
  if (!CheckLayoutArguments(session, {layout}, strict, &read, shorter_arc)) return kExitFailed;
  // Counts the reference point and each object whose longitude lies beyond plus or minus 180, a
  // bool adding 0 or 1. For example, a reference at 180.2 with objects at 179.9 and 180.1 gives 2,
  // and exactly 180 is not counted.
  size_t past = std::fabs(read.references[0].longitude) > 180;
  for (const geo::LayoutObject& o : read.objects) past += std::fabs(o.longitude) > 180;
  if (past > 0 && !shorter_arc) {
    session.WarnAt(layout, 0,
                   "the mission gives " + std::to_string(past) +
                       (past == 1 ? " longitude" : " longitudes") +
                       " past the 180th meridian as they stand; --shorter-arc wraps them into "
                       "-180 to 180");
  }
  return session.Finish(WriteOutput(out, force, [&](const std::string& to) {
    return shorter_arc ? Lay2MisWithinRange(layout, to, title) : Lay2Mis(layout, to, title);
  }));
}

}  // namespace

// Registers gob2lay, lay2gob, lays2gob and lay2mis. Each Runs callback reads the parsed arguments
// and flags through the references kept here and passes them to the functions above.
void AddLayoutVerbs(Verbs& verbs) {
  {
    Verb& v = verbs.Add("gob2lay", "Write the objects of a gob file as a layout",
                        "gsltool gob2lay 1e0630.gob airfield.lay");
    const auto& gob = v.Arg("GOB", "gob file to read");
    const auto& out = v.Arg("OUT.lay", "layout file to write (an existing one only with -f; "
                                       "- for standard output)");
    const auto& force = v.ForceFlag();
    // gob2lay shares the --shorter-arc help of the meridian notice. lay2mis describes its own,
    // since there the flag wraps longitudes into range.
    const auto& shorter_arc = v.Flag("--shorter-arc", kShorterArcHelp);
    v.Runs([&](Session& s) { return GobToLayout(s, gob, out, force, shorter_arc); });
  }
  {
    Verb& v = verbs.Add("lay2gob", "Turn a layout into a gob file named after its position",
                        "gsltool lay2gob airfield.lay airfield.gob");
    const auto& layout = v.Arg("LAYOUT", "layout file to read");
    const auto& out = v.Arg("OUT.gob", "gob file to write (an existing one only with -f)");
    const auto& force = v.ForceFlag();
    const auto& strict = v.StrictFlag();
    v.Runs([&](Session& s) {
      // The notice names the single layout, and the gob's name is read back from the written file.
      return GobFromLayouts(s, {layout}, out, force, strict,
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
      // The gob is named after the position of the first layout, so the order of a and b matters.
      return GobFromLayouts(s, {a, b}, out, force, strict,
                            [&](const std::string& to) { return Lays2Gob(a, b, to); });
    });
  }
  {
    Verb& v = verbs.Add("lay2mis", "Write a mission that places the objects of a layout",
                        "gsltool lay2mis airfield.lay airfield.mis \"Airfield check\"");
    const auto& layout = v.Arg("LAYOUT", "layout file to read");
    const auto& out = v.Arg("OUT.mis", "mission file to write (an existing one only with -f; "
                                       "- for standard output)");
    const auto& title = v.Arg("TITLE", "title of the mission");
    const auto& force = v.ForceFlag();
    const auto& strict = v.StrictFlag();
    const auto& shorter_arc =
        v.Flag("--shorter-arc",
               "wrap longitudes past the 180th meridian into -180 to 180 (Kestav's own, not what "
               "the exports do)");
    v.Runs([&](Session& s) {
      return LayoutToMission(s, layout, out, title, force, strict, shorter_arc);
    });
  }
}

}  // namespace kestav::cli

// Verbs that chain conversions through a library or merge two inputs:
// extract-layout, extract-mission, extract-mission-head, insert-layout,
// merge-gobs, merge-layouts.
#include "cli/arguments.h"
#include "cli/library_lookup.h"
#include "cli/meridian_notice.h"
#include "cli/swapped_arguments.h"
#include "cli/verbs.h"
#include "geo/gob_objects.h"
#include "geo/layout_to_gob.h"
#include "ops/input_kind.h"
#include "ops/pipelines.h"
#include "platform/byte_stream.h"
#include "platform/display_text.h"

namespace kestav::cli {

namespace {

// Footer of insert-layout's help. Since the insertion replaces a gob of the same name, keeping
// both means taking the old gob out as a layout and merging it with the new one first.
constexpr char kKeepBoth[] =
    "A gob of the same name is replaced. To keep both, merge their layouts first:\n"
    "  gsltool extract-layout NAME LIBRARY old.lay\n"
    "  gsltool merge-layouts old.lay LAYOUT both.lay\n"
    "  gsltool insert-layout LIBRARY both.lay";

// With --shorter-arc a pipeline verb uses the shorter-arc set of conversions; otherwise it uses
// the plain set.
const Conversions& StepsFor(bool shorter_arc) {
  return shorter_arc ? ShorterArcConversions() : PlainConversions();
}

// The objects of the gob `name` of a library; none when it holds no such gob.
size_t ObjectsOf(const std::string& library, const std::string& name) {
  // The status of each step is not kept: a gob that cannot be found or opened counts 0.
  gsl::GslDirEntry entry;
  io::FileReader file;
  std::vector<geo::LayoutObject> objects;
  if (FindGob(library, name, &entry).ok() && file.Open(library).ok()) {
    geo::ReadEntryObjects(file, entry, &objects);
  }
  return objects.size();
}

// Before anything is written: which name the layout becomes, and that the
// gob of that name in the library is replaced.
void SayWhatIsReplaced(const Session& session, const std::string& library,
                       const std::string& layout, const LayoutsRead& read) {
  // The name comes from the first reference point and the objects. The first notice always comes,
  // and the second only when the library already holds that name, e.g. "holds X already, with 1
  // object; it is replaced by the 12 of airfield.lay".
  const std::string name = GobNameForLayout(read.references[0], read.objects);
  session.Notice(layout, name);
  if (!FindGob(library, name).ok()) return;
  // FindGob runs again inside ObjectsOf, so the directory is read twice.
  const size_t held = ObjectsOf(library, name);
  session.Notice(library, "holds " + name + " already, with " + std::to_string(held) +
                              (held == 1 ? " object" : " objects") + "; it is replaced by the " +
                              std::to_string(read.objects.size()) + " of " + layout +
                              " (gsltool insert-layout --help says how to keep both)");
}

// The argument order is checked first, then that the library may be changed, then that the layout
// reads well. The lock is taken only after that, and the notice about what is replaced comes while
// it is held, just before the insertion.
int InsertLayoutVerb(Session& session, const std::string& library, const std::string& layout,
                     bool strict, const Session::TakeLock& lock) {
  // SwappedArguments is given the index and expected kind of each argument: index 0 is the
  // library, index 1 the layout.
  Status s = SwappedArguments(session.verb(), {library, layout}, 0, ArgumentKind::kLibrary, 1,
                              ArgumentKind::kLayout);
  if (s.ok()) s = WithNewLibraryHint(CheckLibraryToChange(library), library);
  if (!s.ok()) return session.Fail(s);
  LayoutsRead read;
  // CheckLayoutArguments reports its own failures, hence kExitFailed without Fail.
  if (!CheckLayoutArguments(session, {layout}, strict, &read)) return kExitFailed;
  s = lock();
  if (!s.ok()) return session.Fail(s);
  SayWhatIsReplaced(session, library, layout, read);
  return session.Finish(InsertLayout(library, layout));
}

int MergeGobsVerb(Session& session, const std::string& out, const std::string& a,
                  const std::string& b, bool force, bool shorter_arc) {
  // Checks the output, then each gob in turn, with its meridian warning unless --shorter-arc is
  // given. The first failing status ends the checks and is what Finish reports, and nothing is
  // written before all of them pass.
  Status s = CheckOutput(out, force, {a, b});
  for (const std::string* gob : {&a, &b}) {
    if (s.ok()) s = CheckGobFile(*gob, "use get to take one gob out of a library");
    if (s.ok() && !shorter_arc) s = WarnIfGobAcrossMeridian(session, *gob);
  }
  if (s.ok()) {
    s = WriteOutput(out, force, [&](const std::string& to) {
      return MergeGobsUsing(to, a, b, StepsFor(shorter_arc));
    });
  }
  return session.Finish(s);
}

int MergeLayoutsVerb(Session& session, const std::string& a, const std::string& b,
                     const std::string& out, bool force, bool strict, bool shorter_arc) {
  Status s = CheckOutput(out, force, {a, b}, OutputKind::kText);
  if (!s.ok()) return session.Fail(s);
  LayoutsRead read;
  if (!CheckLayoutArguments(session, {a, b}, strict, &read)) return kExitFailed;
  // The two layouts are warned about together, labelled "a.lay and b.lay", using the objects read
  // from both. This warning returns no status.
  if (!shorter_arc) WarnIfAcrossMeridian(session, a + " and " + b, "", read.objects);
  return session.Finish(WriteOutput(out, force, [&](const std::string& to) {
    return MergeLayoutsUsing(a, b, to, StepsFor(shorter_arc));
  }));
}

// What extract-layout, extract-mission and extract-mission-head share: a
// word about a gob across the meridian before the text is written.
int ExtractVerb(Session& session, const std::string& name, const std::string& library,
                const std::string& out, bool force, bool shorter_arc, const OutputWriter& write) {
  // The warning runs inside the writer, so it comes only when WriteFromLibrary calls the writer.
  // Its status is ignored, so a gob that cannot be read for the warning still reaches `write`.
  return WriteFromLibrary(
      session, name, library, out, force,
      [&](const std::string& to) {
        if (!shorter_arc) WarnIfGobAcrossMeridian(session, library, name);
        return write(to);
      },
      OutputKind::kText);
}

// Every pipeline verb but insert-layout registers --shorter-arc through here, with the shared help
// text.
const bool& ShorterArcFlag(Verb& v) { return v.Flag("--shorter-arc", kShorterArcHelp); }

}  // namespace

// Registers six verbs. Each Runs callback reads the parsed values through the references kept here
// and calls the verb function above with them.
void AddPipelineVerbs(Verbs& verbs) {
  {
    Verb& v = verbs.Add("extract-layout", "Write the objects of a gob in a library as a layout",
                        "gsltool extract-layout 1e0630.gob velk.gsl 1e0630.lay");
    const auto& name = v.NameArg("NAME", "name of the gob");
    const auto& library = v.Arg("LIBRARY", "library to read");
    const auto& out = v.Arg("OUT.lay", "layout file to write (an existing one only with -f; "
                                       "- for standard output)");
    const auto& force = v.ForceFlag();
    const auto& shorter_arc = ShorterArcFlag(v);
    v.Runs([&](Session& s) {
      return ExtractVerb(s, name, library, out, force, shorter_arc, [&](const std::string& to) {
        return ExtractLayoutUsing(name, library, to, StepsFor(shorter_arc));
      });
    });
  }
  {
    Verb& v = verbs.Add("extract-mission", "Write a mission from a gob in a library",
                        "gsltool extract-mission 1e0630.gob velk.gsl 1e0630.mis \"Gob 1e0630\"");
    const auto& name = v.NameArg("NAME", "name of the gob");
    const auto& library = v.Arg("LIBRARY", "library to read");
    const auto& out = v.Arg("OUT.mis", "mission file to write (an existing one only with -f; "
                                       "- for standard output)");
    const auto& title = v.Arg("TITLE", "title of the mission");
    const auto& force = v.ForceFlag();
    const auto& shorter_arc = ShorterArcFlag(v);
    v.Runs([&](Session& s) {
      return ExtractVerb(s, name, library, out, force, shorter_arc, [&](const std::string& to) {
        return ExtractMissionUsing(name, library, to, title, StepsFor(shorter_arc));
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
    const auto& out = v.Arg("OUT.mis", "mission file to write (an existing one only with -f; "
                                       "- for standard output)");
    const auto& title = v.Arg("TITLE", "text of the title in the string table");
    const auto& layer = v.OptionalArg("SCENERY_LAYER", "scenery layer value; left out if not given");
    const auto& force = v.ForceFlag();
    const auto& shorter_arc = ShorterArcFlag(v);
    v.Runs([&](Session& s) {
      return ExtractVerb(s, name, library, out, force, shorter_arc, [&](const std::string& to) {
        return ExtractMissionHeadUsing(name, library, to, title, layer, StepsFor(shorter_arc));
      });
    });
  }
  {
    Verb& v = verbs.Add("insert-layout",
                        "Turn a layout into a gob and put it into a library, replacing the "
                        "gob of its name",
                        "gsltool insert-layout velk.gsl airfield.lay");
    v.command()->footer(std::string(kKeepBoth) + "\n\nExample:\n  gsltool insert-layout "
                                                 "velk.gsl airfield.lay");
    const auto& library = v.Arg("LIBRARY", "library to change");
    const auto& layout = v.Arg("LAYOUT", "layout file to insert");
    const auto& strict = v.StrictFlag();
    const auto& backup = v.BackupFlag();
    v.Runs([&](Session& s) {
      // Changing is given the library and --backup, and it hands InsertLayoutVerb the lock to take
      // once its checks pass.
      return s.Changing(library, backup, [&](const Session::TakeLock& lock) {
        return InsertLayoutVerb(s, library, layout, strict, lock);
      });
    });
  }
  {
    Verb& v = verbs.Add("merge-gobs", "Merge the objects of two gob files into a new gob file",
                        "gsltool merge-gobs both.gob 1e0630.gob 1e0631.gob");
    // merge-gobs takes the output first, unlike merge-layouts, and its help says so. The result is
    // named after GOB_A's position.
    const auto& out = v.Arg("OUT.gob", "gob file to write, an existing one only with -f "
                                       "(note: the output comes first)");
    const auto& a = v.Arg("GOB_A", "first gob file; the result is named after its position");
    const auto& b = v.Arg("GOB_B", "second gob file");
    const auto& force = v.ForceFlag();
    const auto& shorter_arc = ShorterArcFlag(v);
    v.Runs([&](Session& s) { return MergeGobsVerb(s, out, a, b, force, shorter_arc); });
  }
  {
    Verb& v = verbs.Add("merge-layouts", "Merge the objects of two layouts into a new layout",
                        "gsltool merge-layouts north.lay south.lay airfield.lay");
    const auto& a = v.Arg("LAYOUT_A", "first layout");
    const auto& b = v.Arg("LAYOUT_B", "second layout");
    const auto& out = v.Arg("OUT.lay", "layout file to write (an existing one only with -f; "
                                       "- for standard output)");
    const auto& force = v.ForceFlag();
    const auto& strict = v.StrictFlag();
    const auto& shorter_arc = ShorterArcFlag(v);
    v.Runs([&](Session& s) {
      return MergeLayoutsVerb(s, a, b, out, force, strict, shorter_arc);
    });
  }
}

}  // namespace kestav::cli

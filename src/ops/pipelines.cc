#include "ops/pipelines.h"

#include <functional>
#include <initializer_list>
#include <vector>

#include "container/entry_insert.h"
#include "container/entry_read.h"
#include "container/entry_remove.h"
#include "container/scratch_files.h"
#include "geo/gob_to_layout.h"
#include "geo/layout_to_gob.h"
#include "geo/meridian.h"
#include "geo/object_record.h"
#include "mission/meridian_mission.h"
#include "mission/mission_writer.h"
#include "mission/template_mission.h"
#include "ops/batch_one_pass.h"

namespace kestav {

namespace {

// What a scratch file holds, so that a failure over its content names the
// user's file it came from, never the scratch file.
struct Origin {
  ScratchSlot slot;
  std::string file;  // the user's file
  std::string what;  // the part of it, e.g. "gob 1e0630.gob"; empty: all of it
};

Status NameOrigin(const Status& s, const std::vector<Origin>& origins) {
  const ScratchSlot slot = ScratchSlotOf(s.file());
  const bool content = s.fault() == Fault::kNoObjects || s.fault() == Fault::kMalformed ||
                       s.fault() == Fault::kEmptyLayout;
  for (const Origin& origin : origins) {
    if (!content || origin.slot != slot) continue;
    std::string detail = s.fault() == Fault::kNoObjects ? origin.what : s.detail();
    return Status(s.fault(), origin.file, s.error_number(), detail);
  }
  return WithoutScratchName(s);  // a scratch file that could not be made or read
}

// Runs each step while the one before succeeded, holding the scratch files
// (and the lock of the library that the steps change, if any) throughout
// and deleting them at the end on every path. The result is that of the
// last step that ran.
Status Chain(const std::vector<Origin>& origins,
             std::initializer_list<std::function<Status()>> steps,
             const std::string* library_to_change = nullptr) {
  ScratchSession session = library_to_change ? ScratchSession(*library_to_change) : ScratchSession();
  if (!session.status().ok()) return session.status();
  Status result;
  for (const auto& step : steps) {
    result = step();
    if (!result.ok()) break;
  }
  DeleteScratchFiles();
  return NameOrigin(result, origins);
}

const std::string& Gob0() { return ScratchPath(kScratchGob); }

// The gob into scratch file 0 for the conversion to a layout, which reads
// it exactly as the complete gob: a block that runs past the end of the
// library gets the zeros a record begun inside the library can reach, never
// the gigabytes a damaged entry may claim.
Status ReadableGob(const std::string& gob_name, const std::string& library) {
  return GetGobToRead(gob_name, library, Gob0(), geo::kLongestRecord);
}
const std::string& Layout1() { return ScratchPath(kScratchLayout); }

std::vector<Origin> GobOf(const std::string& library, const std::string& gob_name) {
  return {{kScratchGob, library, "gob " + gob_name}, {kScratchLayout, library, "gob " + gob_name}};
}

}  // namespace

const Conversions& PlainConversions() {
  static const Conversions plain{Gob2Lay, Lay2Mis};
  return plain;
}

const Conversions& ShorterArcConversions() {
  static const Conversions shorter_arc{Gob2LayOnShorterArc, Lay2MisWithinRange};
  return shorter_arc;
}

Status ExtractLayout(const std::string& gob_name, const std::string& library,
                     const std::string& layout_file) {
  return ExtractLayoutUsing(gob_name, library, layout_file, PlainConversions());
}

Status ExtractLayoutUsing(const std::string& gob_name, const std::string& library,
                          const std::string& layout_file, const Conversions& steps) {
  return Chain(GobOf(library, gob_name),
               {[&] { return ReadableGob(gob_name, library); },
                [&] { return steps.gob_to_layout(Gob0(), layout_file); }});
}

Status ExtractMission(const std::string& gob_name, const std::string& library,
                      const std::string& mission_file, const std::string& title) {
  return ExtractMissionUsing(gob_name, library, mission_file, title, PlainConversions());
}

Status ExtractMissionUsing(const std::string& gob_name, const std::string& library,
                           const std::string& mission_file, const std::string& title,
                           const Conversions& steps) {
  return Chain(GobOf(library, gob_name),
               {[&] { return ReadableGob(gob_name, library); },
                [&] { return steps.gob_to_layout(Gob0(), Layout1()); },
                [&] { return steps.layout_to_mission(Layout1(), mission_file, title); }});
}

Status ExtractMissionHead(const std::string& gob_name, const std::string& library,
                          const std::string& mission_file, const std::string& title_string,
                          const std::string& scenery_layer) {
  return ExtractMissionHeadUsing(gob_name, library, mission_file, title_string, scenery_layer,
                                 PlainConversions());
}

Status ExtractMissionHeadUsing(const std::string& gob_name, const std::string& library,
                               const std::string& mission_file, const std::string& title_string,
                               const std::string& scenery_layer, const Conversions& steps) {
  return Chain(GobOf(library, gob_name),
               {[&] { return ReadableGob(gob_name, library); },
                [&] { return steps.gob_to_layout(Gob0(), Layout1()); },
                [&] {
                  return WriteTemplateMission(Layout1(), mission_file, title_string,
                                              scenery_layer);
                }});
}

Status InsertLayout(const std::string& library, const std::string& layout_file) {
  std::string name;
  return Chain({{kScratchGob, layout_file, "the gob made of it"}},
               {[&] { return Lay2Gob(layout_file, Gob0()); },
                // Without the name read back nothing is removed or inserted.
                [&] { return ReadGobName(Gob0(), &name); },
                [&] {
                  // The removal clears the way for the insertion; done as one
                  // replacement where possible, so a failed insertion cannot
                  // cost the library its gob.
                  Status replaced;
                  if (one_pass::ReplaceGob(Gob0(), library, &replaced)) return replaced;
                  RemGob(name, library);  // a library without the name stays as it is
                  return AddGob(Gob0(), library);
                }},
               &library);
}

Status MergeGobs(const std::string& out_gob, const std::string& gob_a, const std::string& gob_b) {
  return MergeGobsUsing(out_gob, gob_a, gob_b, PlainConversions());
}

Status MergeGobsUsing(const std::string& out_gob, const std::string& gob_a,
                      const std::string& gob_b, const Conversions& steps) {
  return Chain({{kScratchGob, gob_a, ""}, {kScratchLayout, gob_b, ""}},
               {[&] { return steps.gob_to_layout(gob_a, Gob0()); },
                [&] { return steps.gob_to_layout(gob_b, Layout1()); },
                [&] { return Lays2Gob(Gob0(), Layout1(), out_gob); }});
}

Status MergeLayouts(const std::string& layout_a, const std::string& layout_b,
                    const std::string& out_layout) {
  return MergeLayoutsUsing(layout_a, layout_b, out_layout, PlainConversions());
}

Status MergeLayoutsUsing(const std::string& layout_a, const std::string& layout_b,
                         const std::string& out_layout, const Conversions& steps) {
  return Chain({{kScratchGob, layout_a + " and " + layout_b, "the merged layout"}},
               {[&] { return Lays2Gob(layout_a, layout_b, Gob0()); },
                [&] { return steps.gob_to_layout(Gob0(), out_layout); }});
}

}  // namespace kestav

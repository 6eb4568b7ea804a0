#include "ops/pipelines.h"

#include <functional>
#include <initializer_list>

#include "container/entry_insert.h"
#include "container/entry_read.h"
#include "container/entry_remove.h"
#include "container/scratch_files.h"
#include "geo/gob_to_layout.h"
#include "geo/layout_to_gob.h"
#include "mission/mission_writer.h"
#include "mission/template_mission.h"
#include "ops/batch_one_pass.h"

namespace kestav {

namespace {

// Runs each step while the one before succeeded, with fresh scratch paths
// first and the scratch files deleted at the end on every path. The result
// is that of the last step that ran.
Status Chain(std::initializer_list<std::function<Status()>> steps) {
  PrepareScratchFiles();
  Status result;
  for (const auto& step : steps) {
    result = step();
    if (!result.ok()) break;
  }
  DeleteScratchFiles();
  return result;
}

const std::string& Gob0() { return ScratchPath(kScratchGob); }
const std::string& Layout1() { return ScratchPath(kScratchLayout); }

}  // namespace

Status ExtractLayout(const std::string& gob_name, const std::string& library,
                     const std::string& layout_file) {
  return Chain({[&] { return GetGob(gob_name, library, Gob0()); },
                [&] { return Gob2Lay(Gob0(), layout_file); }});
}

Status ExtractMission(const std::string& gob_name, const std::string& library,
                      const std::string& mission_file, const std::string& title) {
  return Chain({[&] { return GetGob(gob_name, library, Gob0()); },
                [&] { return Gob2Lay(Gob0(), Layout1()); },
                [&] { return Lay2Mis(Layout1(), mission_file, title); }});
}

Status ExtractMissionHead(const std::string& gob_name, const std::string& library,
                          const std::string& mission_file, const std::string& title_string,
                          const std::string& scenery_layer) {
  return Chain({[&] { return GetGob(gob_name, library, Gob0()); },
                [&] { return Gob2Lay(Gob0(), Layout1()); },
                [&] {
                  return WriteTemplateMission(Layout1(), mission_file, title_string,
                                              scenery_layer);
                }});
}

Status InsertLayout(const std::string& library, const std::string& layout_file) {
  std::string name;
  return Chain({[&] { return Lay2Gob(layout_file, Gob0()); },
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
                }});
}

Status MergeGobs(const std::string& out_gob, const std::string& gob_a, const std::string& gob_b) {
  return Chain({[&] { return Gob2Lay(gob_a, Gob0()); },
                [&] { return Gob2Lay(gob_b, Layout1()); },
                [&] { return Lays2Gob(Gob0(), Layout1(), out_gob); }});
}

Status MergeLayouts(const std::string& layout_a, const std::string& layout_b,
                    const std::string& out_layout) {
  return Chain({[&] { return Lays2Gob(layout_a, layout_b, Gob0()); },
                [&] { return Gob2Lay(Gob0(), out_layout); }});
}

}  // namespace kestav

// Chains of single steps through the scratch files: gob to layout, mission or
// template mission, layout into a library, and merges of gobs and layouts.
#pragma once

#include <string>

#include "platform/status.h"

namespace kestav {

// The conversions a pipeline runs from a gob to a layout and from a layout
// to a mission. The exports run the plain ones (Gob2Lay, Lay2Mis); gsltool
// may take the reference point on the shorter arc across the 180th
// meridian instead (geo/meridian.h).
struct Conversions {
  Status (*gob_to_layout)(const std::string& gob_file, const std::string& layout_file);
  Status (*layout_to_mission)(const std::string& layout_file, const std::string& mission_file,
                              const std::string& title);
};
const Conversions& PlainConversions();
// Gob2LayOnShorterArc and Lay2MisWithinRange.
const Conversions& ShorterArcConversions();

Status ExtractLayout(const std::string& gob_name, const std::string& library,
                     const std::string& layout_file);
Status ExtractMission(const std::string& gob_name, const std::string& library,
                      const std::string& mission_file, const std::string& title);
// An empty scenery_layer leaves the scenery layer line out.
Status ExtractMissionHead(const std::string& gob_name, const std::string& library,
                          const std::string& mission_file, const std::string& title_string,
                          const std::string& scenery_layer);
Status InsertLayout(const std::string& library, const std::string& layout_file);
// Note the order: the output first.
Status MergeGobs(const std::string& out_gob, const std::string& gob_a, const std::string& gob_b);
Status MergeLayouts(const std::string& layout_a, const std::string& layout_b,
                    const std::string& out_layout);

// The same pipelines with the conversions given.
Status ExtractLayoutUsing(const std::string& gob_name, const std::string& library,
                          const std::string& layout_file, const Conversions& steps);
Status ExtractMissionUsing(const std::string& gob_name, const std::string& library,
                           const std::string& mission_file, const std::string& title,
                           const Conversions& steps);
Status ExtractMissionHeadUsing(const std::string& gob_name, const std::string& library,
                               const std::string& mission_file, const std::string& title_string,
                               const std::string& scenery_layer, const Conversions& steps);
Status MergeGobsUsing(const std::string& out_gob, const std::string& gob_a,
                      const std::string& gob_b, const Conversions& steps);
Status MergeLayoutsUsing(const std::string& layout_a, const std::string& layout_b,
                         const std::string& out_layout, const Conversions& steps);

}  // namespace kestav

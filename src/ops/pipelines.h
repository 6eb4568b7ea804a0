// Chains of single steps through the scratch files: gob to layout, mission or
// template mission, layout into a library, and merges of gobs and layouts.
#pragma once

#include <string>

#include "platform/status.h"

namespace kestav {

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

}  // namespace kestav

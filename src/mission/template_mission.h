// Template missions: the player's aircraft and its path over a layout's
// reference point, no objects, and texts that refer to a string table
// carried at the end of the file.
#pragma once

#include <string>

#include "platform/status.h"

namespace kestav {

// Only the first line of the layout is read. An empty scenery_layer leaves
// the scenery layer line out. A layout without a first line fails with
// kEmptyLayout and writes nothing.
Status WriteTemplateMission(const std::string& layout_file, const std::string& mission_file,
                            const std::string& title_string, const std::string& scenery_layer);

}  // namespace kestav

// Missions whose positions stay within -180 to 180 degrees of longitude:
// Kestav's own variant of the mission from a layout, for layouts on the
// 180th meridian (see geo/meridian.h).
#pragma once

#include <string>

#include "platform/status.h"

namespace kestav {

// Lay2Mis, but the reference longitude and every object's longitude that
// lies past 180 or -180 degrees is wrapped back into that range; the same
// file as Lay2Mis for a layout whose positions all lie within it.
Status Lay2MisWithinRange(const std::string& layout_file, const std::string& mission_file,
                          const std::string& title);

}  // namespace kestav

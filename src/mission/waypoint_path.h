// The player's two-point path, shared by the mission writers: waypoint 0
// lies north of the layout's reference point, waypoint 1 south of it, both
// on its longitude.
#pragma once

#include "geo/layout_object.h"
#include "platform/text_file.h"

namespace kestav::mission {

// Reference latitude plus an offset, rounded to a double.
double OffsetLatitude(double latitude, double offset);

// The lines "waypoint.0=..." and "waypoint.1=..."; each point takes its
// hemisphere letter from its own latitude.
void WriteWaypointLines(io::TextWriter& out, double north_latitude, double south_latitude,
                        double longitude);

}  // namespace kestav::mission

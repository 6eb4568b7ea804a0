// What gsltool says about gobs on the 180th meridian, where the plain mean
// of the longitudes puts a layout's reference point half a world away.
#pragma once

#include <string>
#include <vector>

#include "cli/session.h"
#include "geo/layout_object.h"
#include "platform/status.h"

namespace kestav::cli {

// The help of --shorter-arc, shared by the verbs that have it.
inline constexpr char kShorterArcHelp[] =
    "take the reference point on the shorter arc over the 180th meridian (Kestav's own, not "
    "what the exports do)";

// When the objects lie on both sides of the 180th meridian, a warning on
// `file` (`gob`, when given, is the gob of it that is meant): where the
// plain mean puts the reference point, how far the east offsets reach, and
// what --shorter-arc gives instead.
void WarnIfAcrossMeridian(const Session& session, const std::string& file, const std::string& gob,
                          const std::vector<geo::LayoutObject>& objects);

// The objects of a gob file, or of the gob `name` of a library, as the
// conversion to a layout reads them, and the warning above about them.
Status WarnIfGobAcrossMeridian(const Session& session, const std::string& file,
                               const std::string& name = "");

}  // namespace kestav::cli

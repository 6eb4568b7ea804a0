/*
 * Matches objects that a comparison reports as removed and added but that only moved a short way.
 * DistanceMetres turns latitude and longitude differences into metres on flat north and east
 * scales. PairMovedObjects uses it to pair each removed record with the nearest unpaired added
 * record of the same name within the tolerance, leaving the unmatched records in both lists.
 */
#include "cli/object_moves.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "geo/coordinates.h"

namespace kestav::cli {

double DistanceMetres(const geo::LayoutObject& a, const geo::LayoutObject& b) {
  const double north = (b.latitude - a.latitude) * geo::MetersPerDegreeLat();
  const double lon_scale =
      static_cast<double>(geo::MetersPerDegreeLon((a.latitude + b.latitude) / 2));
  // std::remainder brings the difference into -180 to 180, so 179.9 and -179.9 lie 0.2 degrees
  // apart, not 359.8.
  const double east = std::remainder(b.longitude - a.longitude, 360.0) * lon_scale;
  return std::hypot(east, north);
}

std::vector<MovedObject> PairMovedObjects(std::vector<geo::GobObjectRecord>* removed,
                                          std::vector<geo::GobObjectRecord>* added,
                                          double tolerance) {
  std::map<std::string, std::vector<size_t>> added_by_name;
  std::vector<geo::LayoutObject> added_at;
  for (size_t i = 0; i < added->size(); ++i) {
    added_by_name[(*added)[i].name].push_back(i);
    added_at.push_back(geo::ObjectOfRecord((*added)[i]));
  }
  std::vector<MovedObject> moved;
  std::vector<bool> paired(added->size(), false);
  std::vector<geo::GobObjectRecord> still_removed;
  for (const geo::GobObjectRecord& gone : *removed) {
    const geo::LayoutObject at = geo::ObjectOfRecord(gone);
    // added->size() stands for "no candidate yet", and it stays so when no same-named record lies
    // within tolerance.
    size_t best = added->size();
    double nearest = std::numeric_limits<double>::infinity();
    static const std::vector<size_t> kNone;
    const auto same_name = added_by_name.find(gone.name);
    for (size_t i : same_name == added_by_name.end() ? kNone : same_name->second) {
      // A record already paired is given the current nearest distance, which fails the strict
      // comparison, so each added record is paired at most once. Pairing is greedy in the order of
      // removed, so an earlier record can take a match a later one was nearer to.
      const double metres = paired[i] ? nearest : DistanceMetres(at, added_at[i]);
      if (metres <= tolerance && metres < nearest) {
        nearest = metres;
        best = i;
      }
    }
    if (best == added->size()) {
      still_removed.push_back(gone);
    } else {
      paired[best] = true;
      moved.push_back({gone, (*added)[best], nearest});
    }
  }
  std::vector<geo::GobObjectRecord> still_added;
  for (size_t i = 0; i < added->size(); ++i) {
    if (!paired[i]) still_added.push_back((*added)[i]);
  }
  *removed = std::move(still_removed);
  *added = std::move(still_added);
  return moved;
}

}  // namespace kestav::cli

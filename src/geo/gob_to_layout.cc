/*
 * Converts a gob to a text layout. The object records of the first directory entry are read, their
 * mean position becomes the reference point, and each object's east and north offsets in metres
 * from it are set. The reference line and one line per object are then written. Each sum,
 * difference and product is taken in long double and rounded back to double.
 */
#include "geo/gob_to_layout.h"

#include "container/gsl_format.h"
#include "geo/coordinates.h"
#include "geo/degrees_text.h"
#include "geo/object_record.h"
#include "platform/byte_stream.h"
#include "platform/text_file.h"

namespace kestav {

using geo::LayoutObject;
using geo::ReferencePoint;
using Ext = long double;

// The table is cleared before the open, so a file that fails to open leaves the table empty.
Status ReadGobObjects(const std::string& gob_file, std::vector<LayoutObject>* objects) {
  objects->clear();
  io::FileReader file;
  Status s = file.Open(gob_file);
  if (!s.ok()) return s;
  return ReadGobObjects(file, objects);
}

Status ReadGobObjects(io::FileReader& file, std::vector<LayoutObject>* objects) {
  objects->clear();
  // Header and first entry, not examined; a file shorter than both reads as
  // zeros past its end, so it holds no data.
  uint8_t raw[gsl::kHeaderSize + gsl::kEntrySize];
  // Only the header and the first entry are read: a gob's objects come from its first entry alone.
  Status s = file.ReadAt(0, raw, sizeof raw);
  if (!s.ok()) return s;
  gsl::GslDirEntry entry = gsl::GslDirEntry::Decode(raw + gsl::kHeaderSize);
  uint64_t end = uint64_t{entry.dataOffset} + entry.dataSize;

  geo::RecordCursor in(file, entry.dataOffset);
  // The 500-object limit is tested before the data end, so a 501st record is never read.
  while (objects->size() < geo::kMaxLayoutObjects && in.position() < end) {
    LayoutObject object;
    // Any outcome but kObject ends the reading, and the cursor's status then tells whether it was
    // a failure.
    if (geo::ReadGobObjectRecord(in, &object) != geo::RecordRead::kObject) break;
    objects->push_back(std::move(object));
  }
  return in.status();
}

ReferencePoint MeanPosition(const std::vector<LayoutObject>& objects) {
  double lat_sum = 0, lon_sum = 0;
  for (const LayoutObject& object : objects) {
    // The running sum stays a double; each step adds in long double and rounds once.
    lat_sum = Ext{object.latitude} + Ext{lat_sum};
    lon_sum = Ext{object.longitude} + Ext{lon_sum};
  }
  // Zero for an empty table, which Gob2Lay rules out before calling this.
  Ext count = static_cast<double>(objects.size());
  ReferencePoint mean;
  mean.latitude = Ext{lat_sum} / count;
  mean.longitude = Ext{lon_sum} / count;
  return mean;
}

void SetOffsets(const ReferencePoint& reference, std::vector<LayoutObject>* objects) {
  double m_lat = geo::MetersPerDegreeLat();
  // One longitude scale is taken at the reference latitude and used for every object, whatever
  // that object's latitude.
  double m_lon = geo::MetersPerDegreeLon(reference.latitude);
  for (LayoutObject& object : *objects) {
    double d_lon = Ext{object.longitude} - Ext{reference.longitude};
    object.east = Ext{d_lon} * Ext{m_lon};
    double d_lat = Ext{object.latitude} - Ext{reference.latitude};
    object.north = Ext{d_lat} * Ext{m_lat};
  }
}

Status Gob2Lay(const std::string& gob_file, const std::string& layout_file) {
  std::vector<LayoutObject> objects;
  Status s = ReadGobObjects(gob_file, &objects);
  if (!s.ok()) return s;
  // The emptiness test must come before MeanPosition, which divides by the count.
  if (objects.empty()) return Status(Fault::kNoObjects, gob_file);
  const ReferencePoint reference = MeanPosition(objects);
  SetOffsets(reference, &objects);
  // The gob's reader lives only inside ReadGobObjects, so it is gone before the layout file is
  // created here.
  return WriteLayoutFile(layout_file, reference, objects);
}

Status WriteLayoutFile(const std::string& layout_file, const ReferencePoint& reference,
                       const std::vector<LayoutObject>& objects) {
  io::TextWriter out;
  Status s = out.Create(layout_file);
  if (!s.ok()) return s;
  WriteLayout(out, reference, objects);
  return out.Close();
}

Status WriteLayout(io::TextWriter& out, const ReferencePoint& reference,
                   const std::vector<LayoutObject>& objects) {
  const double lat = reference.latitude, lon = reference.longitude;
  // The reference is written as a hemisphere letter, whole degrees and minutes to four decimals;
  // offsets and headings get one decimal.
  out.Printf("V1.0,%c%d %0.4f,%c%d %0.4f\n", geo::HemisphereNS(lat), geo::WholeDegrees(lat),
             geo::DecimalMinutes(lat), geo::HemisphereEW(lon), geo::WholeDegrees(lon),
             geo::DecimalMinutes(lon));
  for (const LayoutObject& object : objects) {
    out.Printf("%s,%0.1f,%0.1f,%0.1f\n", object.name.c_str(), object.east, object.north,
               object.heading);
  }
  return out.status();
}

}  // namespace kestav

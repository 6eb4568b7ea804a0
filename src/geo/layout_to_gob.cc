#include "geo/layout_to_gob.h"

#include <vector>

#include "container/gsl_format.h"
#include "geo/gob_name.h"
#include "geo/layout_file.h"
#include "geo/object_record.h"
#include "platform/byte_stream.h"

namespace kestav {

namespace {

using geo::LayoutObject;
using geo::ReferencePoint;

// Header, the one directory entry, eight zero bytes, then the records.
Status WriteGob(const std::string& gob_file, const std::string& name,
                const std::vector<LayoutObject>& objects) {
  std::vector<uint8_t> block;
  for (const LayoutObject& object : objects) geo::WriteGobObjectRecord(&block, object);
  auto size = static_cast<uint32_t>(block.size());

  uint8_t head[gsl::kGobDataOffset] = {};
  gsl::GslHeader::ForNewGob(gsl::kGobDataOffset + size).Encode(head);
  gsl::GslDirEntry entry;
  entry.dataOffset = gsl::kGobDataOffset;
  entry.dataSize = size;
  entry.dataLength = size;
  entry.SetName(name);
  entry.Encode(head + gsl::kHeaderSize);

  io::FileWriter out;
  Status s = out.Create(gob_file, io::FileWriter::Mode::kReplace);
  if (!s.ok()) return s;
  out.Write(head, sizeof head);
  out.Write(block);
  return out.Close();
}

}  // namespace

Status WriteObjectsGob(const std::string& gob_file, const std::string& name,
                       const std::vector<geo::LayoutObject>& objects) {
  return WriteGob(gob_file, name, objects);
}

Status Lay2Gob(const std::string& layout_file, const std::string& gob_file) {
  ReferencePoint reference;
  std::vector<LayoutObject> objects;
  Status s = geo::ReadLayoutFile(layout_file, &reference, &objects);
  if (!s.ok()) return s;
  return WriteGob(gob_file, GobNameForLayout(reference, objects), objects);
}

std::string GobNameForLayout(const ReferencePoint& reference,
                             const std::vector<LayoutObject>& objects) {
  const ReferencePoint named =
      objects.empty() ? reference : ReferencePoint{objects[0].latitude, objects[0].longitude};
  return geo::GobNameForPosition(named.latitude, named.longitude);
}

Status Lays2Gob(const std::string& layout_a, const std::string& layout_b,
                const std::string& gob_file) {
  ReferencePoint reference_a, reference_b;
  std::vector<LayoutObject> objects;
  Status s = geo::ReadLayoutFile(layout_a, &reference_a, &objects);
  if (!s.ok()) return s;
  s = geo::ReadLayoutFile(layout_b, &reference_b, &objects);
  if (!s.ok()) return s;
  return WriteGob(gob_file, geo::GobNameForPosition(reference_a.latitude, reference_a.longitude),
                  objects);
}

}  // namespace kestav

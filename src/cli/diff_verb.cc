// The diff verb: the gobs two libraries do not share, and for a gob both
// hold with different bytes, the objects one has and the other lacks.
#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>

#include "cli/object_moves.h"
#include "cli/object_text.h"
#include "cli/standard_output.h"
#include "cli/verbs.h"
#include "container/gsl_format.h"
#include "geo/degrees_text.h"
#include "geo/gob_objects.h"
#include "platform/byte_stream.h"
#include "platform/display_text.h"

namespace kestav::cli {

namespace {

using geo::GobObjectRecord;

// Blocks are compared in chunks of this size, so a large gob is never held whole in memory.
constexpr size_t kCompareBlock = 64 * 1024;

// One gob that both libraries hold with different bytes: its object counts and the records that
// only one side holds.
struct DifferentGob {
  std::string name;
  size_t objects_a = 0, objects_b = 0;
  std::vector<GobObjectRecord> removed, added;  // in A only, in B only
  std::vector<MovedObject> moved;               // within the tolerance
};

struct LibraryDiff {
  std::vector<std::string> only_a, only_b;
  std::vector<DifferentGob> different;
  size_t same = 0;
  double tolerance = -1;  // metres within which an object counts as moved; -1: none
};

// The file stays open after the directory is read, since the gob blocks are read from it later.
struct OpenedLibrary {
  io::FileReader file;
  gsl::Directory dir;
  Status Open(const std::string& path) {
    Status s = file.Open(path);
    // The directory is read only when the open succeeded.
    return s.ok() ? gsl::ReadDirectory(file, &dir) : s;
  }
  // Entries by name in byte order; a repeated name keeps directory order.
  std::map<std::string, std::vector<const gsl::GslDirEntry*>> ByName() const {
    std::map<std::string, std::vector<const gsl::GslDirEntry*>> names;
    // std::map orders the names by bytes, and entries of a repeated name stay in directory order.
    for (const gsl::GslDirEntry& e : dir.entries) names[std::string(e.Name())].push_back(&e);
    return names;
  }
};

// Every stored field of an object: two objects are the same when all agree.
auto Key(const GobObjectRecord& r) {
  return std::make_tuple(r.name, r.latitude.whole, r.latitude.fraction, r.longitude.whole,
                         r.longitude.fraction, r.heading);
}
using ObjectKey = decltype(Key(GobObjectRecord{}));

// The records of `from` that `other` does not hold as often, in order.
std::vector<GobObjectRecord> Missing(const std::vector<GobObjectRecord>& from,
                                     const std::vector<GobObjectRecord>& other) {
  std::map<ObjectKey, size_t> held;
  for (const GobObjectRecord& r : other) ++held[Key(r)];
  std::vector<GobObjectRecord> missing;
  for (const GobObjectRecord& r : from) {
    // A key that other never held is inserted here with a count of zero, so the record counts as
    // missing.
    size_t& n = held[Key(r)];
    // This is a multiset difference: if from holds X twice and other holds it once, one X is
    // missing.
    if (n > 0) {
      --n;
    } else {
      missing.push_back(r);
    }
  }
  return missing;
}

Status SameBlock(OpenedLibrary& a, const gsl::GslDirEntry& ea, OpenedLibrary& b,
                 const gsl::GslDirEntry& eb, bool* same) {
  *same = ea.dataSize == eb.dataSize && ea.dataLength == eb.dataLength;
  std::vector<uint8_t> block_a(kCompareBlock), block_b(kCompareBlock);
  for (uint64_t at = 0; *same && at < ea.dataSize; at += kCompareBlock) {
    // The last chunk is shorter; a dataSize of 150000 is read as 65536, 65536 and 18928 bytes.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kCompareBlock, ea.dataSize - at));
    Status s = a.file.ReadAt(ea.dataOffset + at, block_a.data(), n);
    if (s.ok()) s = b.file.ReadAt(eb.dataOffset + at, block_b.data(), n);
    if (!s.ok()) return s;
    *same = std::equal(block_a.begin(), block_a.begin() + static_cast<ptrdiff_t>(n),
                       block_b.begin());
  }
  return Status::Ok();
}

Status CompareGob(OpenedLibrary& a, const gsl::GslDirEntry& ea, OpenedLibrary& b,
                  const gsl::GslDirEntry& eb, LibraryDiff* diff) {
  bool same = false;
  Status s = SameBlock(a, ea, b, eb, &same);
  // Identical gobs add to the same count; a read error is returned as it is.
  if (!s.ok() || same) {
    diff->same += same;
    return s;
  }
  std::vector<GobObjectRecord> in_a, in_b;
  s = geo::ReadEntryRecords(a.file, ea, &in_a);
  if (s.ok()) s = geo::ReadEntryRecords(b.file, eb, &in_b);
  DifferentGob& gob = diff->different.emplace_back();
  gob.name = ea.Name();
  gob.objects_a = in_a.size();
  gob.objects_b = in_b.size();
  // Each side's extra records are computed against the other side, so they are counted with
  // repeats.
  gob.removed = Missing(in_a, in_b);
  gob.added = Missing(in_b, in_a);
  // Moved objects are sought only when a tolerance is given, among the removed and added records
  // of this gob.
  if (diff->tolerance >= 0) gob.moved = PairMovedObjects(&gob.removed, &gob.added, diff->tolerance);
  return s;
}

using EntriesByName = std::map<std::string, std::vector<const gsl::GslDirEntry*>>;

// The entries of `name` in `other`, and how many of them pair with `count`.
const std::vector<const gsl::GslDirEntry*>* Paired(const EntriesByName& other,
                                                   const std::string& name, size_t count,
                                                   size_t* shared) {
  const auto found = other.find(name);
  *shared = found == other.end() ? 0 : std::min(count, found->second.size());
  return found == other.end() ? nullptr : &found->second;
}

// Walks both directories in name order; the k-th entry of a name in A is
// compared with the k-th of that name in B.
Status Compare(OpenedLibrary& a, OpenedLibrary& b, LibraryDiff* diff) {
  const EntriesByName names_a = a.ByName(), names_b = b.ByName();
  size_t shared = 0;
  for (const auto& [name, entries] : names_a) {
    const auto* in_b = Paired(names_b, name, entries.size(), &shared);
    for (size_t k = 0; k < shared; ++k) {
      // The k-th entry of a name in A is compared with the k-th entry of that name in B.
      Status s = CompareGob(a, *entries[k], b, *(*in_b)[k], diff);
      if (!s.ok()) return s;
    }
    // Each surplus entry is listed once, so a repeated name can appear more than once.
    diff->only_a.insert(diff->only_a.end(), entries.size() - shared, name);
  }
  for (const auto& [name, entries] : names_b) {
    // This second pass is for the counts alone; the shared pairs were already compared in the
    // first loop.
    Paired(names_a, name, entries.size(), &shared);
    diff->only_b.insert(diff->only_b.end(), entries.size() - shared, name);
  }
  return Status::Ok();
}

// Metres as given, without trailing zeros: "0.5", "2".
std::string FormatMetres(double metres) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", metres);
  return text;
}

std::string Gobs(size_t n) { return std::to_string(n) + (n == 1 ? " gob" : " gobs"); }
std::string Objects(size_t n) { return std::to_string(n) + (n == 1 ? " object" : " objects"); }

std::vector<std::string> ObjectRow(const char* what, const GobObjectRecord& r) {
  const geo::LayoutObject o = geo::ObjectOfRecord(r);
  return {std::string("  ") + what, TerminalText(r.name), geo::LatitudeText(o.latitude),
          geo::LongitudeText(o.longitude), geo::HeadingText(o.heading)};
}

void AddObjectRows(const char* what, const std::vector<GobObjectRecord>& records,
                   std::vector<std::vector<std::string>>* rows) {
  for (const GobObjectRecord& r : records) rows->push_back(ObjectRow(what, r));
}

// Where each object is now, how far it moved and, when it turned, from what.
void AddMovedRows(const std::vector<MovedObject>& moved,
                  std::vector<std::vector<std::string>>* rows) {
  for (const MovedObject& m : moved) {
    char metres[64];
    // The distance is shown to two decimals, for example "by 0.37 m".
    std::snprintf(metres, sizeof metres, "by %.2f m", m.metres);
    std::string how = metres;
    // The old heading is added only when the heading changed.
    if (m.from.heading != m.to.heading) {
      how += ", heading was " + geo::HeadingText(geo::ObjectOfRecord(m.from).heading);
    }
    rows->push_back(ObjectRow("moved", m.to));
    rows->back().push_back(how);
  }
}

void PrintText(const std::string& a, const std::string& b, const LibraryDiff& diff) {
  const std::string shown_a = Shortened(a), shown_b = Shortened(b);
  for (const std::string& name : diff.only_a) {
    Print("only in " + shown_a + ": " + TerminalText(name) + "\n");
  }
  for (const std::string& name : diff.only_b) {
    Print("only in " + shown_b + ": " + TerminalText(name) + "\n");
  }
  for (const DifferentGob& gob : diff.different) {
    // Without a tolerance, the moved figure is left out.
    const std::string moved =
        diff.tolerance < 0 ? ""
                           : "; " + std::to_string(gob.moved.size()) + " moved by " +
                                 FormatMetres(diff.tolerance) + " m or less";
    Print("differs: " + TerminalText(gob.name) + ", " + Objects(gob.objects_a) + " in " + shown_a +
          ", " + std::to_string(gob.objects_b) + " in " + shown_b + moved + "\n");
    std::vector<std::vector<std::string>> rows;
    AddObjectRows("removed", gob.removed, &rows);
    AddObjectRows("added", gob.added, &rows);
    AddMovedRows(gob.moved, &rows);
    // No rows means the object records match, so the difference lies in other bytes of the gob.
    if (rows.empty()) Print("  the same objects; other bytes of the gob differ\n");
    PrintTable(rows, {false, false, true, true, true, false});
  }
  // The summary line comes last, after the listing of every gob.
  Print(shown_a + " and " + shown_b + ": " + Gobs(diff.only_a.size()) + " only in " + shown_a +
        ", " + std::to_string(diff.only_b.size()) + " only in " + shown_b + ", " +
        std::to_string(diff.different.size()) + " differ, " + std::to_string(diff.same) +
        " the same\n");
}

nlohmann::ordered_json ObjectJson(const GobObjectRecord& r) {
  const geo::LayoutObject o = geo::ObjectOfRecord(r);
  return {{"name", r.name}, {"latitude", o.latitude}, {"longitude", o.longitude},
          {"heading", o.heading}};
}

nlohmann::ordered_json ObjectsJson(const std::vector<GobObjectRecord>& records) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const GobObjectRecord& r : records) list.push_back(ObjectJson(r));
  return list;
}

// Each moved object where it is now, with where it was and how far it moved.
nlohmann::ordered_json MovedJson(const std::vector<MovedObject>& moved) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const MovedObject& m : moved) {
    nlohmann::ordered_json object = ObjectJson(m.to);
    nlohmann::ordered_json from = ObjectJson(m.from);
    from.erase("name");
    object["from"] = from;
    object["metres"] = m.metres;
    list.push_back(object);
  }
  return list;
}

void PrintJson(const std::string& a, const std::string& b, const LibraryDiff& diff) {
  nlohmann::ordered_json different = nlohmann::ordered_json::array();
  for (const DifferentGob& gob : diff.different) {
    different.push_back({{"name", gob.name},
                         {"objectsInA", gob.objects_a},
                         {"objectsInB", gob.objects_b},
                         {"removed", ObjectsJson(gob.removed)},
                         {"added", ObjectsJson(gob.added)}});
    // The "moved" key appears only when a tolerance is given, as in the text output.
    if (diff.tolerance >= 0) different.back()["moved"] = MovedJson(gob.moved);
  }
  nlohmann::ordered_json doc = {{"a", a},          {"b", b},
                                {"onlyInA", diff.only_a}, {"onlyInB", diff.only_b},
                                {"differ", different}, {"same", diff.same}};
  // Names that are not UTF-8 come out with U+FFFD rather than failing.
  Print(doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

int Diff(const Session& session, const std::string& a, const std::string& b, bool json,
         double tolerance) {
  OpenedLibrary library_a, library_b;
  LibraryDiff diff;
  // The tolerance from --tolerance decides whether objects are paired as moved; -1 turns this off.
  diff.tolerance = tolerance;
  Status s = library_a.Open(a);
  if (s.ok()) s = library_b.Open(b);
  if (s.ok()) s = Compare(library_a, library_b, &diff);
  // Any failure of opening or comparing is reported before anything is printed.
  if (!s.ok()) return session.Fail(s);
  if (json) {
    PrintJson(a, b, diff);
  } else {
    PrintText(a, b, diff);
  }
  return kExitOk;
}

}  // namespace

void AddDiffVerb(Verbs& verbs) {
  Verb& v = verbs.Add("diff", "Show the gobs and objects that two libraries do not share",
                      "gsltool diff velk.gsl mygobs.gsl    (or: gsltool diff --json a.gsl b.gsl)");
  const auto& a = v.Arg("A", "library or gob file");
  const auto& b = v.Arg("B", "library or gob file to compare with A");
  const auto& json = v.Flag("--json", "print JSON for scripts instead of text");
  // The value of --tolerance is given in metres.
  const auto& tolerance = v.NumberOption(
      "--tolerance", "METRES",
      "an object of the same name no further than this from where it was counts as moved, not "
      "as removed and added");
  v.Runs([&](Session& s) { return Diff(s, a, b, json, tolerance); });
}

}  // namespace kestav::cli

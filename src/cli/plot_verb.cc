// The plot verb: the objects of one gob, of several or of a whole library as
// a map in an SVG file.
#include <algorithm>
#include <set>
#include <span>

#include "cli/arguments.h"
#include "cli/verbs.h"
#include "container/empty_gob.h"
#include "container/gsl_format.h"
#include "geo/gob_area.h"
#include "geo/gob_objects.h"
#include "map/gob_map.h"
#include "platform/byte_stream.h"

namespace kestav::cli {

namespace {

using map::DrawGobMap;
using map::MapGob;
using map::MapOptions;

// Count(3, "gob") gives "3 gobs" and Count(1, "object") gives "1 object"; zero takes the plural,
// as in "0 objects".
std::string Count(size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Keeps only what follows the last '/': "maps/velk.gsl" gives "velk.gsl", and a path with no slash
// comes back whole.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every entry, or the first entry of each name given, in the order given.
Status ChooseEntries(const std::string& file, const gsl::Directory& dir,
                     const std::vector<std::string>& names,
                     std::vector<const gsl::GslDirEntry*>* chosen) {
  if (names.empty()) {
    for (const gsl::GslDirEntry& entry : dir.entries) chosen->push_back(&entry);
    return Status::Ok();
  }
  // A name repeated on the command line is drawn once: for "a.gob b.gob a.gob" the second "a.gob"
  // is skipped, so two entries are chosen.
  std::set<std::string> seen;
  for (const std::string& name : names) {
    if (!seen.insert(name).second) continue;
    const gsl::GslDirEntry* found = nullptr;
    for (const gsl::GslDirEntry& entry : dir.entries) {
      // The first entry that gsl::CompareNames finds equal is taken, so a later entry with the
      // same name is never chosen.
      if (gsl::CompareNames(entry.Name(), name) == 0) {
        found = &entry;
        break;
      }
    }
    // One unknown name fails the whole choice, with that name as the detail, and Plot then draws
    // nothing.
    if (!found) return Status(Fault::kGobNotFound, file, 0, name);
    chosen->push_back(found);
  }
  return Status::Ok();
}

// Whether a block begins with the placeholder of an empty gob, byte for
// byte: its one nameless object at N0 E0 is no object of the scenery.
Status StartsWithPlaceholder(io::FileReader& reader, const gsl::GslDirEntry& entry, bool* found) {
  const std::span<const uint8_t> placeholder = EmptyGobPlaceholder();
  *found = false;
  // A block shorter than the placeholder cannot start with it; that is no failure, only "not
  // found".
  if (entry.dataSize < placeholder.size()) return Status::Ok();
  std::vector<uint8_t> head(placeholder.size());
  Status s = reader.ReadAt(entry.dataOffset, head.data(), head.size());
  *found = s.ok() && std::equal(head.begin(), head.end(), placeholder.begin());
  return s;
}

// Appends one MapGob per chosen entry, in the order ChooseEntries gave; the first failure ends the
// loop, and that status is returned.
Status ReadGobs(const std::string& file, const std::vector<std::string>& names,
                std::vector<MapGob>* gobs) {
  io::FileReader reader;
  gsl::Directory dir;
  std::vector<const gsl::GslDirEntry*> entries;
  Status s = reader.Open(file);
  if (s.ok()) s = gsl::ReadDirectory(reader, &dir);
  if (s.ok()) s = ChooseEntries(file, dir, names, &entries);
  for (size_t i = 0; s.ok() && i < entries.size(); ++i) {
    MapGob& gob = gobs->emplace_back();
    gob.name = std::string(entries[i]->Name());
    s = geo::ReadEntryObjects(reader, *entries[i], &gob.objects);
    bool placeholder = false;
    if (s.ok()) s = StartsWithPlaceholder(reader, *entries[i], &placeholder);
    // When the block begins with the empty-gob placeholder, the first object read is taken to be
    // it and dropped, and the gob records one placeholder instead.
    if (placeholder && !gob.objects.empty()) {
      gob.objects.erase(gob.objects.begin());
      gob.placeholders = 1;
    }
  }
  return s;
}

// Something to draw: an object, or the area of a gob that holds none.
bool Drawable(const std::vector<MapGob>& gobs) {
  geo::GobArea area;
  for (const MapGob& gob : gobs) {
    // A gob with no objects still counts when its name yields an area, so an empty gob can be
    // drawn as its frame; area is only an output here.
    if (!gob.objects.empty() || geo::GobAreaOfName(gob.name, &area)) return true;
  }
  return false;
}

std::string Title(const std::string& file, const std::vector<MapGob>& gobs) {
  size_t objects = 0;
  for (const MapGob& gob : gobs) objects += gob.objects.size();
  // A file velk.gsl with two gobs holding 5 and 0 objects gives "velk.gsl: 2 gobs, 5 objects";
  // placeholders removed by ReadGobs are not counted.
  return BaseName(file) + ": " + Count(gobs.size(), "gob") + ", " + Count(objects, "object");
}

Status WriteWhole(const std::string& path, const std::string& text) {
  io::FileWriter out;
  // Close runs even after a failed create or write; the first failure wins, and a failed close is
  // returned only when everything before it passed.
  Status s = out.Create(path, io::FileWriter::Mode::kReplace);
  if (s.ok()) s = out.Write(text.data(), text.size());
  Status closed = out.Close();
  return s.ok() ? closed : s;
}

int Plot(const Session& session, const std::string& file, const std::vector<std::string>& names,
         const std::string& out, bool force, const MapOptions& options) {
  std::vector<MapGob> gobs;
  // The output is checked, with the input file passed along, before the library is read, so a
  // refused output fails without reading it.
  Status s = CheckOutput(out, force, {file}, OutputKind::kText);
  if (s.ok()) s = ReadGobs(file, names, &gobs);
  if (s.ok() && !Drawable(gobs)) {
    s = Status(Fault::kNothingDone, file, 0, "nothing to plot: no object and no gob area");
  }
  if (!s.ok()) return session.Fail(s);
  // The SVG is built whole in memory; WriteOutput hands WriteWhole the path it chooses, and Finish
  // turns the status into the exit code.
  const std::string svg = DrawGobMap(Title(file, gobs), gobs, options);
  return session.Finish(
      WriteOutput(out, force, [&](const std::string& path) { return WriteWhole(path, svg); }));
}

}  // namespace

// Parsing fills the references returned by Arg, Flag and the like, and they are read only when the
// Runs callback runs; for that reason the lambda captures them by reference.
void AddPlotVerb(Verbs& verbs) {
  Verb& v = verbs.Add("plot", "Draw the objects of gobs as a map (SVG)",
                      "gsltool plot velk.gsl 1e0630.gob 1e0631.gob -o airfield.svg");
  const auto& file = v.Arg("GOB_OR_LIBRARY", "gob file or library");
  const auto& names = v.OptionalNameArgs("NAME", "gobs to draw; all of the file without any");
  const auto& out =
      v.ValueOption("-o,--output", "OUT.svg", "the picture to write (- for standard output)");
  const auto& force = v.ForceFlag();
  const auto& cells = v.Flag("--cells", "frame each gob's whole area as its name gives it, "
                                        "not the objects drawn");
  // --cells becomes the one value given to MapOptions.
  v.Runs([&](Session& s) { return Plot(s, file, names, out, force, MapOptions{cells}); });
}

}  // namespace kestav::cli

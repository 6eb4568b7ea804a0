// Verbs that only look: list and show (check, plot and diff have files of
// their own).
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "cli/object_text.h"
#include "cli/standard_output.h"
#include "cli/verbs.h"
#include "container/gsl_format.h"
#include "geo/degrees_text.h"
#include "geo/gob_objects.h"
#include "geo/layout_object.h"
#include "ops/input_kind.h"
#include "platform/byte_stream.h"
#include "platform/display_text.h"

namespace kestav::cli {

namespace {

using geo::LayoutObject;
using geo::ReadEntryObjects;

// The directory alone is read, so that listing a library of a GiB costs
// what its directory costs; counting the objects reads every gob.
int List(Session& session, const std::string& library, bool json, bool with_objects) {
  io::FileReader file;
  gsl::Directory dir;
  Status s = file.Open(library);
  if (s.ok()) s = gsl::ReadDirectory(file, &dir);
  if (!s.ok()) return session.Fail(s);

  std::vector<size_t> counts;
  std::vector<geo::GobObjectRecord> records;
  // Objects are counted only with --objects, and then counts[i] belongs to dir.entries[i]; a
  // failure in any gob fails the whole listing before anything is printed.
  for (size_t i = 0; with_objects && i < dir.entries.size(); ++i) {
    s = geo::ReadEntryRecords(file, dir.entries[i], &records);
    if (!s.ok()) return session.Fail(s);
    counts.push_back(records.size());
  }

  if (json) {
    nlohmann::ordered_json gobs = nlohmann::ordered_json::array();
    for (size_t i = 0; i < dir.entries.size(); ++i) {
      const gsl::GslDirEntry& e = dir.entries[i];
      // JSON keeps the raw name, while the table passes it through TerminalText; both give index,
      // offset, size and length in directory order.
      gobs.push_back({{"index", i},
                      {"name", std::string(e.Name())},
                      {"offset", e.dataOffset},
                      {"size", e.dataSize},
                      {"length", e.dataLength}});
      if (with_objects) gobs.back()["objects"] = counts[i];
    }
    // fileSize is the value the header records, and length is what the open file measures, so a
    // script can compare the two.
    nlohmann::ordered_json doc = {{"library", library},
                          {"fileSize", dir.header.fileSize},
                          {"length", file.size()},
                          {"gobs", gobs}};
    // Names that are not UTF-8 come out with U+FFFD rather than failing.
    Print(doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
    return kExitOk;
  }
  // The first row is the header. PrintTable gets one flag per possible column, and name is the
  // only column flagged false; the last flag serves the objects column when it is present.
  std::vector<std::vector<std::string>> rows = {{"index", "name", "offset", "size", "length"}};
  if (with_objects) rows[0].push_back("objects");
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    const gsl::GslDirEntry& e = dir.entries[i];
    rows.push_back({std::to_string(i), TerminalText(e.Name()), std::to_string(e.dataOffset),
                    std::to_string(e.dataSize), std::to_string(e.dataLength)});
    if (with_objects) rows.back().push_back(std::to_string(counts[i]));
  }
  PrintTable(rows, {true, false, true, true, true, true});
  return kExitOk;
}

int Show(Session& session, const std::string& file_name, const std::string& gob_name) {
  io::FileReader file;
  gsl::Directory dir;
  Status s = file.Open(file_name);
  if (s.ok()) s = gsl::ReadDirectory(file, &dir);
  if (!s.ok()) return session.Fail(s);

  const gsl::GslDirEntry* entry = nullptr;
  // Without a gob name, CheckGobFile must accept the file before its first entry is used. With a
  // name, the first entry that compares equal is shown.
  if (gob_name.empty()) {
    s = CheckGobFile(file_name, "name the gob to show");
    if (!s.ok()) return session.Fail(s);
    // Indexing entries[0] relies on CheckGobFile having passed for this same file.
    entry = &dir.entries[0];
  } else {
    for (const gsl::GslDirEntry& e : dir.entries) {
      if (gsl::CompareNames(e.Name(), gob_name) == 0) {
        entry = &e;
        break;
      }
    }
    if (!entry) return session.Fail(Status(Fault::kGobNotFound, file_name, 0, gob_name));
  }

  std::vector<LayoutObject> objects;
  s = ReadEntryObjects(file, *entry, &objects);
  if (!s.ok()) return session.Fail(s);
  std::vector<std::vector<std::string>> rows = {{"name", "latitude", "longitude", "heading"}};
  // Each object gives one row, in the order ReadEntryObjects returned them; a gob with no objects
  // prints the header row alone.
  for (const LayoutObject& o : objects) {
    rows.push_back({TerminalText(o.name), geo::LatitudeText(o.latitude), geo::LongitudeText(o.longitude),
                    geo::HeadingText(o.heading)});
  }
  PrintTable(rows, {false, true, true, true});
  return kExitOk;
}

}  // namespace

// The order of registration here is list, check, show, plot, diff.
void AddQueryVerbs(Verbs& verbs) {
  {
    Verb& v = verbs.Add("list", "List the gobs of a library, one a row",
                        "gsltool list velk.gsl    (or: gsltool list --json --objects velk.gsl)");
    const auto& library = v.Arg("LIBRARY", "library or gob file to read");
    const auto& json = v.Flag("--json", "print JSON for scripts instead of a table");
    const auto& objects =
        v.Flag("--objects", "count the objects of each gob too (reads every gob)");
    v.Runs([&](Session& s) { return List(s, library, json, objects); });
  }
  AddCheckVerb(verbs);  // listed between list and show
  {
    Verb& v = verbs.Add("show", "Show the objects of a gob as a table",
                        "gsltool show velk.gsl 1e0630.gob    (or: gsltool show 1e0630.gob)");
    const auto& file = v.Arg("GOB_OR_LIBRARY", "gob file, or library with NAME");
    // false makes NAME optional; NameArg still refuses an empty name that is given explicitly.
    const auto& name = v.NameArg("NAME", "gob to show; needed when the file holds several", false);
    v.Runs([&](Session& s) { return Show(s, file, name); });
  }
  AddPlotVerb(verbs);
  AddDiffVerb(verbs);
}

}  // namespace kestav::cli

// layers: a library's record of layers, as text or JSON, and its bases
// taken from a clean copy.
#include <nlohmann/json.hpp>

#include <algorithm>

#include "cli/object_text.h"
#include "cli/standard_output.h"
#include "cli/verbs.h"
#include "layers/layers_view.h"
#include "layers/reapply.h"
#include "ops/input_kind.h"
#include "ops/library_check.h"
#include "platform/display_text.h"
#include "platform/file_system.h"

namespace kestav::cli {

namespace {

using layers::Block;
using layers::GobView;
using layers::LayersView;
using layers::Origin;
using layers::Version;
using Json = nlohmann::ordered_json;

// As the record file names them (docs/layers.md), or for a table.
std::string OriginText(Origin origin, bool for_table = false) {
  // The default names are the record file's; for_table changes only kOutside, to "another
  // program"; a value outside the enum gives "?".
  switch (origin) {
    case Origin::kBefore: return "before records";
    case Origin::kOriginal: return "original";
    case Origin::kLayer: return "layer";
    case Origin::kOutside: return for_table ? "another program" : "outside";
  }
  return "?";
}

Json BlockJson(const Block& block) {
  // An absent block is JSON null rather than an object of zeros, so a script can tell an absent
  // block from an empty one.
  if (!block.present) return nullptr;
  return {{"size", block.size}, {"length", block.length}, {"sha256", hash::ToHex(block.sha256)}};
}

Json VersionJson(const Version& v) {
  // layer is filled in only for versions a layer put in and is null otherwise; kept is true when
  // the version's store is not empty.
  Json object = {{"origin", OriginText(v.origin)},
                 {"layer", v.origin == Origin::kLayer ? Json(v.layer) : Json(nullptr)},
                 {"block", BlockJson(v.block)},
                 {"kept", !v.store.empty()},
                 {"taken_out", v.taken_out}};
  return object;
}

void PrintJson(const std::string& library, const LayersView& view) {
  Json gobs = Json::array();
  for (const GobView& g : view.gobs) {
    Json versions = Json::array();
    for (const Version& v : g.stack) versions.push_back(VersionJson(v));
    gobs.push_back({{"name", g.name},
                    {"library", BlockJson(g.library)},
                    {"matches", g.matches},
                    {"versions", std::move(versions)}});
  }
  // record is null when the library keeps no record, so that case needs no separate key.
  Json doc = {{"library", library},
              {"record", view.exists ? Json(view.record_dir) : Json(nullptr)},
              {"layers", view.layers},
              {"stale_layers", view.stale_layers},
              {"replaced_layers", view.replaced_layers},
              {"notices", view.notices},
              {"gobs", std::move(gobs)}};
  // Names that are not UTF-8 come out with U+FFFD rather than failing.
  Print(doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

std::string VersionName(const Version& v) {
  return v.origin == Origin::kLayer ? PrintableName(v.layer) : OriginText(v.origin, true);
}

// Three cells for size, length and hash. The hash is cut to its first 12 hex digits, and an absent
// block shows dashes and "absent".
std::vector<std::string> BlockCells(const Block& b) {
  if (!b.present) return {"-", "-", "absent"};
  return {std::to_string(b.size), std::to_string(b.length), hash::ToHex(b.sha256).substr(0, 12)};
}

// One row a version, the top first; a gob that the library holds otherwise
// gets a row for what it holds.
void PrintText(const std::string& library, const LayersView& view) {
  if (!view.exists) {
    Print(Shortened(library) + " keeps no record of layers (merge --layers starts one)\n");
    return;
  }
  if (!view.stale_layers.empty()) {
    std::string line = Shortened(library) + " was replaced; stale layers, no longer in it";
    for (size_t i = 0; i < view.stale_layers.size(); ++i) {
      line += (i ? ", " : ": ") + PrintableName(view.stale_layers[i]);
    }
    Print(line + " (layers --reapply adds them again)\n");
  }
  // With neither layers nor gobs there is no table; the "no layers" line is held back when the
  // stale line above has already been printed.
  if (view.layers.empty() && view.gobs.empty()) {
    if (view.stale_layers.empty()) Print(Shortened(library) + ": no layers in its record\n");
    return;
  }
  std::string head = Shortened(library) + ": " + std::to_string(view.layers.size()) +
                     (view.layers.size() == 1 ? " layer" : " layers");
  for (size_t i = 0; i < view.layers.size(); ++i) head += (i ? ", " : ": ") + PrintableName(view.layers[i]);
  Print(head + "\n");
  if (view.gobs.empty()) return;
  std::vector<std::vector<std::string>> rows = {{"gob", "version", "size", "length", "sha-256", "state"}};
  const std::string shown = fs::BaseName(library);
  for (const GobView& g : view.gobs) {
    std::string name = PrintableName(g.name);
    // When the library no longer holds the top version's bytes, a first row shows what it holds
    // now, and the top row below it is then marked expected.
    if (!g.matches) {
      std::vector<std::string> row = {name, "(" + shown + " now)"};
      for (std::string& cell : BlockCells(g.library)) row.push_back(cell);
      row.push_back("changed by another program");
      rows.push_back(row);
      name.clear();
    }
    // Counts down from the top of the stack; i-- > 0 stops after index 0 without wrapping the
    // unsigned index. Clearing name leaves the gob's name on its first row only.
    for (size_t i = g.stack.size(); i-- > 0;) {
      const Version& v = g.stack[i];
      std::vector<std::string> row = {name, VersionName(v)};
      for (std::string& cell : BlockCells(v.block)) row.push_back(cell);
      // The top row says whether the library holds it, and a version a split took out says so. A
      // lower version with bytes is always compared with the one above it, even if taken out: in a
      // stack of three, index 1 is compared with index 2 and reads the same bytes, kept or not
      // kept. A lower absent version that was not taken out gets no state.
      std::string state = i + 1 == g.stack.size() ? (g.matches ? "in " + shown : "expected") : "";
      if (v.taken_out) state = "taken out by a split";
      if (i + 1 < g.stack.size() && v.block.present) {
        state = v.block == g.stack[i + 1].block ? "the same bytes as above"
                : v.store.empty()              ? "not kept"
                                               : "kept";
      }
      row.push_back(state);
      rows.push_back(row);
      name.clear();
    }
  }
  // The two true flags go with the size and length columns.
  PrintTable(rows, {false, false, true, true, false, false});
}

// Adds the layers of a library that the simulator's update replaced again,
// in their recorded order, with the new library as their base.
int Reapply(Session& session, const std::string& library, bool dry_run) {
  layers::ReapplyReport r;
  const Status s = layers::Reapply(library, dry_run, session.Progress(), &r);
  session.EndProgress();
  for (const std::string& notice : r.notices) session.Notice(library, notice);
  // With no layers listed and no error there is nothing to add again, and only that line is
  // printed.
  if (r.layers.empty() && s.ok()) {
    session.Report(Shortened(library) + " was not replaced: nothing to add again");
    return kExitOk;
  }
  // Layers whose files are gone are not counted: 4 layers with 1 missing report 3.
  const size_t n = r.layers.size() - r.missing.size();
  if (dry_run) {
    session.Report("reapply would add " + std::to_string(n) + " custom librar" +
                   (n == 1 ? "y" : "ies") + " to " + Shortened(library) +
                   " again, in their recorded order; nothing was changed");
    for (const std::string& layer : r.layers) {
      const bool gone = std::count(r.missing.begin(), r.missing.end(), layer) > 0;
      session.Report(std::string(gone ? "  gone     " : "  add      ") + PrintableName(layer));
    }
  }
  // For each layer added, the gob count is replaced plus added plus already in place; a layer that
  // failed whole prints no line here.
  for (const auto& [layer, added] : r.added) {
    if (added.failed_whole) continue;
    const int64_t gobs = int64_t{added.replaced} + added.added + added.Count(GobOutcome::Kind::kInPlace);
    session.Report(PrintableName(layer) + ": " + std::to_string(gobs) + (gobs == 1 ? " gob" : " gobs") +
                   " added again to " + Shortened(library));
  }
  for (const std::string& layer : r.missing) {
    session.WarnAt(library, 0, PrintableName(layer) + ": its file is gone; not added again");
  }
  // The exit code follows the status of Reapply, even after the lines above were printed.
  return session.Finish(s);
}

int Layers(Session& session, const std::string& library, bool json, const std::string& base) {
  // --base seeds the record before it is read, so the view shown already has those bases; notices
  // are passed on even when seeding fails.
  if (!base.empty()) {
    // Looked at before the seeding locks it: a file that is no library gets
    // no lock file beside it.
    const Status looked = CheckLibraryToChange(library);
    if (!looked.ok()) return session.Fail(looked);
    std::vector<std::string> notices;
    const Status seeded = layers::SeedBase(library, base, &notices);
    for (const std::string& notice : notices) session.Notice(library, notice);
    if (!seeded.ok()) return session.Fail(seeded);
  }
  LayersView view;
  Status s = layers::ReadLayers(library, &view);
  if (!s.ok()) return session.Fail(s);
  // In JSON the notices are part of the document; only the table sends them on as separate
  // notices.
  if (json) {
    PrintJson(library, view);
  } else {
    for (const std::string& notice : view.notices) session.Notice(library, notice);
    PrintText(library, view);
  }
  return kExitOk;
}

}  // namespace

void AddLayersVerb(Verbs& verbs) {
  Verb& v = verbs.Add("layers",
                      "Show a library's record of layers: which library put which gob in, and "
                      "what it replaced",
                      "gsltool layers velk.gsl    (or: gsltool layers --json velk.gsl)");
  const auto& library = v.Arg("LIBRARY", "library whose record to show");
  const auto& json = v.Flag("--json", "print JSON for scripts instead of a table");
  const auto& base = v.OptionalValue("--base", "CLEAN.gsl",
                                     "take the record's bases from a clean copy of LIBRARY");
  const auto& reapply = v.Flag("--reapply", "add the custom libraries of a LIBRARY that an update "
                                            "replaced again, in their recorded order");
  const auto& dry_run = v.DryRunFlag();
  // --reapply takes precedence over --json and --base. A dry run runs without taking the lock. A
  // real one first checks that the file is a library and only then takes the lock, for the same
  // reason as in Layers, and fails without running if either step fails.
  v.Runs([&](Session& s) {
    if (reapply) return dry_run ? Reapply(s, library, true)
                                : s.Changing(library, false, [&](const Session::TakeLock& lock) {
                                    Status locked = CheckLibraryToChange(library);
                                    if (locked.ok()) locked = lock();
                                    if (!locked.ok()) return s.Fail(locked);
                                    return Reapply(s, library, false);
                                  });
    return Layers(s, library, json, base);
  });
}

}  // namespace kestav::cli

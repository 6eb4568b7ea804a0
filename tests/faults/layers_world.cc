#include "layers_world.h"

#include <unistd.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "layers/layers_view.h"
#include "layers/recorded_batch.h"
#include "layers/record_json.h"
#include "layers/undo.h"
#include "platform/backup.h"

namespace kestav::testing {

namespace {

namespace stdfs = std::filesystem;

// Above the size from which blocks are moved by the kernel's copy.
constexpr size_t kBigBlock = (1 << 20) + 4321;

Tree World() {
  Tree t;
  t["velk.gsl"] = SceneryLibrary({PatternGob("000100.gob", kBigBlock, 7), PatternGob("1e0630.gob", 300, 1),
                                  PatternGob("1e0631.gob", 90, 2, 60), PatternGob("1e0632.gob", 40, 3),
                                  PatternGob("1e0633.gob", 64, 4)});
  t["a.gsl"] = SceneryLibrary({PatternGob("1e0631.gob", 500, 10), PatternGob("1e0632.gob", 30, 11),
                               PatternGob("200000.gob", 70, 12)});
  t["b.gsl"] = SceneryLibrary({PatternGob("1e0632.gob", 33, 20, 20), PatternGob("1e0633.gob", 48, 21),
                               PatternGob("200000.gob", 80, 22), PatternGob("200001.gob", 10, 23)});
  t["u.gsl"] = SceneryLibrary({PatternGob("1e0633.gob", 1, 30), PatternGob("1e0630.gob", 1, 31)});
  // A mod that carries unchanged stock gobs (the big one among them) beside
  // one it changes and one it adds.
  t["s.gsl"] = SceneryLibrary({PatternGob("000100.gob", kBigBlock, 7), PatternGob("1e0630.gob", 300, 1),
                               PatternGob("1e0631.gob", 77, 50), PatternGob("300000.gob", 12, 51)});
  t["clean.gsl"] = t["velk.gsl"];
  return t;
}

// The folder after `steps` run fault-free on `start` in a folder of its own.
Tree After(const Tree& start, const std::function<void(const std::string&)>& steps) {
  // Named after the process: ctest runs the tests that build these folders
  // side by side, each in a process of its own.
  static int made = 0;
  const stdfs::path dir = stdfs::temp_directory_path() /
                          ("kestav-layers-world-" + std::to_string(getpid()) + "-" + std::to_string(++made));
  stdfs::create_directories(dir / "scratch");
  LayTree(dir.string(), start);
  steps(dir.string());
  Tree after = ReadTree(dir.string());
  stdfs::remove_all(dir);
  return after;
}

std::string At(const std::string& dir, const char* name) { return dir + "/" + name; }

}  // namespace

std::vector<LayersOperation> LayersOperations() {
  const Tree pristine = World();
  const Tree with_a = After(pristine, [](const std::string& d) {
    EXPECT_TRUE(layers::RecordedMerge(At(d, "a.gsl"), At(d, "velk.gsl")).status.ok());
  });
  const Tree with_a_b = After(with_a, [](const std::string& d) {
    EXPECT_TRUE(layers::RecordedMerge(At(d, "b.gsl"), At(d, "velk.gsl")).status.ok());
  });
  Tree a_changed = with_a_b;
  a_changed["a.gsl"] = SceneryLibrary({PatternGob("1e0631.gob", 8, 40), PatternGob("1e0633.gob", 9, 41)});
  Tree merged_before = pristine;  // a.gsl went in before the record was kept
  merged_before["velk.gsl"] = After(pristine, [](const std::string& d) {
    EXPECT_TRUE(Merge(At(d, "a.gsl"), At(d, "velk.gsl")).status.ok());
  }).at("velk.gsl");

  // The pristine library with a record: a.gsl was added and removed.
  const Tree recorded = After(pristine, [](const std::string& d) {
    EXPECT_TRUE(layers::RecordedMerge(At(d, "a.gsl"), At(d, "velk.gsl")).status.ok());
    EXPECT_TRUE(layers::RecordedSplit(At(d, "a.gsl"), At(d, "velk.gsl")).status.ok());
  });
  const Tree with_s = After(recorded, [](const std::string& d) {
    EXPECT_TRUE(layers::RecordedMerge(At(d, "s.gsl"), At(d, "velk.gsl")).status.ok());
  });
  // b.gsl added over a.gsl with a backup: velk.gsl.bak is with_a, with its record.
  const Tree backed_up = After(with_a, [](const std::string& d) {
    fs::BackupScope backup;
    EXPECT_TRUE(layers::RecordedMerge(At(d, "b.gsl"), At(d, "velk.gsl")).status.ok());
  });

  auto merge = [](const char* source) {
    return [source](const std::string& d) {
      return layers::RecordedMerge(At(d, source), At(d, "velk.gsl")).status;
    };
  };
  auto split = [](const char* source) {
    return [source](const std::string& d) {
      return layers::RecordedSplit(At(d, source), At(d, "velk.gsl")).status;
    };
  };
  return {
      // Killed before its first write, the first Add leaves no record, and a
      // Remove then splits as the exported split does: none after it here.
      {"AddFirst", pristine, merge("a.gsl")},
      {"AddOver", with_a, merge("b.gsl"), "b.gsl"},
      {"AddAgain", a_changed, merge("a.gsl"), "a.gsl"},
      {"AddWithStockCopies", recorded, merge("s.gsl"), "s.gsl"},
      {"RemoveWithStockCopies", with_s, split("s.gsl"), "s.gsl"},
      {"RemoveTop", with_a_b, split("b.gsl"), "b.gsl"},
      {"RemoveBeneath", with_a_b, split("a.gsl"), "a.gsl"},
      {"RemoveUnknown", with_a_b, split("s.gsl"), "s.gsl"},
      {"SplitPlain", with_a_b,
       [](const std::string& d) { return layers::PlainSplit(At(d, "u.gsl"), At(d, "velk.gsl")).status; },
       "u.gsl"},
      {"SeedBase", merged_before,
       [](const std::string& d) {
         std::vector<std::string> notices;
         return layers::SeedBase(At(d, "velk.gsl"), At(d, "clean.gsl"), &notices);
       },
       "a.gsl",
       [](const std::string& d) {
         EXPECT_TRUE(layers::RecordedMerge(At(d, "a.gsl"), At(d, "velk.gsl")).status.ok());
       }},
      {"Undo", backed_up,
       [](const std::string& d) {
         layers::UndoReport report;
         return layers::Undo(At(d, "velk.gsl"), false, &report);
       },
       "b.gsl"},
  };
}

std::map<std::string, HeldGob> Unwind(const LayersOperation& op, const std::string& dir) {
  if (op.then) op.then(dir);
  const std::string lib = At(dir, "velk.gsl");
  if (op.mod) {
    const BatchReport r = layers::RecordedSplit(At(dir, op.mod), lib);
    EXPECT_TRUE(r.status.ok()) << op.mod << ": " << r.status.Describe();
  }
  layers::LayersView view;
  Status s = layers::ReadLayers(lib, &view);
  EXPECT_TRUE(s.ok()) << s.Describe();
  for (const layers::GobView& g : view.gobs) {
    EXPECT_TRUE(g.matches) << g.name << ": the record does not match the library";
  }
  // From the top down: each layer then gives back what lies beneath it.
  for (auto layer_at = view.layers.rbegin(); layer_at != view.layers.rend(); ++layer_at) {
    const std::string& layer = *layer_at;
    const BatchReport r = layers::RecordedSplit(At(dir, layer.c_str()), lib);
    EXPECT_TRUE(r.status.ok()) << layer << ": " << r.status.Describe();
    for (const GobNote& note : r.notes) {
      EXPECT_NE(note.kind, GobNote::Kind::kLeft) << note.gob << ": " << note.text;
    }
  }
  s = layers::ReadLayers(lib, &view);
  EXPECT_TRUE(s.ok() && view.layers.empty()) << s.Describe();
  std::vector<std::string> notices;
  s = layers::TidyRecord(lib, &notices);  // a record left pending by the faults is settled
  EXPECT_TRUE(s.ok()) << s.Describe();
  return HeldGobs(ReadBytes(lib));
}

Outcomes RunFaultFree(const LayersOperation& op, const std::string& dir) {
  Outcomes o;
  LayTree(dir, op.start);
  o.old_library = ReadBytes(dir + "/velk.gsl");
  o.without = Unwind(op, dir);
  LayTree(dir, op.start);
  const Status s = op.run(dir);
  EXPECT_TRUE(s.ok()) << s.Describe();
  o.done = ReadTree(dir);
  o.new_library = ReadBytes(dir + "/velk.gsl");
  o.with = Unwind(op, dir);
  return o;
}

std::string CheckCutShort(const LayersOperation& op, const Outcomes& o, const std::string& dir,
                          bool leftovers) {
  const Bytes library = ReadBytes(dir + "/velk.gsl");
  if (library != o.old_library && library != o.new_library) return "the library is neither old nor new";
  const auto unwound = Unwind(op, dir);
  // An operation that leaves the library as it is (seeding) shows only in
  // what unwinding gives back.
  const bool as_history = o.old_library == o.new_library
                              ? unwound == o.with || unwound == o.without
                              : unwound == (library == o.new_library ? o.with : o.without);
  if (!as_history) return "taking the layers out gave back other gobs";
  // What the backup's generation names stays with it.
  std::set<std::string> kept = {"velk.gsl.kestav/record.json"};
  for (const auto& [name, bytes] : ReadTree(dir)) {
    if (name.rfind("velk.gsl.kestav/backup-", 0) != 0) continue;
    kept.insert(name);
    layers::Record generation;
    std::string why;
    if (!layers::DecodeRecord(std::string(bytes.begin(), bytes.end()), &generation, &why)) {
      return name + ": " + why;
    }
    for (const std::string& store : generation.StoreFiles()) kept.insert("velk.gsl.kestav/" + store);
  }
  for (const auto& [name, bytes] : ReadTree(dir)) {
    if (!leftovers && name.rfind("velk.gsl.kestav/", 0) == 0 && !kept.count(name)) {
      return name + " is left in the record's folder";
    }
  }
  return {};
}

}  // namespace kestav::testing

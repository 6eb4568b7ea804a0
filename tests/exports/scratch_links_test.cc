// A link planted at a scratch name, as another program or user could plant
// one in a shared temporary directory, never leads an operation to write
// through it: the file it names keeps its bytes, and the operation does
// exactly what it does without the link.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "scenery_world.h"

namespace kestav::testing {
namespace {

namespace stdfs = std::filesystem;

// `run` gets the world directory and the gob name LayWorld returned; only the Extract_* entries
// use that name, the rest ignore it.
struct Operation {
  const char* name;
  std::function<int(const std::string& dir, const std::string& gob)> run;
};

// Joins with '/' only; dir must not end in one.
std::string At(const std::string& dir, const char* name) { return dir + "/" + name; }

// Built once on first use and shared by every test. Each call writes its outputs inside the world
// directory, so Files sees them and two runs can be compared byte for byte.
const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {"AddGob", [](auto& d, auto&) { return GSL_AddGob(At(d, "g0.gob").c_str(), At(d, "lib.gsl").c_str()); }},
      {"RemGob", [](auto& d, auto&) { return GSL_RemGob("000020.gob", At(d, "lib.gsl").c_str()); }},
      {"Create_Empty_Gob", [](auto& d, auto&) { return GSL_Create_Empty_Gob("000099.gob", At(d, "e.gob").c_str()); }},
      {"Extract_Layout", [](auto& d, auto& g) {
         return GSL_Extract_Layout(g.c_str(), At(d, "lib.gsl").c_str(), At(d, "out.lay").c_str()); }},
      {"Extract_Mission", [](auto& d, auto& g) {
         return GSL_Extract_Mission(g.c_str(), At(d, "lib.gsl").c_str(), At(d, "out.mis").c_str(), "T"); }},
      {"Extract_Mission_Head", [](auto& d, auto& g) {
         return GSL_Extract_Mission_Head(g.c_str(), At(d, "lib.gsl").c_str(), At(d, "out.mis").c_str(), "T", "1"); }},
      {"Insert_Layout", [](auto& d, auto&) { return GSL_Insert_Layout(At(d, "lib.gsl").c_str(), At(d, "a.lay").c_str()); }},
      {"Merge_Gobs", [](auto& d, auto&) {
         return GSL_Merge_Gobs(At(d, "out.gob").c_str(), At(d, "g0.gob").c_str(), At(d, "g1.gob").c_str()); }},
      {"Merge_Layouts", [](auto& d, auto&) {
         return GSL_Merge_Layouts(At(d, "a.lay").c_str(), At(d, "b.lay").c_str(), At(d, "out.lay").c_str()); }},
      {"Merge", [](auto& d, auto&) { return GSL_Merge(At(d, "s0.gsl").c_str(), At(d, "lib.gsl").c_str()); }},
      {"Split", [](auto& d, auto&) { return GSL_Split(At(d, "s0.gsl").c_str(), At(d, "lib.gsl").c_str()); }},
      {"Split_List", [](auto& d, auto&) { return GSL_Split_List(At(d, "list.txt").c_str(), At(d, "lib.gsl").c_str()); }},
      {"Extract_List", [](auto& d, auto&) {
         return GSL_Extract_List(At(d, "list.txt").c_str(), At(d, "lib.gsl").c_str(), At(d, "out.gsl").c_str()); }},
  };
  return operations;
}

// Keyed by file name, so comparing two maps checks both which regular files exist and what each
// holds; only entries that pass is_regular_file are read.
std::map<std::string, Bytes> Files(const std::string& dir) {
  std::map<std::string, Bytes> files;
  for (auto& e : stdfs::directory_iterator(dir)) {
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadBytes(e.path().string());
  }
  return files;
}

class ScratchLinksTest : public TempDirTest {
 protected:
  // Runs the operation in a fresh world with its own scratch directory,
  // after `plant` prepared that directory; returns the result and the files.
  std::pair<int, std::map<std::string, Bytes>> RunInWorld(
      const Operation& op, const std::function<void(const std::string& scratch)>& plant) {
    // Both directories are wiped and remade each run, so no output or planted link from an earlier
    // run is read or compared.
    const std::string world = Path("world"), temp = Path("world-tmp");
    stdfs::remove_all(world);
    stdfs::remove_all(temp);
    stdfs::create_directories(world);
    stdfs::create_directories(temp);
    // TEMP is set before LayWorld, whose own library calls already run, so this run's scratch
    // directory is the one plant gets.
    setenv("TEMP", temp.c_str(), 1);
    std::string gob = LayWorld(world);
    // Planted after LayWorld, so only the operation itself meets the link.
    plant(temp);
    int result = op.run(world, gob);
    return {result, Files(world)};
  }
};

// For each operation, a run with nothing planted gives the expected result and files; every
// planted run must match it exactly.
TEST_F(ScratchLinksTest, LinksAtScratchNamesAreNeverWrittenThrough) {
  const char* kScratchNames[] = {"tkgob0.tmp", "tkgob1.tmp", "tkgob2.tmp", "tkgob0.gsl", "tkgob0.hed"};
  const Bytes victim_bytes = Pattern(300, 77);
  const std::string victim = Path("victim");
  for (const Operation& op : Operations()) {
    auto expected = RunInWorld(op, [](const std::string&) {});
    for (const char* name : kScratchNames) {
      for (bool hard : {false, true}) {
        // Rewritten before each run so damage from one run is not carried into the next; it lies
        // outside the world directory, so Files never reads it.
        WriteBytes(victim, victim_bytes);
        auto got = RunInWorld(op, [&](const std::string& temp) {
          std::string at = temp + "/" + name;
          // link and symlink fail when the name already exists, so whatever setup left at that
          // name is removed first.
          unlink(at.c_str());  // what setting the world up left there
          // A failing ASSERT here returns only from the lambda; the test is marked failed but the
          // operation still runs.
          ASSERT_EQ(hard ? link(victim.c_str(), at.c_str()) : symlink(victim.c_str(), at.c_str()), 0);
        });
        std::string what = std::string(op.name) + " with a " + (hard ? "hard" : "symbolic") +
                           " link at " + name;
        // The victim's bytes are checked first, since a write through either kind of link would
        // change them.
        EXPECT_EQ(ReadBytes(victim), victim_bytes) << what;
        EXPECT_EQ(got.first, expected.first) << what;
        EXPECT_EQ(got.second, expected.second) << what;
      }
    }
  }
}

}  // namespace
}  // namespace kestav::testing

// libkestav.so as other programs see it: the exact names, the dynamic symbol
// table, and calls through the exported functions. And, on the test library,
// the names with '@' that the post-link step gives.
#include <sys/stat.h>

#include <tuple>

#include "exports_test_support.h"
#include "support/test_support.h"

namespace kestav::testing {
namespace {

using Fn2 = int (*)(const char*, const char*);
using Fn3 = int (*)(const char*, const char*, const char*);

using KestavExports = TempDirTest;

// dlsym must give the same address for the exact name and the plain C name, so both reach one
// function.
TEST_F(KestavExports, EveryExactNameResolvesToItsPlainFunction) {
  Library lib(KESTAV_LIBRARY);
  for (const ExportRow& row : kKestavExports) {
    void* exact = lib.Find(row.exact);
    EXPECT_NE(exact, nullptr) << row.exact;
    EXPECT_EQ(exact, lib.Find(row.function)) << row.exact;
  }
}

// nm -D --defined-only must list the plain and exact names of each table row plus
// kestav_last_error, and nothing more.
TEST_F(KestavExports, DynamicSymbolTableHoldsExactlyTheTable) {
  std::set<std::string> expected = ExportedNames(kKestavExports);
  expected.insert(kKestavPlainExports.begin(), kKestavPlainExports.end());
  EXPECT_EQ(DefinedDynamicNames(KESTAV_LIBRARY), expected);
}

// The four entry operations, looked up by their exact names.
struct EntryOperations {
  // lib is declared before the function pointers, and members are initialized in declaration
  // order, so the library is open before they are looked up.
  Library lib{KESTAV_LIBRARY};
  Fn2 create = lib.Get<Fn2>("_GSL_Create_Empty_Gob");
  Fn2 add = lib.Get<Fn2>("_GSL_AddGob");
  Fn3 get = lib.Get<Fn3>("_GSL_GetGob");
  Fn2 rem = lib.Get<Fn2>("_GSL_RemGob");
  // Found is false if any of the four lookups gave null.
  bool Found() const { return create && add && get && rem; }
  std::tuple<Fn2, Fn2, Fn3, Fn2> Functions() const { return {create, add, get, rem}; }
};

// create writes a 114-byte gob named 1e0630.gob, and add puts it into a library that already holds
// 1e0500.gob. get copies it back byte for byte, while an absent name gives 0. The first rem gives
// 1 and the second 0, and the entry count at offset 12 is back to 1.
TEST_F(KestavExports, OperationsRunThroughTheirExactNames) {
  EntryOperations ops;
  ASSERT_TRUE(ops.Found());
  const auto [create, add, get, rem] = ops.Functions();

  const std::string gob = Path("a.gob"), library = Path("lib.gsl"), out = Path("out.gob");
  WriteBytes(library, RawContainer({{56, 8, 8, "1e0500.gob"}}, Pattern(8, 1)));

  ASSERT_EQ(create("1e0630.gob", gob.c_str()), 1);
  EXPECT_EQ(ReadBytes(gob).size(), 114u);
  EXPECT_EQ(add(gob.c_str(), library.c_str()), 1);
  EXPECT_EQ(get("1e0630.gob", library.c_str(), out.c_str()), 1);
  EXPECT_EQ(ReadBytes(out), ReadBytes(gob));
  EXPECT_EQ(get("1e0631.gob", library.c_str(), out.c_str()), 0);
  EXPECT_EQ(rem("1e0630.gob", library.c_str()), 1);
  EXPECT_EQ(rem("1e0630.gob", library.c_str()), 0);
  EXPECT_EQ(GetLE32(ReadBytes(library), 12), 1u);  // entryCount
}

TEST_F(KestavExports, NullArgumentGivesZero) {
  EntryOperations ops;
  ASSERT_TRUE(ops.Found());
  const auto [create, add, get, rem] = ops.Functions();

  const std::string gob = Path("a.gob"), library = Path("lib.gsl");
  WriteBytes(library, RawContainer({}, {}));
  ASSERT_EQ(create("1e0630.gob", gob.c_str()), 1);
  const char* g = gob.c_str();
  const char* l = library.c_str();
  const char* n = "1e0630.gob";
  // Each call runs while the array is initialized, in row order; the loop below only checks the
  // results.
  struct Case {
    const char* what;
    int result;
  } cases[] = {
      {"Create_Empty_Gob(NULL, file)", create(nullptr, Path("b.gob").c_str())},
      {"Create_Empty_Gob(name, NULL)", create(n, nullptr)},
      {"AddGob(NULL, library)", add(nullptr, l)},
      {"AddGob(gob, NULL)", add(g, nullptr)},
      {"GetGob(NULL, library, file)", get(nullptr, l, Path("c.gob").c_str())},
      {"GetGob(name, NULL, file)", get(n, nullptr, Path("c.gob").c_str())},
      {"GetGob(name, library, NULL)", get(n, l, nullptr)},
      {"RemGob(NULL, library)", rem(nullptr, l)},
      {"RemGob(name, NULL)", rem(n, nullptr)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, 0) << c.what;
  // The library must still be the empty container, so no call with a null argument changed it.
  EXPECT_EQ(ReadBytes(library), RawContainer({}, {}));
  EXPECT_FALSE(Exists(Path("b.gob")));
}

// c_client exits 0 only when its call with a NULL name fails and its real call returns 1, built
// against the plain names from C.
TEST_F(KestavExports, CProgramLinksThePlainNames) {
  CommandResult run = RunCommand({C_CLIENT, Path("c.gob")});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ReadBytes(Path("c.gob")).size(), 114u);
}

using DecoratedExports = TempDirTest;

TEST_F(DecoratedExports, ExactNamesResolveToTheirFunctions) { ExpectProbeNamesWork(PROBE_LIBRARY); }

// nm without options lists the static table. It must hold each exact name, and where a row's
// link-time name differs, that name must be gone.
TEST_F(DecoratedExports, SymbolTablesShowTheExactNames) {
  EXPECT_EQ(DefinedDynamicNames(PROBE_LIBRARY), ExportedNames(kProbeExports));
  std::set<std::string> static_names = NmNames({}, PROBE_LIBRARY);
  for (const ExportRow& row : kProbeExports) {
    EXPECT_TRUE(static_names.count(row.exact)) << row.exact;
    if (row.linked != row.exact) {
      EXPECT_FALSE(static_names.count(row.linked)) << row.linked;
    }
  }
}

TEST_F(DecoratedExports, ProgramLinkedAgainstTheLibraryRuns) {
  CommandResult run = RunCommand({PROBE_PROGRAM});
  EXPECT_EQ(run.exit_code, 0) << run.output;
}

// The copy must differ after strip, to show strip acted, yet keep its dynamic names and working
// lookups.
TEST_F(DecoratedExports, StrippedCopyKeepsTheNames) {
  const std::string copy = Path("stripped.so");
  WriteBytes(copy, ReadBytes(PROBE_LIBRARY));
  CommandResult strip = RunCommand({STRIP_TOOL, copy});
  ASSERT_EQ(strip.exit_code, 0) << strip.output;
  ASSERT_NE(ReadBytes(copy), ReadBytes(PROBE_LIBRARY));  // strip did something
  EXPECT_EQ(DefinedDynamicNames(copy), ExportedNames(kProbeExports));
  ExpectProbeNamesWork(copy);
}

}  // namespace
}  // namespace kestav::testing

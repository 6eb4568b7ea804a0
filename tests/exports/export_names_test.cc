// The export_names tool on copies of the test library: renaming, a second
// run, and the inputs it must refuse without touching the file.
#include <sys/stat.h>

#include <functional>

#include "exports_test_support.h"
#include "support/test_support.h"

namespace kestav::testing {
namespace {

class ExportNamesTool : public TempDirTest {
 protected:
  // argv is the tool, the library and then the names in order; callers pass them as old and new
  // pairs, as RenameArguments builds them.
  CommandResult Tool(const std::string& library, const std::vector<std::string>& names) {
    std::vector<std::string> argv = {EXPORT_NAMES_TOOL, library};
    argv.insert(argv.end(), names.begin(), names.end());
    return RunCommand(argv);
  }
};

// The copy gets mode 0751 so the test can check the tool keeps its permission bits. After the
// first run every exact name resolves and the dynamic table holds exactly the table's names. A
// second run with the same pairs exits 0 and leaves every byte as it was.
TEST_F(ExportNamesTool, RenamesOnceAndASecondRunChangesNothing) {
  const std::string lib = Path("probe.so");
  WriteBytes(lib, ReadBytes(PROBE_PLACEHOLDERS));
  ASSERT_EQ(::chmod(lib.c_str(), 0751), 0);
  const std::vector<std::string> renames = RenameArguments(kProbeExports);

  CommandResult first = Tool(lib, renames);
  ASSERT_EQ(first.exit_code, 0) << first.output;
  ExpectProbeNamesWork(lib);
  EXPECT_EQ(DefinedDynamicNames(lib), ExportedNames(kProbeExports));
  struct stat st;
  ASSERT_EQ(::stat(lib.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);

  const Bytes renamed = ReadBytes(lib);
  CommandResult second = Tool(lib, renames);
  EXPECT_EQ(second.exit_code, 0) << second.output;
  EXPECT_EQ(ReadBytes(lib), renamed);
}

// Each row is an input the tool must reject with exit 1 and a message containing the given
// fragment. The file must then be byte-for-byte as written.
TEST_F(ExportNamesTool, RefusesWhatItCannotRenameSafelyAndLeavesTheFile) {
  const Bytes placeholders = ReadBytes(PROBE_PLACEHOLDERS);
  const std::vector<std::string> renames = RenameArguments(kProbeExports);
  const std::vector<std::string> absent = {"_GSL_Nothing$qpct1t1", "@GSL_Nothing$qpct1t1"};
  // Copies the good file with one byte changed. In an ELF header, byte 4 holds the class (1 means
  // 32-bit) and byte 5 the byte order (2 means big-endian).
  auto with_byte = [&](size_t at, uint8_t v) {
    Bytes b = placeholders;
    b.at(at) = v;
    return b;
  };
  struct Case {
    const char* what;
    Bytes input;
    std::vector<std::string> names;
    const char* message;
  } cases[] = {
      {"text file", Bytes(100, 'x'), renames, "not an ELF file"},
      {"truncated", Bytes(placeholders.begin(), placeholders.begin() + 200), renames,
       "section header table lies outside the file"},
      {"32-bit", with_byte(4, 1), renames, "not a 64-bit ELF file"},
      {"big-endian", with_byte(5, 2), renames, "not a little-endian ELF file"},
      {"GNU hash table", ReadBytes(PROBE_GNU_HASH), renames, "GNU hash"},
      {"name not there", placeholders, absent, "no symbol '_GSL_Nothing$qpct1t1'"},
      {"second of two names not there", placeholders, {renames[0], renames[1], absent[0], absent[1]},
       "no symbol '_GSL_Nothing$qpct1t1'"},
      {"lengths differ", placeholders, {"_GSL_Split_List$qpct1", "@GSL_Split_List$qpct1t1"},
       "same length"},
      // "GSL_Probe" is stored as the tail of "_GSL_Probe".
      {"change seen by another name", placeholders, {"_GSL_Probe", "_GSL_Prob3"},
       "also change the name 'GSL_Probe'"},
      {"undefined symbol", placeholders, {"__cxa_finalize", "__cxa_finalizX"}, "not defined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string lib = Path("input.so");
    WriteBytes(lib, c.input);
    CommandResult run = Tool(lib, c.names);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    // For the row whose first pair is valid, the unchanged bytes show that every pair is checked
    // before anything is written.
    EXPECT_EQ(ReadBytes(lib), c.input);
  }
}

}  // namespace
}  // namespace kestav::testing

// The folder the window starts on, in the order that lets an installed
// program find its scenery.
#include "ui/start_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os.h"
#include "support/test_support.h"

namespace kestav::testing {
namespace {

using ui::FindStartFolder;
using ui::FolderSource;

// The fixture makes four folders. with-velk holds the library under an upper-case name, and bin
// holds only custom.gsl. "gone" is never created, which is what the remembered-folder-gone case
// relies on.
class StartFolderTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* dir : {"bin", "with-velk", "chosen", "remembered"}) {
      std::filesystem::create_directory(Path(dir));
    }
    WriteBytes(Path("with-velk/VELK.GSL"), RawContainer({}, {}));  // any letter case
    WriteBytes(Path("bin/custom.gsl"), RawContainer({}, {}));
  }
  // A chooser that counts its calls and picks `answer`.
  std::function<std::string()> Chooser(std::string answer) {
    // Captures this so that each call raises the fixture's count; answer is captured by value and
    // outlives the call to Chooser.
    return [this, answer] {
      ++chooser_calls_;
      return answer;
    };
  }
  int chooser_calls_ = 0;
};

TEST_F(StartFolderTest, FirstThatAppliesWins) {
  // Each row gives the four inputs, then the folder expected back, the source that won and how
  // often the chooser ran. In "own directory without it: remembered", bin/ lacks velk.gsl, so the
  // remembered folder wins with a separator appended, and the chooser is never called.
  struct Case {
    const char* what;
    std::string argument, program_dir, remembered, chosen;
    std::string dir;
    FolderSource source;
    int chooser_calls;
  } cases[] = {
      {"argument over all", Path("chosen"), Path("with-velk/"), Path("remembered"), "",
       Path("chosen") + os::kSeparator, FolderSource::kArgument, 0},
      {"own directory holding velk.gsl", "", Path("with-velk/"), Path("remembered"), "",
       Path("with-velk/"), FolderSource::kProgramDirectory, 0},
      {"own directory without it: remembered", "", Path("bin/"), Path("remembered"), "",
       Path("remembered") + os::kSeparator, FolderSource::kRemembered, 0},
      {"remembered folder gone: chooser", "", Path("bin/"), Path("gone"), Path("chosen"),
       Path("chosen") + os::kSeparator, FolderSource::kChooser, 1},
      {"nothing remembered: chooser", "", Path("bin/"), "", Path("chosen/"), Path("chosen/"),
       FolderSource::kChooser, 1},
      {"chooser cancelled", "", Path("bin/"), "", "", "", FolderSource::kNone, 1},
  };
  for (const Case& c : cases) {
    // The count is shared by every row, so it starts again at zero for each case.
    chooser_calls_ = 0;
    ui::StartFolder folder =
        FindStartFolder(c.argument, c.program_dir, c.remembered, Chooser(c.chosen));
    EXPECT_EQ(folder.dir, c.dir) << c.what;
    EXPECT_EQ(folder.source, c.source) << c.what;
    EXPECT_EQ(chooser_calls_, c.chooser_calls) << c.what;
  }
}

TEST_F(StartFolderTest, AFolderNamedVelkGslIsNoLibrary) {
  // A directory with the library's name does not count. With nothing remembered, the search falls
  // through to the chooser.
  std::filesystem::create_directory(Path("bin/velk.gsl"));
  ui::StartFolder folder = FindStartFolder("", Path("bin/"), "", Chooser(Path("chosen")));
  EXPECT_EQ(folder.source, FolderSource::kChooser);
}

}  // namespace
}  // namespace kestav::testing

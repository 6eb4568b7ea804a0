// Writers of one library, each with a scratch directory of its own: the
// scratch lock does not keep them apart, the library's lock must. Every add
// that reported success must be in the library at the end. And a lock file
// stays only beside a library: a refused call leaves its folder as it was.
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kestav.h"
#include "ops/library_check.h"
#include "support/test_support.h"

namespace kestav::testing {
namespace {

namespace stdfs = std::filesystem;

// Each writer adds 16 gobs per round, so with 4 writers a round expects 64 reported names (see the
// count check further down).
constexpr int kAddsPerWriter = 16;
// Rounds of writers racing each other. A start of gsltool under the
// sanitizers costs half a second: there, its writers race in two rounds.
constexpr int kRounds = 25;
#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer each gsltool start is slow, so gsltool writers race in only 2 rounds
// there; the exports still run the full 25.
constexpr int kGsltoolRounds = 2;
#else
constexpr int kGsltoolRounds = kRounds;
#endif

std::string GobName(int writer, int add) {
  // The inner gob name: the writer's low byte as two hex digits, then the add index as four.
  // Writer 3, add 10 gives "03000a.gob". Writer indexes stay below 4, so no name can equal the
  // round's seed gob "ffffff.gob".
  char name[32];
  std::snprintf(name, sizeof name, "%02x%04x.gob", writer & 0xff, add & 0xffff);
  return name;
}

// The names in a library's directory.
std::set<std::string> Names(const std::string& library) {
  // The entry count is the little-endian 32-bit word at offset 12, or 0 if the file is shorter
  // than 16 bytes. Entries are 32 bytes from offset 24, each name at byte 12 of its entry, read up
  // to its first zero byte. Entry 2 spans bytes 88 to 120, with its name at 100. The loop stops at
  // any entry that would run past the end of the bytes read.
  Bytes b = ReadBytes(library);
  std::set<std::string> names;
  const uint32_t count = b.size() >= 16 ? GetLE32(b, 12) : 0;
  for (uint32_t i = 0; i < count && 24 + 32 * (i + 1) <= b.size(); ++i) {
    names.insert(std::string(reinterpret_cast<const char*>(b.data()) + 24 + 32 * i + 12));
  }
  return names;
}

enum class Through { kExports, kGsltool };

struct Writers {
  int count;
  Through through;
  // Only odd-numbered writers use the link; even ones always use the real path.
  bool via_link;  // odd writers name the library through a symbolic link
};

// Lets gtest print a Writers parameter readably in failure messages.
void PrintTo(const Writers& w, std::ostream* out) {
  *out << w.count << (w.through == Through::kExports ? " through the exports" : " through gsltool")
       << (w.via_link ? ", some through a link" : "");
}

class LibraryLockTest : public TempDirTest, public ::testing::WithParamInterface<Writers> {
 protected:
  // Adds this writer's gobs one after another; returns the names whose add
  // reported success.
  std::set<std::string> Write(int writer, const std::string& library) {
    // Runs inside a forked writer child. An add counts only when GSL_AddGob returns 1, or when
    // gsltool exits 0. An exec failure exits 127 and so counts as a failed add.
    std::set<std::string> added;
    for (int k = 0; k < kAddsPerWriter; ++k) {
      // This is the file written in the test body for this writer and add; its inner name is
      // GobName(writer, k).
      const std::string gob = Path("w" + std::to_string(writer) + "-" + std::to_string(k) + ".gob");
      bool ok = false;
      if (GetParam().through == Through::kExports) {
        ok = GSL_AddGob(gob.c_str(), library.c_str()) == 1;
      } else {
        pid_t pid = fork();
        if (pid == 0) {
          execl(GSLTOOL, "gsltool", "-q", "add", gob.c_str(), library.c_str(), (char*)nullptr);
          _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      // Records the name inside the gob, not the file path, because that name is what the
      // library's directory holds.
      if (ok) added.insert(GobName(writer, k));
    }
    return added;
  }
};

TEST_P(LibraryLockTest, NoAddThatSucceededIsLost) {
  const Writers w = GetParam();
  const std::string library = Path("lib.gsl");
  // The link is made before lib.gsl exists and dangles until the first round writes the library.
  // Writers naming it and writers naming the real path must still exclude each other.
  stdfs::create_directory(Path("elsewhere"));
  stdfs::create_symlink(library, Path("elsewhere/link.gsl"));
  for (int i = 0; i < w.count; ++i) {
    // One TEMP folder per writer, so their scratch locks never coincide and only the library's own
    // lock can serialize them.
    stdfs::create_directory(Path("tmp" + std::to_string(i)));
    for (int k = 0; k < kAddsPerWriter; ++k) {
      WriteBytes(Path("w" + std::to_string(i) + "-" + std::to_string(k) + ".gob"),
                 RawGob(GobName(i, k), Pattern(40 + k, static_cast<uint8_t>(i))));
    }
  }
  const int rounds = w.through == Through::kGsltool ? kGsltoolRounds : kRounds;
  for (int round = 0; round < rounds; ++round) {
    // Each round restarts from a library holding one gob, so losses from earlier rounds cannot
    // hide.
    WriteBytes(library, RawGob("ffffff.gob", Pattern(50, 7)));
    std::vector<pid_t> pids;
    for (int i = 0; i < w.count; ++i) {
      pid_t pid = fork();
      if (pid == 0) {
        // Each writer has its own TEMP, so their scratch locks differ.
        setenv("TEMP", Path("tmp" + std::to_string(i)).c_str(), 1);
        // The link path is used only when via_link is set and i is odd.
        const std::string name = w.via_link && i % 2 ? Path("elsewhere/link.gsl") : library;
        std::set<std::string> added = Write(i, name);
        FILE* out = fopen(Path("added" + std::to_string(i)).c_str(), "w");
        for (const std::string& n : added) fprintf(out, "%s\n", n.c_str());
        fclose(out);
        // _exit skips atexit handlers and static destructors, so the child leaves the parent's
        // test state alone.
        _exit(0);
      }
      pids.push_back(pid);
    }
    std::set<std::string> reported;
    for (int i = 0; i < w.count; ++i) {
      int status = 0;
      waitpid(pids[i], &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      std::string text = ReadText(Path("added" + std::to_string(i)));
      // Every line was written with a trailing newline, so the last find lands on the final '\n'
      // and at reaches text.size(). An empty file adds nothing.
      for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        reported.insert(text.substr(at, text.find('\n', at) - at));
      }
    }
    std::set<std::string> held = Names(library);
    for (const std::string& name : reported) {
      // A name that reported success but is missing from the directory means a concurrent write
      // overwrote another's add.
      ASSERT_TRUE(held.count(name)) << "round " << round << ": " << name << " reported added, lost";
    }
    // Beyond nothing being lost, every add must have succeeded: count × 16 names per round.
    EXPECT_EQ(reported.size(), static_cast<size_t>(w.count * kAddsPerWriter)) << "round " << round;
    // Writing through the link must update its target, not replace the link with a regular file.
    ASSERT_TRUE(stdfs::is_symlink(Path("elsewhere/link.gsl")));
    LibraryCheck check;
    ASSERT_TRUE(CheckLibrary(library, &check).ok());
    // The library must also be structurally sound after the race; the first finding explains why
    // it is not.
    ASSERT_TRUE(check.sound()) << check.findings[0].Describe();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, LibraryLockTest,
    ::testing::Values(Writers{2, Through::kExports, false}, Writers{4, Through::kExports, false},
                      Writers{4, Through::kExports, true}, Writers{2, Through::kGsltool, false},
                      Writers{4, Through::kGsltool, true}),
    [](const ::testing::TestParamInfo<Writers>& info) {
      // Builds test names from the parameter, for example "4GsltoolSomeThroughALink".
      return std::to_string(info.param.count) +
             (info.param.through == Through::kExports ? "Exports" : "Gsltool") +
             (info.param.via_link ? "SomeThroughALink" : "");
    });

// Every file of a folder, the scratch directory left out, lock files
// included, with its bytes.
std::map<std::string, Bytes> Folder(const std::string& dir, const std::string& scratch) {
  // Keys are paths relative to dir. Dot-files such as lock files are listed like any others. The
  // scratch directory's subtree is skipped, since refused calls may use it.
  std::map<std::string, Bytes> files;
  for (auto it = stdfs::recursive_directory_iterator(dir); it != stdfs::end(it); ++it) {
    if (it->path() == stdfs::path(scratch)) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) {
      files[stdfs::relative(it->path(), dir).string()] = ReadBytes(it->path().string());
    }
  }
  return files;
}

struct RefusedCall {
  const char* what;
  // Receives the test folder and returns the export's result, which is compared with result below.
  int (*call)(const std::string& dir);
  int result;
};

void PrintTo(const RefusedCall& c, std::ostream* out) { *out << c.what; }

std::string In(const std::string& dir, const char* name) { return dir + "/" + name; }

// A call refused, or failed on a library that is not there or is none,
// leaves its folder as it was: no lock file beside anything but a library.
class RefusedCallTest : public TempDirTest, public ::testing::WithParamInterface<RefusedCall> {};

TEST_P(RefusedCallTest, LeavesTheFolderAsItWas) {
  // Fixtures cover the cases: a real library, a gob, a layout, a gob list and a text file naming
  // no gob.
  WriteBytes(Path("lib.gsl"), NamedLibrary({"000010.gob", "000020.gob"}));
  WriteBytes(Path("a.gob"), RawGob("000030.gob", Pattern(40, 3)));
  WriteText(Path("a.lay"), "V1.0,N35 30.0000,E139 15.0000\nmast,10.0,20.0,-45.0\n");
  WriteText(Path("list.txt"), "000010.gob\n");
  WriteText(Path("none.txt"), "hello\n");
  // The snapshot before the call must match exactly afterward: no new lock file, and no existing
  // file changed.
  const auto before = Folder(dir(), scratch_dir());
  EXPECT_EQ(GetParam().call(dir()), GetParam().result);
  EXPECT_EQ(Folder(dir(), scratch_dir()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RefusedCallTest,
    ::testing::Values(
        RefusedCall{"AddGob into a missing library",
                    [](const std::string& d) {
                      return GSL_AddGob(In(d, "a.gob").c_str(), In(d, "none.gsl").c_str());
                    },
                    0},
        RefusedCall{"RemGob from a missing library",
                    [](const std::string& d) {
                      return GSL_RemGob("000010.gob", In(d, "none.gsl").c_str());
                    },
                    0},
        RefusedCall{"AddGob into a layout",
                    [](const std::string& d) {
                      return GSL_AddGob(In(d, "a.gob").c_str(), In(d, "a.lay").c_str());
                    },
                    0},
        RefusedCall{"RemGob from a gob list",
                    [](const std::string& d) {
                      return GSL_RemGob("000010.gob", In(d, "list.txt").c_str());
                    },
                    0},
        RefusedCall{"Insert_Layout, swapped",
                    [](const std::string& d) {
                      return GSL_Insert_Layout(In(d, "a.lay").c_str(), In(d, "lib.gsl").c_str());
                    },
                    0},
        RefusedCall{"Insert_Layout into a missing library",
                    [](const std::string& d) {
                      return GSL_Insert_Layout(In(d, "none.gsl").c_str(), In(d, "a.lay").c_str());
                    },
                    0},
        RefusedCall{"Merge into a missing library: the source's count all the same",
                    [](const std::string& d) {
                      // The source lib.gsl holds two gobs, and Merge returns that count even
                      // though the target is missing.
                      return GSL_Merge(In(d, "lib.gsl").c_str(), In(d, "none.gsl").c_str());
                    },
                    2},
        RefusedCall{"Split from a gob list",
                    [](const std::string& d) {
                      // Split likewise returns the source's two-gob count while refusing the list
                      // file as a library.
                      return GSL_Split(In(d, "lib.gsl").c_str(), In(d, "list.txt").c_str());
                    },
                    2},
        RefusedCall{"Split_List, swapped",
                    [](const std::string& d) {
                      return GSL_Split_List(In(d, "lib.gsl").c_str(), In(d, "list.txt").c_str());
                    },
                    0},
        RefusedCall{"Extract_List of a list that names no gob",
                    [](const std::string& d) {
                      return GSL_Extract_List(In(d, "none.txt").c_str(), In(d, "lib.gsl").c_str(),
                                              In(d, "out.gsl").c_str());
                    },
                    0},
        RefusedCall{"Extract_List of a missing list",
                    [](const std::string& d) {
                      return GSL_Extract_List(In(d, "no.txt").c_str(), In(d, "lib.gsl").c_str(),
                                              In(d, "out.gsl").c_str());
                    },
                    0}),
    [](const ::testing::TestParamInfo<RefusedCall>& info) {
      std::string name;
      // Test names keep only the text before the first ':' and turn each non-alphanumeric
      // character into '_'. "Insert_Layout, swapped" becomes "Insert_Layout__swapped".
      for (const char* c = info.param.what; *c && *c != ':'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      }
      return name;
    });

// A library that a call makes gets its lock file beside it, and nothing
// else is left.
using NewLibraryLockTest = TempDirTest;

TEST_F(NewLibraryLockTest, ALibraryMadeFromAListIsLockedByItsName) {
  WriteBytes(Path("lib.gsl"), NamedLibrary({"000010.gob", "000020.gob"}));
  WriteText(Path("list.txt"), "000020.gob\n000010.gob\n");
  auto before = Folder(dir(), scratch_dir());
  // Extracts both listed gobs from lib.gsl into a new library, out.gsl.
  ASSERT_EQ(GSL_Extract_List(Path("list.txt").c_str(), Path("lib.gsl").c_str(),
                             Path("out.gsl").c_str()), 1);
  auto after = Folder(dir(), scratch_dir());
  ASSERT_TRUE(after.count("out.gsl"));
  after.erase("out.gsl");
  // The lock is named after the new library, as a dot-file beside it. Removing it and out.gsl must
  // give back the folder as it was before.
  EXPECT_EQ(after.erase(".out.gsl.lock"), 1u);
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace kestav::testing

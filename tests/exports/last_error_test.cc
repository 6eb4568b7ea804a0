// kestav_last_error through the library other programs load: for every kind
// of failure of one operation (GSL_RemGob) the reason in the words gsltool
// prints, NULL after a success, one reason per thread, and the reason of the
// batches whose result is a count either way.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "exports_test_support.h"
#include "support/test_support.h"

namespace kestav::testing {
namespace {

using Fn2 = int (*)(const char*, const char*);
using LastErrorFn = const char* (*)();

// Runs `work` in a child process whose files may not grow past `limit`
// bytes, and gives what it returned. The write that crosses the limit fails
// with EFBIG, as a full disk fails with ENOSPC.
std::string WithFileSizeLimit(rlim_t limit, const std::function<std::string()>& work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "(no pipe)";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    const std::string text = work();
    const ssize_t written = ::write(pipe_fds[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return text;
}

class LastError : public TempDirTest {
 protected:
  Library lib_{KESTAV_LIBRARY};
  Fn2 rem_ = lib_.Get<Fn2>("GSL_RemGob");
  Fn2 merge_ = lib_.Get<Fn2>("GSL_Merge");
  LastErrorFn last_error_ = lib_.Get<LastErrorFn>("kestav_last_error");

  std::string Reason() const {
    const char* reason = last_error_();
    return reason ? reason : "(NULL)";
  }
  // GSL_RemGob's result (expected 0) and then its reason.
  std::string RemoveFails(const char* name, const char* library) const {
    const int result = rem_(name, library);
    return result == 0 ? Reason() : "(succeeded)";
  }
  // The library's reason as gsltool words it: a failure of the scratch
  // directory names the variable it comes from.
  static std::string AsGsltoolSaysIt(const std::string& reason) {
    std::string temp = std::getenv("TEMP");
    if (!temp.empty() && temp.back() == '/') temp.pop_back();
    return reason.rfind(temp + ": ", 0) == 0 ? "TEMP folder " + reason : reason;
  }
  // What gsltool prints for the same removal, without "gsltool: remove: ".
  static std::string GsltoolSays(const std::string& name, const std::string& library) {
    CommandResult run = RunCommand({GSLTOOL, "remove", name, library});
    const std::string prefix = "gsltool: remove: ";
    if (run.exit_code != 1 || run.output.rfind(prefix, 0) != 0) {
      return "(gsltool: " + run.output + ")";
    }
    return run.output.substr(prefix.size(), run.output.size() - prefix.size() - 1);
  }
  // A library of two gobs, the second one large.
  std::string WriteLibrary(const std::string& name) const {
    const std::string path = Path(name);
    // Blocks at 96 and 128, after the eight bytes that follow the directory.
    WriteBytes(path, RawContainer({{96, 8, 8, "1e0630.gob"}, {128, 262144, 262144, "1e0631.gob"}},
                                  Pattern(8 + 8 + 24 + 262144, 3)));
    return path;
  }
};

TEST_F(LastError, EveryKindOfFailureOfOneOperationSaysWhy) {
  ASSERT_TRUE(rem_ && merge_ && last_error_);
  struct Case {
    const char* what;
    std::function<std::string()> library;  // prepares the case, gives the library path
    std::string expected;                  // empty: only as gsltool says it
  };
  const std::string missing = Path("missing.gsl");
  const Case cases[] = {
      {"no library", [&] { return missing; },
       missing + ": cannot open: No such file or directory"},
      {"not a container",
       [&] {
         WriteText(Path("notes.gsl"), "not a library at all\n");
         return Path("notes.gsl");
       },
       ""},
      {"read-only library",
       [&] {
         const std::string path = WriteLibrary("ro.gsl");
         ::chmod(path.c_str(), 0444);
         return path;
       },
       Path("ro.gsl") + ": cannot write: file is read-only"},
      {"scratch lock planted as a link",
       [&] {
         std::filesystem::create_symlink("/dev/null", Scratch("tkgob.lock"));
         return WriteLibrary("link.gsl");
       },
       Scratch("tkgob.lock") + ": refused for scratch files: a symbolic link"},
      {"temporary directory is a file",
       [&] {
         const std::string path = WriteLibrary("tempfile.gsl");
         ::setenv("TEMP", (Path("tempfile.gsl") + "/").c_str(), 1);
         return path;
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv("TEMP", (scratch_dir() + "/").c_str(), 1);
    const std::string library = c.library();
    const std::string said = GsltoolSays("1e0630.gob", library);
    EXPECT_EQ(AsGsltoolSaysIt(RemoveFails("1e0630.gob", library.c_str())), said);
    if (!c.expected.empty()) {
      EXPECT_EQ(said, c.expected);
    }
    std::filesystem::remove(Scratch("tkgob.lock"));
  }
  ::setenv("TEMP", (scratch_dir() + "/").c_str(), 1);

  // The gob is not there; then a NULL argument, named by its place.
  const std::string library = WriteLibrary("lib.gsl");
  EXPECT_EQ(RemoveFails("1e0999.gob", library.c_str()),
            library + ": gob 1e0999.gob not in lib.gsl");
  EXPECT_EQ(GsltoolSays("1e0999.gob", library), Reason());
  EXPECT_EQ(RemoveFails("1e0630.gob", nullptr), "argument 2 is NULL");
  EXPECT_EQ(RemoveFails(nullptr, library.c_str()), "argument 1 is NULL");

  // A write that fails half-way, as on a full disk: the library stays whole.
  const Bytes before = ReadBytes(library);
  const std::string failed =
      WithFileSizeLimit(65536, [&] { return RemoveFails("1e0630.gob", library.c_str()); });
  // The new library is written to a scratch file first, which the message
  // names by its directory.
  EXPECT_EQ(failed, scratch_dir() + ": cannot write: File too large");
  EXPECT_EQ(WithFileSizeLimit(65536, [&] { return GsltoolSays("1e0630.gob", library); }),
            "TEMP folder " + failed);
  EXPECT_EQ(ReadBytes(library), before);

  // A success clears the reason.
  EXPECT_EQ(rem_("1e0630.gob", library.c_str()), 1);
  EXPECT_EQ(last_error_(), nullptr);
}

TEST_F(LastError, EachThreadKeepsItsOwnReason) {
  ASSERT_TRUE(rem_ && last_error_);
  const std::string library = WriteLibrary("lib.gsl");
  EXPECT_EQ(rem_("1e0999.gob", library.c_str()), 0);
  std::string other;
  std::thread([&] {
    other = last_error_() ? "(not NULL)" : "(NULL)";  // nothing called on this thread yet
    EXPECT_EQ(rem_("1e0630.gob", nullptr), 0);
  }).join();
  EXPECT_EQ(other, "(NULL)");
  EXPECT_EQ(Reason(), library + ": gob 1e0999.gob not in lib.gsl");
}

TEST_F(LastError, MergeKeepsTheReasonBehindItsCount) {
  ASSERT_TRUE(merge_ && last_error_);
  const std::string source = Path("custom.gsl");
  WriteBytes(source, RawGob("1e0632.gob", Pattern(40, 9)));
  const std::string target = WriteLibrary("velk.gsl");
  ::chmod(target.c_str(), 0444);
  EXPECT_EQ(merge_(source.c_str(), target.c_str()), 1);  // the count, though nothing was merged
  EXPECT_EQ(Reason(), target + ": cannot write: file is read-only");
  ::chmod(target.c_str(), 0644);
  EXPECT_EQ(merge_(source.c_str(), target.c_str()), 1);
  EXPECT_EQ(last_error_(), nullptr);
  EXPECT_EQ(merge_(Path("none.gsl").c_str(), target.c_str()), 0);
  EXPECT_EQ(Reason(), Path("none.gsl") + ": cannot open: No such file or directory");
}

}  // namespace
}  // namespace kestav::testing

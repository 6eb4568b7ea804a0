// The scratch files: where they live, the lock that keeps operations apart,
// and what an interrupted or killed operation leaves behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "container/entry_insert.h"
#include "container/entry_read.h"
#include "container/entry_remove.h"
#include "container/scratch_files.h"
#include "platform/byte_stream.h"
#include "platform/file_system.h"
#include "platform/library_lock.h"
#include "platform/own_files.h"
#include "support/test_support.h"

namespace kestav {
namespace {

namespace stdfs = std::filesystem;
using testing::Bytes;
using testing::Pattern;
using testing::RawGob;
using testing::ReadBytes;
using testing::WriteBytes;
using Clock = std::chrono::steady_clock;

// Sets the variable when value is non-null, overwriting any earlier value, and removes it when
// value is null, so a table row can write nullptr for an unset variable.
void SetOrUnset(const char* name, const char* value) {
  if (value) setenv(name, value, 1); else unsetenv(name);
}

class ScratchTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    library_ = RawGob("000001.gob", Pattern(100, 1));
    WriteBytes(Path("l.gsl"), library_);
    WriteBytes(Path("c.gob"), RawGob("000002.gob", Pattern(70, 3)));
  }
  // Restores the lock wait to one minute and drops XDG_RUNTIME_DIR, since both are process-wide
  // and the tests here change them; TEMP, TMP and TMPDIR are not reset here.
  void TearDown() override {
    SetLockWait(std::chrono::minutes(1));
    unsetenv("XDG_RUNTIME_DIR");
    TempDirTest::TearDown();
  }
  // A private directory inside the test's, for XDG_RUNTIME_DIR.
  std::string PrivateDir(const std::string& name, mode_t mode = 0700) {
    // The chmod after creating the directory sets the mode exactly, because create_directory's
    // default mode is reduced by the umask; a mode such as 0755 gives a directory the scratch code
    // must refuse.
    std::string dir = Path(name);
    stdfs::create_directory(dir);
    chmod(dir.c_str(), mode);
    return dir;
  }
  // The bytes l.gsl starts with, compared after every refused, failed or interrupted call to show
  // the library was left as it was.
  Bytes library_;
};

// Another process that holds the lock on `file` until it is killed.
class LockHolder {
 public:
  // The child takes an exclusive flock on the file, creating it if needed, then writes one byte to
  // the pipe; the parent blocks in read until that byte arrives, so when the constructor returns
  // the lock is already held by another process.
  explicit LockHolder(const std::string& file) {
    int ready[2];
    if (pipe(ready) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(file.c_str(), O_RDWR | O_CREAT, 0600);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      if (write(ready[1], "x", 1) != 1) _exit(1);
      // pause() in a loop keeps the child, and with it the open descriptor and its lock, alive
      // until Kill sends SIGKILL.
      for (;;) pause();
    }
    char c;
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
  }
  ~LockHolder() { Kill(); }
  // Kill can be called more than once: pid_ becomes -1 after the first call, so the destructor
  // does nothing after an explicit Kill. waitpid reaps the child, and its death closes its
  // descriptor, which releases the flock.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// The rows show the order of lookup: TEMP, then TMP, then TMPDIR, then XDG_RUNTIME_DIR. In the
// third row TMP "/t" wins over TMPDIR "/x". In the sixth, "%temp%" and "%Tmp%" are both skipped
// and TMPDIR gives "/x/". The result ends in exactly one slash, so "/d/Scratch/" is not doubled.
TEST_F(ScratchTest, DirectoryFollowsTheEnvironment) {
  const std::string runtime = PrivateDir("runtime");
  struct Case {
    const char *temp, *tmp, *tmpdir, *xdg, *expected;
  } cases[] = {
      {"/d/Scratch", nullptr, nullptr, nullptr, "/d/Scratch/"},
      {"/d/Scratch/", nullptr, nullptr, nullptr, "/d/Scratch/"},
      {nullptr, "/t", "/x", nullptr, "/t/"},
      {"", "/t", nullptr, nullptr, "/t/"},  // an empty value counts as unset
      {"%TEMP%", "/t", nullptr, nullptr, "/t/"},  // so does a Windows variable left unexpanded
      {"%temp%", "%Tmp%", "/x", nullptr, "/x/"},
      {nullptr, nullptr, "/x", nullptr, "/x/"},
      {nullptr, nullptr, nullptr, runtime.c_str(), nullptr},  // the runtime directory
  };
  // Each row calls PrepareScratchFiles after setting the variables and before reading ScratchPath.
  // A row with a null expected value means the runtime directory itself, with a slash appended.
  for (const Case& c : cases) {
    SetOrUnset("TEMP", c.temp);
    SetOrUnset("TMP", c.tmp);
    SetOrUnset("TMPDIR", c.tmpdir);
    SetOrUnset("XDG_RUNTIME_DIR", c.xdg);
    ASSERT_TRUE(PrepareScratchFiles().ok()) << (c.temp ? c.temp : "-");
    std::string dir = c.expected ? c.expected : runtime + "/";
    // All five scratch names share the tkgob prefix and sit directly in the chosen directory:
    // three .tmp files numbered 0 to 2, plus a .gsl and a .hed.
    EXPECT_EQ(ScratchPath(kScratchGob), dir + "tkgob0.tmp");
    EXPECT_EQ(ScratchPath(kScratchLayout), dir + "tkgob1.tmp");
    EXPECT_EQ(ScratchPath(kScratchUnused), dir + "tkgob2.tmp");
    EXPECT_EQ(ScratchPath(kScratchLibrary), dir + "tkgob0.gsl");
    EXPECT_EQ(ScratchPath(kScratchBody), dir + "tkgob0.hed");
  }
  // With nothing set: a directory of the user's own in /tmp, made private.
  unsetenv("TMPDIR");
  // The last row already left TEMP, TMP and TMPDIR unset, so removing XDG_RUNTIME_DIR leaves none
  // of the four variables set.
  unsetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(PrepareScratchFiles().ok());
  // The fallback is /tmp/kestav- followed by the effective user id. For example, uid 1000 gives
  // /tmp/kestav-1000/tkgob0.hed.
  const std::string own = "/tmp/kestav-" + std::to_string(geteuid());
  EXPECT_EQ(ScratchPath(kScratchBody), own + "/tkgob0.hed");
  struct stat st;
  // lstat rather than stat, so a symbolic link at this path fails the S_ISDIR check; mode & 077
  // being zero means neither group nor others have any permission bit.
  ASSERT_EQ(lstat(own.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);

  // A path of any length is kept whole.
  std::string deep = scratch_dir();
  // Three levels of a 120-character name add 3 × 121 = 363 characters to the path of the test's
  // scratch directory.
  for (int level = 0; level < 3; ++level) deep += "/" + std::string(120, 'd');
  stdfs::create_directories(deep);
  setenv("TEMP", deep.c_str(), 1);
  // RemGob is the operation used here. Finding tkgob0.gsl under the deep directory afterwards
  // shows the whole path was used, and that the scratch library copy is still there once RemGob
  // returns.
  EXPECT_TRUE(RemGob("000001.gob", Path("l.gsl")).ok());
  EXPECT_TRUE(testing::Exists(deep + "/tkgob0.gsl"));
}

// Only TEMP is removed here; the test relies on XDG_RUNTIME_DIR then deciding the directory. Each
// row must fail with kUnsafeDirectory, with a message of the path, a fixed phrase and the reason.
// Neither the library nor the directory may gain anything.
TEST_F(ScratchTest, PrivateDirectoryThatOthersCouldUseIsRefused) {
  unsetenv("TEMP");
  const std::string good = PrivateDir("good");
  struct Case {
    std::string dir;
    const char* why;
  } cases[] = {
      {PrivateDir("open", 0755), "open to other users (mode 0755)"},
      {Path("link"), "a symbolic link"},
      {PrivateDir("theirs"), "belongs to user 4242"},
      {Path("file"), "not a directory"},
  };
  // The cases table holds only paths. The link, the foreign owner and the plain file are made
  // after it, while "open" and "theirs" were already created as directories by PrivateDir.
  ASSERT_EQ(symlink(good.c_str(), Path("link").c_str()), 0);
  // Giving the directory to another uid needs privilege such as root's; without it this assertion
  // stops the test.
  ASSERT_EQ(chown(Path("theirs").c_str(), 4242, 4242), 0);
  WriteBytes(Path("file"), Bytes(1, 0));
  for (const Case& c : cases) {
    setenv("XDG_RUNTIME_DIR", c.dir.c_str(), 1);
    Status s = AddGob(Path("c.gob"), Path("l.gsl"));
    EXPECT_EQ(s.fault(), Fault::kUnsafeDirectory) << c.dir;
    EXPECT_EQ(s.Describe(), c.dir + ": refused for scratch files: " + c.why);
    EXPECT_EQ(ReadBytes(Path("l.gsl")), library_);
    // No scratch body may appear inside a refused directory, so the check happens before any
    // scratch file is created.
    EXPECT_FALSE(testing::Exists(c.dir + "/tkgob0.hed"));
  }
}

// With a 200 ms wait, the caller keeps trying for at least that long before returning kBusy. The
// message names the scratch directory, not the lock file.
TEST_F(ScratchTest, SecondCallerWaitsThenGivesUpWithTheReason) {
  SetLockWait(std::chrono::milliseconds(200));
  // The holder locks the lock file inside scratch_dir(), the same file AddGob tries to lock here.
  LockHolder holder(scratch_dir() + "/" + fs::kScratchLockName);
  auto started = Clock::now();
  Status s = AddGob(Path("c.gob"), Path("l.gsl"));
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(200));
  EXPECT_EQ(s.fault(), Fault::kBusy);
  EXPECT_EQ(s.Describe(), "another operation is using the scratch files in " + scratch_dir());
  EXPECT_EQ(ReadBytes(Path("l.gsl")), library_);
  EXPECT_FALSE(testing::Exists(Scratch("tkgob0.hed")));  // nothing touched

  // A holder that is killed frees the lock at once.
  SetLockWait(std::chrono::seconds(30));
  holder.Kill();
  started = Clock::now();
  EXPECT_TRUE(AddGob(Path("c.gob"), Path("l.gsl")).ok());
  // The 30 s wait means a slow return would show the lock was still held; finishing in under 2 s
  // shows the kill freed it at once.
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
}

// Inside the outer ScratchSession the same thread's AddGob succeeds. A second thread is refused
// with kBusy after 100 ms even though it works on m.gsl, because the scratch files are shared by
// every library.
TEST_F(ScratchTest, LockIsReentrantInAThreadAndExclusiveBetweenThreads) {
  WriteBytes(Path("m.gsl"), library_);
  {
    ScratchSession outer(Path("l.gsl"));
    ASSERT_TRUE(outer.status().ok());
    // The operation inside finds both locks held by its own thread.
    EXPECT_TRUE(AddGob(Path("c.gob"), Path("l.gsl")).ok());
    // Another thread, changing another library, waits for the scratch files
    // until the outer session ends.
    SetLockWait(std::chrono::milliseconds(100));
    Status other;
    // join() right after starting makes the call synchronous; the thread exists only so the lock
    // sees a different owner.
    std::thread([&] { other = AddGob(Path("c.gob"), Path("m.gsl")); }).join();
    EXPECT_EQ(other.fault(), Fault::kBusy);
    // The wait is raised again before the session closes, so the later RemGob is not cut short.
    SetLockWait(std::chrono::seconds(30));
  }
  Status other;
  // l.gsl had one entry, the nested AddGob made it two, and removing 000002.gob brings it back to
  // 1. This shows the add inside the session was kept.
  std::thread([&] { other = RemGob("000002.gob", Path("l.gsl")); }).join();
  EXPECT_TRUE(other.ok());
  EXPECT_EQ(ReadEntryCount(Path("l.gsl")), 1);
}

// A symbolic link at the lock file's place, pointing to victim, must be refused with
// kUnsafeDirectory. Victim keeping its three bytes shows it was neither written nor truncated
// through the link.
TEST_F(ScratchTest, LockFileThatIsALinkIsRefused) {
  WriteBytes(Path("victim"), Bytes(3, 7));
  ASSERT_EQ(symlink(Path("victim").c_str(), Scratch(fs::kScratchLockName).c_str()), 0);
  EXPECT_EQ(AddGob(Path("c.gob"), Path("l.gsl")).fault(), Fault::kUnsafeDirectory);
  EXPECT_EQ(ReadBytes(Path("victim")), Bytes(3, 7));
  EXPECT_EQ(ReadBytes(Path("l.gsl")), library_);
}

TEST_F(ScratchTest, MissingScratchDirectoryFailsOnlyWhereScratchFilesAreNeeded) {
  setenv("TEMP", Path("missing").c_str(), 1);
  Status s = AddGob(Path("c.gob"), Path("l.gsl"));
  EXPECT_EQ(s.fault(), Fault::kCannotCreate);
  // The fault reports the missing directory itself, so the reason points at what the user has to
  // create.
  EXPECT_EQ(s.file(), Path("missing"));  // the directory, never a scratch path
  EXPECT_EQ(ReadBytes(Path("l.gsl")), library_);
}

TEST_F(ScratchTest, ReasonsNameTheScratchDirectoryNotAScratchFile) {
  // A directory at the scratch body's name: it can be neither removed nor
  // created anew.
  stdfs::create_directory(Scratch("tkgob0.hed"));
  // A directory named like the scratch body can be neither removed nor replaced by a file. The
  // error reports the scratch directory, and no tkgob name appears anywhere in the message.
  Status s = AddGob(Path("c.gob"), Path("l.gsl"));
  EXPECT_EQ(s.fault(), Fault::kCannotCreate);
  EXPECT_EQ(s.file(), scratch_dir());
  EXPECT_EQ(s.Describe().find("tkgob"), std::string::npos) << s.Describe();
}

// The temporary file of a replacement, named after its writer's pid.
std::string TempOf(const std::string& dir, const char* base, pid_t pid) {
  // For example, dir "/w", base "l.gsl" and pid 123 give "/w/.l.gsl.new-123-0-1".
  return dir + "/." + base + ".new-" + std::to_string(pid) + "-0-1";
}

TEST_F(ScratchTest, LeftoversOfKilledWritersAreRemovedByTheNextReplacement) {
  // A child that exits at once and is reaped gives a pid that no longer runs. of_live uses
  // getppid(), the test process's parent, which is alive. Only the dead writer's file for l.gsl
  // may be removed by the replacement of l.gsl.
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string of_dead = TempOf(dir(), "l.gsl", dead);
  const std::string of_live = TempOf(dir(), "l.gsl", getppid());
  const std::string of_other_library = TempOf(dir(), "m.gsl", dead);
  for (const std::string& path : {of_dead, of_live, of_other_library}) {
    WriteBytes(path, Bytes(1000, 9));
  }
  ASSERT_TRUE(AddGob(Path("c.gob"), Path("l.gsl")).ok());
  EXPECT_FALSE(testing::Exists(of_dead));
  EXPECT_TRUE(testing::Exists(of_live));          // its writer may still rename it
  EXPECT_TRUE(testing::Exists(of_other_library));  // another library's business
}

// The child installs the interrupt handling, opens a scratch session, creates the scratch gob and
// begins replacing l.gsl, then raises SIGINT. The parent requires the child to die by SIGINT
// itself, so the cleanup must still end the process with that signal.
TEST_F(ScratchTest, InterruptRemovesTheFilesInProgressAndFreesTheLock) {
  pid_t child = fork();
  if (child == 0) {
    fs::RemoveOwnFilesOnInterrupt();
    ScratchSession session;
    io::FileWriter gob;
    fs::AtomicReplacement replacement;
    // A setup failure exits with code 1, which the WIFSIGNALED assertion in the parent reports as
    // a failure.
    if (!session.status().ok() ||
        !gob.Create(ScratchPath(kScratchGob), io::FileWriter::Mode::kReplace).ok() ||
        !replacement.Begin(Path("l.gsl")).ok()) {
      _exit(1);
    }
    gob.Write(Bytes(10, 1));
    replacement.writer().Write(Bytes(10, 1));
    // Flushing first means the signal arrives after bytes reached both files, not while they sat
    // only in a buffer.
    gob.Flush();
    replacement.writer().Flush();
    raise(SIGINT);
    _exit(2);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  // No name containing ".new-" may remain, so the replacement's temporary file is gone, and
  // tkgob0.tmp is checked the same way just below.
  for (auto& e : stdfs::directory_iterator(dir())) {
    EXPECT_EQ(e.path().filename().string().find(".new-"), std::string::npos) << e.path();
  }
  EXPECT_FALSE(testing::Exists(Scratch("tkgob0.tmp")));
  EXPECT_EQ(ReadBytes(Path("l.gsl")), library_);
  // A short 500 ms wait: the call succeeds only if the dead child's lock was freed.
  SetLockWait(std::chrono::milliseconds(500));
  EXPECT_TRUE(AddGob(Path("c.gob"), Path("l.gsl")).ok());
}

}  // namespace
}  // namespace kestav

namespace kestav {
namespace {

using LibraryLockFileTest = ScratchTest;

// The lock file is the library's name with a leading dot and ".lock", placed beside the file a
// link resolves to. For link.gsl → sim/velk.gsl that gives sim/.velk.gsl.lock, a regular file
// carrying the library's mode 0640, and no lock file beside the link.
TEST_F(LibraryLockFileTest, LockFileLiesBesideTheLibraryALinkLeadsTo) {
  stdfs::create_directory(Path("sim"));
  WriteBytes(Path("sim/velk.gsl"), library_);
  chmod(Path("sim/velk.gsl").c_str(), 0640);
  stdfs::create_symlink(Path("sim/velk.gsl"), Path("link.gsl"));
  ASSERT_TRUE(AddGob(Path("c.gob"), Path("link.gsl")).ok());
  struct stat st;
  ASSERT_EQ(lstat(Path("sim/.velk.gsl.lock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // the library's bits, whatever the umask
  EXPECT_FALSE(testing::Exists(Path(".link.gsl.lock")));
  EXPECT_EQ(fs::LibraryLockPath(Path("link.gsl")), Path("sim/.velk.gsl.lock"));
}

// The holder has only the library lock of l.gsl, so AddGob on l.gsl waits 200 ms and fails naming
// the library. m.gsl has its own lock file and is changed at once.
TEST_F(LibraryLockFileTest, SecondWriterWaitsThenNamesTheLibrary) {
  SetLockWait(std::chrono::milliseconds(200));
  LockHolder holder(Path(".l.gsl.lock"));
  // Another scratch directory changes nothing: the library is what is locked.
  testing::SetEnv("TEMP", Path("").c_str());
  auto started = Clock::now();
  Status s = AddGob(Path("c.gob"), Path("l.gsl"));
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(200));
  EXPECT_EQ(s.Describe(), Path("l.gsl") + ": another operation is changing this library");
  EXPECT_EQ(ReadBytes(Path("l.gsl")), library_);
  // Another library is not held up.
  WriteBytes(Path("m.gsl"), library_);
  EXPECT_TRUE(AddGob(Path("c.gob"), Path("m.gsl")).ok());

  SetLockWait(std::chrono::seconds(30));
  holder.Kill();
  started = Clock::now();
  EXPECT_TRUE(AddGob(Path("c.gob"), Path("l.gsl")).ok());
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
}

// The LibraryLock is acquired directly with a 1 s wait. The nested AddGob finds it held by this
// thread and leaves it held on return. Another thread gets kLibraryBusy after 100 ms, and after
// Release the same RemGob succeeds.
TEST_F(LibraryLockFileTest, HeldOnceByAThreadAcrossNestedCalls) {
  fs::LibraryLock outer;
  ASSERT_TRUE(outer.Acquire(Path("l.gsl"), std::chrono::seconds(1)).ok());
  EXPECT_TRUE(fs::LibraryLockHeldByThisThread(Path("l.gsl")));
  EXPECT_TRUE(AddGob(Path("c.gob"), Path("l.gsl")).ok());  // finds it held
  EXPECT_TRUE(fs::LibraryLockHeldByThisThread(Path("l.gsl")));
  SetLockWait(std::chrono::milliseconds(100));
  Status other;
  std::thread([&] { other = RemGob("000002.gob", Path("l.gsl")); }).join();
  // kLibraryBusy differs from the kBusy of the scratch lock, so the result tells which lock was
  // held.
  EXPECT_EQ(other.fault(), Fault::kLibraryBusy);
  outer.Release();
  std::thread([&] { other = RemGob("000002.gob", Path("l.gsl")); }).join();
  EXPECT_TRUE(other.ok()) << other.Describe();
}

// A link at .l.gsl.lock and a directory at .m.gsl.lock each make AddGob fail. The message is the
// library path, "cannot lock:", the lock file's name and the reason; for the directory that reason
// is the system's EISDIR text.
TEST_F(LibraryLockFileTest, ALockFileThatIsNoPlainFileIsRefused) {
  WriteBytes(Path("elsewhere"), Bytes{1, 2, 3});
  stdfs::create_symlink(Path("elsewhere"), Path(".l.gsl.lock"));
  stdfs::create_directory(Path(".m.gsl.lock"));
  WriteBytes(Path("m.gsl"), library_);
  struct Case {
    const char* library;
    const char* why;
  } cases[] = {{"l.gsl", "cannot lock: .l.gsl.lock: a symbolic link"},
               {"m.gsl", "cannot lock: .m.gsl.lock: Is a directory"}};
  for (const Case& c : cases) {
    Status s = AddGob(Path("c.gob"), Path(c.library));
    EXPECT_EQ(s.Describe(), Path(c.library) + ": " + c.why);
    EXPECT_EQ(ReadBytes(Path(c.library)), library_);
  }
  // The extra parentheses stop the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(ReadBytes(Path("elsewhere")), (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace kestav

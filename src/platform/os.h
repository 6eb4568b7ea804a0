// The operating system, as the rest of the platform layer sees it: every
// system call of the project goes through here, with one implementation per
// system (posix/os_posix.cc, windows/os_windows.cc). Results are errno
// values, 0 for success, so that one Status and one message text serve both.
//
// Paths are byte strings: UTF-8 or whatever the file system holds on POSIX,
// the system code page on Windows (converted to UTF-16 there, with the
// long-path prefix where a path is longer than MAX_PATH). Windows accepts
// both '\' and '/' as separators.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestav::os {

// A file descriptor on POSIX, a HANDLE on Windows.
using Handle = intptr_t;
inline constexpr Handle kNoHandle = -1;

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

bool IsSeparator(char c);
inline constexpr char kSeparator = kWindows ? '\\' : '/';

struct FileInfo {
  uint64_t size = 0;
  bool is_directory = false;
  bool is_regular = false;
  bool is_link = false;       // a symbolic link or another reparse point, not followed
  bool read_only = false;     // no write bit at all, or the read-only attribute
  bool owned_by_user = true;  // owned by the user running the process
  bool private_to_user = true;  // no access for group or others (a directory's mode)
  uint32_t mode = 0;          // POSIX permission bits (0 on Windows)
  uint32_t owner = 0;         // the owner's user id (0 on Windows)
  uint64_t device = 0, inode = 0;  // what tells two names of one file apart
  int64_t modified = 0;  // the time of the last change, in the system's own units
};

// ---- files ----------------------------------------------------------------

int OpenForReading(const std::string& path, bool no_follow, Handle* out);

enum class Create {
  kTruncate,         // create, or cut an existing file to zero length; 0666 & umask
  kExclusive,        // a new file, private to the user (0600), never through a link
  kExclusivePublic,  // a new file with the permissions any new file gets
};
int OpenForWriting(const std::string& path, Create how, Handle* out);

int Stat(Handle handle, FileInfo* info);
int StatPath(const std::string& path, bool follow_links, FileInfo* info);

// Reads up to len bytes at offset; *got is 0 at the end of the file.
int ReadAt(Handle handle, uint64_t offset, void* buf, size_t len, size_t* got);
// Writes up to len bytes at the file position; *put says how many.
int Write(Handle handle, const void* data, size_t len, size_t* put);
// Lets the kernel copy up to len bytes from *in_offset of in to the file
// position of out, advancing *in_offset. ENOSYS, EXDEV, EINVAL and the like
// mean the bytes must go through user space instead.
int CopyRange(Handle in, uint64_t* in_offset, Handle out, size_t len, size_t* copied);
// Grows the file to `length` bytes, the new ones zeros, without writing
// them (the file system may keep them as a hole), and moves the file
// position to the new end. Counts as a write for the fault points.
int Extend(Handle handle, uint64_t length);
int Sync(Handle handle);
// Asks the system to start writing `length` bytes of the file's data from
// `offset` to the disk now, without waiting: a later Sync then has less to
// wait for. A hint; may do nothing.
void StartWriteback(Handle handle, uint64_t offset, uint64_t length);
// Syncs a file that no handle of ours holds open for writing.
int SyncFile(const std::string& path);
int Close(Handle handle);
// Gives the file at `handle` the permissions (and, for root, the owner) of
// the file at `like`, as far as the system has them.
int CopyPermissions(Handle handle, const std::string& like);

// ---- names ----------------------------------------------------------------

int Unlink(const std::string& path);
// Replaces `to` by `from` in one step. On Windows a rename that another
// program's open handle blocks (a virus scanner, the running simulator) is
// tried again for up to two seconds.
int Rename(const std::string& from, const std::string& to);
int Link(const std::string& existing, const std::string& new_name);
// True when an errno of Link() says that the file system has no hard links.
bool LinksUnsupported(int err);
int MakePrivateDirectory(const std::string& path);
// A directory with the permissions any new directory gets (0777 & umask).
int MakeDirectory(const std::string& path);
// The names in a directory, "." and ".." left out; empty when it cannot be read.
std::vector<std::string> ListDirectory(const std::string& dir);
// The path with links and "." / ".." resolved; the path itself on failure.
std::string ResolvePath(const std::string& path);
// 0 when the process may write the file.
int CheckWriteAccess(const std::string& path);
// Makes what was renamed into `dir` survive a crash, where the system needs it.
void SyncDirectory(const std::string& dir);

// ---- locks ----------------------------------------------------------------

// Opens a lock file, never through a link. A new one is made with the
// permission bits `create_mode` (POSIX; exactly those, whatever the umask);
// on Windows it is given the hidden attribute, an existing one too. One
// that the process may not write is opened for reading, which is enough to
// lock it.
int OpenLockFile(const std::string& path, uint32_t create_mode, Handle* out);
// Takes an exclusive lock on the whole file without waiting: EWOULDBLOCK
// when another process holds it. Closing the handle, or the end of the
// process, releases it.
int TryLock(Handle handle);

// ---- the process and its environment ---------------------------------------

// The variable's value; empty when it is not set.
std::string Environment(const char* name);
// Where scratch files go when no variable names a directory: POSIX gives a
// private directory of the user's (see scratch_area.h); Windows its
// temporary path, which is per user already. `*dir` ends in a separator.
// Fails with an errno, or sets *why and returns EPERM for a directory that
// others could tamper with.
int DefaultScratchDirectory(std::string* dir, std::string* why);

uint64_t ProcessId();
// False only when the process is known to be gone.
bool ProcessAlive(uint64_t pid);
bool StandardErrorIsTerminal();
// Standard output from here on takes bytes as they are: a file's CR LF line
// ends pass unchanged (Windows otherwise adds a CR before every LF).
void UseBinaryStandardOutput();
// A console shows UTF-8 text as such (Windows consoles start in the system's
// code page); nothing to do elsewhere.
void UseUtf8Console();

// Calls `cleanup` from the handler of an interruption (Ctrl-C, SIGTERM,
// SIGHUP, a console closed), then lets the interruption end the process as
// it would have. `cleanup` must be safe there: on POSIX it runs in a signal
// handler and may only call async-signal-safe functions.
void OnInterrupt(void (*cleanup)());
// Deletes a file from an interruption handler.
void UnlinkFromHandler(const char* path);

// ---- numbers in the "C" locale -----------------------------------------------

// vsnprintf and strtold as the "C" locale has them, whatever locale the
// process (or a program that loaded the library) has set.
int FormatInCLocale(char* out, size_t size, const char* format, va_list args);
long double ParseLongDouble(const char* text, char** end);

}  // namespace kestav::os

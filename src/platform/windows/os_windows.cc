// The Windows half of the operating-system layer.
//
// Paths arrive in the system code page (the exports' "A" strings) and go to
// the wide ("W") functions, with the \\?\ prefix where they are longer than
// MAX_PATH. Every file is opened with all three share modes, so that a file
// another handle of ours reads can still be replaced or deleted, as on POSIX.
#include "platform/os.h"

#include <windows.h>
#include <io.h>
#include <fcntl.h>
#include <locale.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/fault_injection.h"

namespace kestav::os {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Handle carries the Windows HANDLE value unchanged, so Win(Ours(h)) gives back h, and every
// function below converts at the call boundary only.
HANDLE Win(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
Handle Ours(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

// Win32 error codes become errno values, so callers compare results against the same constants on
// every platform. ERROR_SUCCESS gives 0, which callers read as success, and any code not listed
// becomes EIO.
int ErrnoFrom(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
    case ERROR_SHARING_VIOLATION: return EBUSY;
    case ERROR_LOCK_VIOLATION:
    // TryLock relies on this case: a range another handle has locked fails with
    // ERROR_LOCK_VIOLATION and so reports EWOULDBLOCK.
    case ERROR_IO_PENDING: return EWOULDBLOCK;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_TOO_MANY_LINKS: return EMLINK;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED: return ENOSYS;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
  }
}

int LastErrno() { return ErrnoFrom(GetLastError()); }
// GetLastError belongs to the thread and is overwritten by later calls, so Result must run
// directly on the BOOL of the call it reports on.
int Result(BOOL ok) { return ok ? 0 : LastErrno(); }

// The first call asks only for the length in wide characters; the second fills a string of exactly
// that size. The length is passed explicitly, so no terminating NUL is counted or stored. Empty
// input returns early because a zero length is not a valid input to the conversion.
std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// Narrow works like Widen, in the other direction. Characters the system code page lacks come out
// as its default character.
std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                      nullptr, nullptr);
  return text;
}

// With a zero-size buffer, the first call returns the size needed including the NUL; the second
// returns the length without it, so resize drops the NUL. If the first call fails, the path comes
// back as given. If the second fails, it returns 0 and the result is empty, which ResolvePath
// checks for.
std::wstring FullPath(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return full;
}

// The wide form of a path, with the long-path prefix when it needs one.
std::wstring WinPath(const std::string& path) {
  std::wstring wide = Widen(path);
  if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  std::wstring full = FullPath(wide);
  for (wchar_t& c : full) {
    if (c == L'/') c = L'\\';
  }
  // A UNC path \\server\share\x loses its two leading backslashes and becomes
  // \\?\UNC\server\share\x.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The 64-bit values are joined from 32-bit halves: nFileSizeHigh 1 with nFileSizeLow 0 gives a
// size of 4294967296. modified holds the raw FILETIME count, not Unix seconds. mode and owner have
// no counterpart here and stay 0.
void Fill(const BY_HANDLE_FILE_INFORMATION& f, FileInfo* info) {
  info->size = (uint64_t{f.nFileSizeHigh} << 32) | f.nFileSizeLow;
  info->is_directory = (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info->is_link = (f.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // A reparse point counts as not regular, even one that leads to a file.
  info->is_regular = !info->is_directory && !info->is_link;
  info->read_only = (f.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  info->owned_by_user = true;  // the user's own profile holds what is private
  info->private_to_user = true;
  info->mode = 0;
  info->owner = 0;
  info->device = f.dwVolumeSerialNumber;
  info->inode = (uint64_t{f.nFileIndexHigh} << 32) | f.nFileIndexLow;
  info->modified = static_cast<int64_t>((uint64_t{f.ftLastWriteTime.dwHighDateTime} << 32) |
                                        f.ftLastWriteTime.dwLowDateTime);
}

// Numbers in the "C" locale for this thread while the scope lasts.
class CNumericScope {
 public:
  // _configthreadlocale returns the previous mode, which is kept for the destructor. It also makes
  // the setlocale calls that follow affect this thread only, so other threads keep their number
  // format. The current name is copied because the pointer setlocale returns can be overwritten by
  // the next setlocale call.
  CNumericScope() : mode_(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE)) {
    const char* current = setlocale(LC_NUMERIC, nullptr);
    saved_ = current ? current : "C";
    setlocale(LC_NUMERIC, "C");
  }
  // The locale is restored while the thread still has its own locale. Only then is the old mode
  // given back; in the other order, the restore would change the whole process.
  ~CNumericScope() {
    setlocale(LC_NUMERIC, saved_.c_str());
    _configthreadlocale(mode_);
  }
  // Copies are deleted so that each scope restores the locale exactly once.
  CNumericScope(const CNumericScope&) = delete;
  CNumericScope& operator=(const CNumericScope&) = delete;

 private:
  int mode_;
  std::string saved_;
};

// Set by OnInterrupt and read by the console handler, which Windows runs on a thread of its own.
void (*g_cleanup)() = nullptr;

// The event kind is ignored, so Ctrl+C, Ctrl+Break and closing the console all run the cleanup.
BOOL WINAPI HandleConsoleEvent(DWORD /*event*/) {
  if (g_cleanup) g_cleanup();
  return FALSE;  // the default handler ends the process
}

}  // namespace

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The attribute check comes first so that a directory gives EISDIR and, with no_follow, a reparse
// point gives ELOOP, the values POSIX open reports in those cases. *out is cleared first, so the
// caller holds no handle after any failure.
int OpenForReading(const std::string& path, bool no_follow, Handle* out) {
  *out = kNoHandle;
  const std::wstring wide = WinPath(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EISDIR;
  if (no_follow && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return ELOOP;
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  *out = Ours(h);
  return 0;
}

int OpenForWriting(const std::string& path, Create how, Handle* out) {
  *out = kNoHandle;
  // A nonzero result from the fault hook is returned as if the open itself had failed, before any
  // file is touched.
  if (int err = FaultFor(Call::kOpenForWriting, path.c_str())) return err;
  // CREATE_NEW fails on any existing name, a link included.
  DWORD disposition = how == Create::kTruncate ? CREATE_ALWAYS : CREATE_NEW;
  HANDLE h = CreateFileW(WinPath(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  *out = Ours(h);
  // Only a handle that was really opened is passed on together with its path.
  NoteOpenedForWriting(*out, path.c_str());
  return 0;
}

int Stat(Handle handle, FileInfo* info) {
  BY_HANDLE_FILE_INFORMATION f;
  if (!GetFileInformationByHandle(Win(handle), &f)) return LastErrno();
  Fill(f, info);
  return 0;
}

int StatPath(const std::string& path, bool follow_links, FileInfo* info) {
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a directory, so directories can be examined
  // too. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target. Only attribute
  // access is asked for.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = CreateFileW(WinPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                         OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  int err = Stat(Ours(h), info);
  CloseHandle(h);
  return err;
}

// The OVERLAPPED offset makes this a positioned read, with the 64-bit offset split into two
// DWORDs. One request is capped at 1 GiB (1 << 30) to fit a DWORD, so callers may get fewer bytes
// than they asked for. A read at or past the end fails with ERROR_HANDLE_EOF, which is reported as
// success with *got 0.
int ReadAt(Handle handle, uint64_t offset, void* buf, size_t len, size_t* got) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  DWORD want = static_cast<DWORD>(len < (1u << 30) ? len : (1u << 30));
  *got = 0;
  if (!ReadFile(Win(handle), buf, want, &n, &at)) {
    DWORD error = GetLastError();
    return error == ERROR_HANDLE_EOF ? 0 : ErrnoFrom(error);
  }
  *got = n;
  return 0;
}

// The write goes to the file pointer, with the same 1 GiB cap as ReadAt. A call that stores
// nothing for a non-empty request becomes EIO, so a caller looping on *put cannot loop without
// progress.
int Write(Handle handle, const void* data, size_t len, size_t* put) {
  DWORD n = 0;
  DWORD want = static_cast<DWORD>(len < (1u << 30) ? len : (1u << 30));
  *put = 0;
  if (int err = FaultForHandle(Call::kWrite, handle)) return err;
  if (!WriteFile(Win(handle), data, want, &n, nullptr)) return LastErrno();
  *put = n;
  return n == 0 && len > 0 ? EIO : 0;
}

int Extend(Handle handle, uint64_t length) {
  if (int err = FaultForHandle(Call::kWrite, handle)) return err;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(length);
  // SetEndOfFile makes the file end exactly at `length`, longer or shorter than before. The file
  // pointer is left there, so the next Write starts at that offset.
  if (!SetFilePointerEx(Win(handle), end, nullptr, FILE_BEGIN) || !SetEndOfFile(Win(handle))) {
    return LastErrno();
  }
  return 0;
}

// Only an injected fault gives anything but ENOSYS, and *copied is always 0.
int CopyRange(Handle, uint64_t*, Handle out, size_t, size_t* copied) {
  *copied = 0;
  if (int err = FaultForHandle(Call::kKernelCopy, out)) return err;
  return ENOSYS;  // the bytes go through the buffer
}

int Sync(Handle handle) {
  if (int err = FaultForHandle(Call::kSync, handle)) return err;
  return Result(FlushFileBuffers(Win(handle)));
}

void StartWriteback(Handle, uint64_t, uint64_t) {}  // Windows writes back on its own schedule

// OPEN_EXISTING makes a missing file ENOENT instead of creating it. Because write access is
// requested, a read-only file gives EACCES.
int SyncFile(const std::string& path) {
  if (int err = FaultFor(Call::kSync, path.c_str())) return err;
  // FlushFileBuffers needs a handle with write access.
  HANDLE h = CreateFileW(WinPath(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  int err = Result(FlushFileBuffers(h));
  CloseHandle(h);
  return err;
}

// The handle is closed even when a fault is injected, so an injected error never leaves it open;
// the injected error takes precedence over the real result.
int Close(Handle handle) {
  const int injected = FaultForClose(handle);
  const int err = Result(CloseHandle(Win(handle)));
  return injected ? injected : err;
}

int CopyPermissions(Handle, const std::string&) {
  return 0;  // a replaced file is writable, and a new file is too
}

int Unlink(const std::string& path) {
  if (int err = FaultFor(Call::kUnlink, path.c_str())) return err;
  return Result(DeleteFileW(WinPath(path).c_str()));
}

int Rename(const std::string& from, const std::string& to) {
  if (int err = FaultFor(Call::kRename, from.c_str())) return err;
  const std::wstring source = WinPath(from), target = WinPath(to);
  // A handle that another program holds on the target without
  // FILE_SHARE_DELETE (a virus scanner looking at it, the simulator reading
  // it) blocks the rename for a while: wait for it, up to 2 s.
  constexpr DWORD kRetryFor = 2000, kPause = 50;
  // GetTickCount64 does not wrap, so the subtraction stays correct. With a 50 ms pause, up to
  // about 40 attempts fit in the 2 s, and the error of the last attempt is returned.
  // ERROR_ACCESS_DENIED also counts as blocked, so a target that stays inaccessible waits the full
  // 2 s before EACCES.
  const ULONGLONG started = GetTickCount64();
  for (;;) {
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on disk, which
    // SyncDirectory relies on.
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    const DWORD error = GetLastError();
    const bool blocked = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                         error == ERROR_ACCESS_DENIED;
    if (!blocked || GetTickCount64() - started >= kRetryFor) return ErrnoFrom(error);
    Sleep(kPause);
  }
}

int Link(const std::string& existing, const std::string& new_name) {
  if (int err = FaultFor(Call::kLink, new_name.c_str())) return err;
  // CreateHardLinkW takes the new name first and the existing file second, the reverse of this
  // function's arguments.
  return Result(CreateHardLinkW(WinPath(new_name).c_str(), WinPath(existing).c_str(), nullptr));
}

// ENOSYS, EXDEV and EMLINK tell the caller that a link cannot be made here at all, unlike other
// errors, which concern the particular call.
bool LinksUnsupported(int err) {
  return err == ENOSYS || err == EXDEV || err == EMLINK;
}

// The same call as MakeDirectory: no security attributes are given, so the directory gets the
// default security. An existing name gives EEXIST.
int MakePrivateDirectory(const std::string& path) {
  return Result(CreateDirectoryW(WinPath(path).c_str(), nullptr));
}

int MakeDirectory(const std::string& path) {
  return Result(CreateDirectoryW(WinPath(path).c_str(), nullptr));
}

std::vector<std::string> ListDirectory(const std::string& dir) {
  std::vector<std::string> names;
  // An empty dir lists the current directory. A directory that cannot be searched gives an empty
  // list, the same as an empty directory. Names come back in the order FindNextFileW yields them,
  // converted by Narrow.
  std::string pattern = dir.empty() ? std::string(".") : dir;
  if (!IsSeparator(pattern.back())) pattern += '\\';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(WinPath(pattern + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = Narrow(found.cFileName);
    if (name != "." && name != "..") names.push_back(std::move(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::string ResolvePath(const std::string& path) {
  // No long-path prefix is added here. Empty input stays empty, and a failed lookup returns the
  // path as given.
  if (path.empty()) return path;
  std::wstring full = FullPath(Widen(path));
  return full.empty() ? path : Narrow(full);
}

// Only the read-only attribute decides: a path without it gives 0, whether it is a file or a
// directory.
int CheckWriteAccess(const std::string& path) {
  DWORD attributes = GetFileAttributesW(WinPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
  return (attributes & FILE_ATTRIBUTE_READONLY) ? EACCES : 0;
}

void SyncDirectory(const std::string&) {}  // MOVEFILE_WRITE_THROUGH did it

namespace {

// A lock file is hidden, as its leading dot hides it on POSIX: one made
// before it was, too. Only a handle that may write can hide it; the lock
// works all the same.
void Hide(HANDLE h) {
  // Nothing is written when the attributes cannot be read or the file is already hidden. Setting
  // FileBasicInfo needs write-attribute access, which a read-only handle lacks; that failure is
  // ignored.
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
      (basic.FileAttributes & FILE_ATTRIBUTE_HIDDEN)) {
    return;
  }
  FILE_BASIC_INFO hidden{};  // times of 0 are left as they are
  hidden.FileAttributes = basic.FileAttributes | FILE_ATTRIBUTE_HIDDEN;
  SetFileInformationByHandle(h, FileBasicInfo, &hidden, sizeof hidden);
}

}  // namespace

// OPEN_ALWAYS creates a missing file, and FILE_ATTRIBUTE_HIDDEN applies only to a file it creates,
// so Hide covers one that already exists. When write access is denied, the existing file is opened
// for reading instead, since LockFileEx works on such a handle. The mode argument is not used
// here.
int OpenLockFile(const std::string& path, uint32_t, Handle* out) {
  *out = kNoHandle;
  if (int err = FaultFor(Call::kOpenForWriting, path.c_str())) return err;
  const std::wstring name = WinPath(path);
  const DWORD flags = FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                         OPEN_ALWAYS, flags, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    Hide(h);
  } else if (GetLastError() == ERROR_ACCESS_DENIED) {
    h = CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  *out = Ours(h);
  return 0;
}

// The zeroed OVERLAPPED locks one byte at offset 0. The lock belongs to the handle and ends when
// that handle closes or the process ends.
int TryLock(Handle handle) {
  OVERLAPPED at{};
  if (LockFileEx(Win(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    return 0;
  }
  return LastErrno();  // ERROR_LOCK_VIOLATION: EWOULDBLOCK
}

// When the buffer is too small, the call returns the size needed including the NUL; otherwise it
// returns the length without it. Example: a 300-character value returns 301 against 256, the
// buffer grows to 301, and the second call returns 300, the final size. A missing variable and an
// empty one both give "".
std::string Environment(const char* name) {
  std::string value(256, '\0');
  for (;;) {
    DWORD n = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return {};
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);
  }
}

int DefaultScratchDirectory(std::string* dir, std::string*) {
  wchar_t buffer[MAX_PATH + 2];
  // A return above MAX_PATH + 1 is the size the path would need, so the buffer was too small; it
  // is taken as a failure, like 0.
  DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) return LastErrno();
  *dir = Narrow(std::wstring(buffer, n));
  if (dir->empty() || !IsSeparator(dir->back())) *dir += '\\';
  return 0;
}

uint64_t ProcessId() { return GetCurrentProcessId(); }

bool ProcessAlive(uint64_t pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  // ERROR_INVALID_PARAMETER means no process has that id. Any other failure, such as access denied
  // to another user's process, counts as alive. WAIT_TIMEOUT with a zero wait means the process
  // has not yet signalled its exit.
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
  bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void UseBinaryStandardOutput() {
  // Output already buffered is flushed under text mode first, so its LFs still become CR LF. After
  // the switch, bytes are written unchanged.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

namespace {

// Stays 0 unless UseUtf8Console changed the code page, and only then is the atexit handler
// registered.
UINT g_console_code_page = 0;  // the console's own, given back at exit

void GiveBackConsoleCodePage() { SetConsoleOutputCP(g_console_code_page); }

}  // namespace

// The code page belongs to the console, not to the process: the shell that
// started gsltool gets its own back.
void UseUtf8Console() {
  const UINT code_page = GetConsoleOutputCP();
  // Without a console, GetConsoleOutputCP returns 0. In that case, when UTF-8 is already set, or
  // when setting it fails, nothing is changed and nothing needs to be given back. A second call
  // therefore finds CP_UTF8 and registers no second handler.
  if (code_page == 0 || code_page == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  g_console_code_page = code_page;
  std::atexit(GiveBackConsoleCodePage);
}

void OnInterrupt(void (*cleanup)()) {
  g_cleanup = cleanup;
  SetConsoleCtrlHandler(HandleConsoleEvent, TRUE);
}

void UnlinkFromHandler(const char* path) { DeleteFileW(WinPath(path).c_str()); }

int FormatInCLocale(char* out, size_t size, const char* format, va_list args) {
  // With "C" numbers, 35.5 formats as "35.5" even where the process locale uses a decimal comma.
  // The return value is vsnprintf's: the length the whole text would need.
  CNumericScope c_numbers;
  return std::vsnprintf(out, size, format, args);
}

long double ParseLongDouble(const char* text, char** end) {
  // Under a locale with a decimal comma, "139.25" would stop at the dot. Here it reads as 139.25,
  // and *end points past the 5.
  CNumericScope c_numbers;
  return std::strtold(text, end);
}

}  // namespace kestav::os

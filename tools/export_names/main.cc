// export_names: gives symbols of a linked shared library names the linker
// cannot produce (see rename_symbols.h).
//
//   export_names LIBRARY FROM TO [FROM TO]...
//
// Each FROM is the name of a defined dynamic symbol, TO its new name of the
// same length. The library is replaced only when every rename succeeded and
// something changed; a second run finds the names done and changes nothing.
// Exit status: 0 done, 1 refused or failed (file left as it was), 2 usage.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rename_symbols.h"

namespace {

using kestav::export_names::Refusal;

[[noreturn]] void Fail(const std::string& what) { throw Refusal(what); }

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

std::vector<uint8_t> ReadFile(const std::string& path, mode_t* mode) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(ErrnoText("cannot open"));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Fail("not a regular file");
  }
  *mode = st.st_mode & 07777;
  std::vector<uint8_t> bytes;
  uint8_t buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      Fail(ErrnoText("cannot read"));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return bytes;
}

// Writes a fresh file beside `path` and renames it over it, so that a
// failure at any point leaves the old library whole.
void ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode) {
  std::string temp = path + ".export_names-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) Fail(ErrnoText("cannot create a file beside it"));
  auto give_up = [&](const std::string& why) {
    ::close(fd);
    ::unlink(temp.c_str());
    Fail(why);
  };
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) give_up(ErrnoText("cannot write"));
    done += static_cast<size_t>(n);
  }
  if (::fchmod(fd, mode) != 0) give_up(ErrnoText("cannot set permissions"));
  if (::fsync(fd) != 0) give_up(ErrnoText("cannot write"));
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    Fail(ErrnoText("cannot write"));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    Fail(ErrnoText("cannot replace"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (argc - 2) % 2 != 0) {
    std::fprintf(stderr, "usage: export_names LIBRARY FROM TO [FROM TO]...\n");
    return 2;
  }
  std::string library = argv[1];
  std::vector<kestav::export_names::Rename> renames;
  for (int i = 2; i + 1 < argc; i += 2) renames.push_back({argv[i], argv[i + 1]});

  try {
    // Replace the file a symbolic link points to, not the link.
    char resolved[PATH_MAX];
    if (!::realpath(library.c_str(), resolved)) Fail(ErrnoText("cannot open"));
    mode_t mode = 0;
    std::vector<uint8_t> bytes = ReadFile(resolved, &mode);
    if (kestav::export_names::RenameSymbols(bytes, renames) > 0) ReplaceFile(resolved, bytes, mode);
  } catch (const Refusal& e) {
    std::fprintf(stderr, "export_names: %s: %s\n", library.c_str(), e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "export_names: %s: %s\n", library.c_str(), e.what());
    return 1;
  }
  return 0;
}

#include "cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/session.h"

namespace kestav::cli {

namespace {

int first_error = 0;  // errno of the first write that failed

}  // namespace

void Print(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && first_error == 0) {
    first_error = errno ? errno : EIO;
  }
}

int FinishStandardOutput(int result) {
  errno = 0;
  if (std::fflush(stdout) != 0 && first_error == 0) first_error = errno ? errno : EIO;
  // Text written by others (the help of the option parser) fails unseen
  // until here.
  if (std::ferror(stdout) && first_error == 0) first_error = EIO;
  if (first_error == 0) return result;
  std::fprintf(stderr, "gsltool: write error: %s\n", std::strerror(first_error));
  return kExitFailed;
}

}  // namespace kestav::cli

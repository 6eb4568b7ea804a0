/* Loaded into gsltool with LD_PRELOAD by the interrupt test: the first fsync
 * makes the file named by KESTAV_STALL_MARK and then waits, so that the test
 * can stop gsltool at a known moment: in the middle of replacing a library,
 * with its scratch files and the new library's temporary file on disk. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((visibility("default"))) int fsync(int fd) {
  static int (*real_fsync)(int);
  if (!real_fsync) real_fsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  const char* mark = getenv("KESTAV_STALL_MARK");
  if (mark) {
    int m = open(mark, O_WRONLY | O_CREAT, 0600);
    if (m >= 0) close(m);
    sleep(60);
  }
  return real_fsync(fd);
}

// Failure injection: this process's openat(2) and close(2), which fail on request.
#include "injected_faults.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

namespace {

std::atomic<bool> refuse_tmpfile{false};
std::atomic<bool> fail_close{false};
constexpr int kTracked = 1024;
std::atomic<bool> doomed[kTracked];

}  // namespace

namespace filewritertest {

void RefuseTmpfile(bool on) { refuse_tmpfile = on; }

void FailCloseOfWrittenFiles(bool on) {
  fail_close = on;
  for (std::atomic<bool>& fd : doomed) fd = false;
}

}  // namespace filewritertest

// These take the place of the C library's functions for every caller in the program.
extern "C" int openat(int folder, const char* path, int flags, ...) {
  int mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, int);
    va_end(arguments);
  }
  if (refuse_tmpfile && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const int fd = static_cast<int>(syscall(SYS_openat, folder, path, flags, mode));
  if (fd >= 0 && fd < kTracked && fail_close && (flags & O_ACCMODE) != O_RDONLY) doomed[fd] = true;
  return fd;
}

extern "C" int close(int fd) {
  const int closed = static_cast<int>(syscall(SYS_close, fd));
  if (closed == 0 && fd >= 0 && fd < kTracked && doomed[fd].exchange(false)) {
    errno = EIO;
    return -1;
  }
  return closed;
}

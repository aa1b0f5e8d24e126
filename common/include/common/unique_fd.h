// An owned file descriptor, closed when its owner goes, and its hand-over to a stdio stream.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "common/file_closer.h"

namespace common {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A stream over `fd` (fdopen with `mode`), which then owns the descriptor; null,
// with errno set and the descriptor closed, when no stream can be made.
inline UniqueFile ToStream(UniqueFd fd, const char* mode) {
  std::FILE* file = ::fdopen(fd.get(), mode);
  if (file == nullptr) {
    const int error = errno;
    fd.reset();
    errno = error;
    return nullptr;
  }
  fd.release();
  return UniqueFile(file);
}

}  // namespace common

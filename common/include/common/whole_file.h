// Whole files read into memory under a bound: one policy for every reader of the suite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/unique_fd.h"

namespace common {

// How far a read may go. A regular file larger than `regular` is refused by its
// size before any of it is read; anything else (a pipe, a FIFO, a device, a file
// that grows or one under /proc that gives no size) once it passes `stream`.
struct FileLimits {
  std::uint64_t regular;
  std::uint64_t stream;
};

// Called once, when the first `size` bytes are in (never for a shorter file):
// false ends the read with ReadFailure::kRejected.
struct PrefixCheck {
  std::size_t size = 0;
  std::function<bool(const unsigned char* bytes, std::size_t size)> accept;
};

enum class ReadFailure {
  kNone,
  kOpen,        // open(2) failed: `error` says why
  kDirectory,   // the path names a directory
  kTooLarge,    // past the bound
  kRead,        // read(2) failed: `error` says why
  kNoMemory,    // the buffer could not be had
  kRejected,    // the prefix check refused the first bytes
  kNotRegular,  // the path names no regular file (a FIFO, a device, a socket)
};

class WholeFile {
 public:
  const unsigned char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_.get()), size_}; }
  bool empty() const { return size_ == 0; }

 private:
  friend struct WholeFileReader;
  struct Free {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<unsigned char, Free> data_;
  std::size_t size_ = 0;
};

struct WholeFileRead {
  WholeFile file;
  ReadFailure failure = ReadFailure::kNone;
  int error = 0;  // errno for kOpen and kRead
  explicit operator bool() const { return failure == ReadFailure::kNone; }
};

// Opens `path` once, asks the open file what it is, and reads it to its end.
// Memory stays within the bound plus one byte; bytes past `size()` are never
// exposed. Blocks where open(2) and read(2) block (a FIFO without a writer).
WholeFileRead ReadWholeFile(const char* path, const FileLimits& limits,
                            const PrefixCheck* check = nullptr);

// The reason of a failed read in the system's words ("No such file or
// directory", "Is a directory", "File too large", "Not a regular file", ...);
// "" for kRejected.
std::string ReadFailureReason(const WholeFileRead& read);

// A regular file open for reading, or why not.
struct RegularFileOpen {
  UniqueFd fd;
  ReadFailure failure = ReadFailure::kNone;
  int error = 0;           // errno for kOpen and kRead
  std::uint64_t size = 0;  // the file's size when it was opened
  explicit operator bool() const { return failure == ReadFailure::kNone; }
};

// Opens `path` for reading only when it is a regular file: a directory fails as
// kDirectory, anything else as kNotRegular, without waiting on a FIFO's writer
// (a device is opened, non-blocking, and never read). The descriptor it gives is
// in blocking mode.
RegularFileOpen OpenRegularFile(const char* path);

// The reason of a failed open, as for a read.
std::string ReadFailureReason(const RegularFileOpen& open);

// A regular file opened as OpenRegularFile opens it (nothing else is read, and
// a FIFO is never waited on) and read whole as ReadWholeFile reads one, up to
// `limit` bytes.
WholeFileRead ReadRegularFile(const char* path, std::uint64_t limit);

}  // namespace common

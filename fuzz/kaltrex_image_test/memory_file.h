// A fuzz input as a file that the program's readers open by path: a memory file, no disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzzinput {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("fuzz_input", MFD_CLOEXEC)) {
    Check(fd_ >= 0);
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // The file now holds exactly these bytes; returns its path.
  const std::string& Hold(const uint8_t* data, std::size_t size) {
    Check(ftruncate(fd_, 0) == 0);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      Check(n > 0);
      done += static_cast<std::size_t>(n);
    }
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace fuzzinput

// Whole files read into memory under a bound.
#include "common/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace common {
namespace {

constexpr std::size_t kFirstStreamCapacity = 64 * 1024;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

WholeFileRead Failed(ReadFailure failure, int error = 0) {
  WholeFileRead read;
  read.failure = failure;
  read.error = error;
  return read;
}

}  // namespace

struct WholeFileReader {
  static WholeFileRead Read(const char* path, const FileLimits& limits,
                            const PrefixCheck* check);
};

WholeFileRead WholeFileReader::Read(const char* path, const FileLimits& limits,
                                    const PrefixCheck* check) {
  if (path == nullptr) return Failed(ReadFailure::kOpen, EFAULT);
  const Descriptor fd(open(path, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Failed(ReadFailure::kOpen, errno);
  struct stat status {};
  if (fstat(fd.get(), &status) != 0) return Failed(ReadFailure::kRead, errno);
  if (S_ISDIR(status.st_mode)) return Failed(ReadFailure::kDirectory, EISDIR);

  // One byte past the bound shows that a file passed it.
  std::uint64_t bound = limits.stream;
  std::uint64_t capacity = kFirstStreamCapacity;
  if (S_ISREG(status.st_mode)) {
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > limits.regular) return Failed(ReadFailure::kTooLarge, EFBIG);
    bound = limits.regular;
    // Sized by the file; files under /proc say 0 and grow like a stream.
    capacity = size == 0 ? kFirstStreamCapacity : size + 1;
  }
  if (bound >= SIZE_MAX) bound = SIZE_MAX - 1;
  capacity = std::min(capacity, bound + 1);
  if (check != nullptr && check->size > 0) {
    capacity = std::max<std::uint64_t>(capacity, std::min<std::uint64_t>(check->size, bound + 1));
  }

  WholeFileRead read;
  WholeFile& file = read.file;
  std::size_t used = 0;
  bool checked = check == nullptr || check->size == 0 || !check->accept;
  for (;;) {
    if (used == capacity || !file.data_) {
      if (used > bound) return Failed(ReadFailure::kTooLarge, EFBIG);
      const std::uint64_t grown = file.data_ ? std::min(2 * capacity, bound + 1) : capacity;
      void* bytes = std::realloc(file.data_.get(), static_cast<std::size_t>(grown));
      if (bytes == nullptr) return Failed(ReadFailure::kNoMemory, ENOMEM);
      file.data_.release();
      file.data_.reset(static_cast<unsigned char*>(bytes));
      capacity = grown;
    }
    std::size_t want = static_cast<std::size_t>(capacity) - used;
    // The prefix check sees its bytes before anything past them is read.
    if (!checked) want = std::min(want, check->size - used);
    const ssize_t got = ::read(fd.get(), file.data_.get() + used, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failed(ReadFailure::kRead, errno);
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
    if (!checked && used == check->size) {
      if (!check->accept(file.data_.get(), used)) return Failed(ReadFailure::kRejected);
      checked = true;
    }
  }
  file.size_ = used;
  return read;
}

WholeFileRead ReadWholeFile(const char* path, const FileLimits& limits,
                            const PrefixCheck* check) {
  return WholeFileReader::Read(path, limits, check);
}

std::string ReadFailureReason(const WholeFileRead& read) {
  if (read.failure == ReadFailure::kNone || read.failure == ReadFailure::kRejected) return "";
  return std::strerror(read.error);
}

}  // namespace common

// Whole files read into memory under a bound.
#include "common/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace common {
namespace {

// First buffer for a stream, or for a regular file that reports a size of 0; it doubles from
// there.
constexpr std::size_t kFirstStreamCapacity = 64 * 1024;

WholeFileRead Failed(ReadFailure failure, int error = 0) {
  WholeFileRead read;
  read.failure = failure;
  read.error = error;
  return read;
}

// kNotRegular carries no errno (OpenRegularFile stores 0), so its words are fixed; kRejected gives
// "" as the header says.
std::string Reason(ReadFailure failure, int error) {
  switch (failure) {
    case ReadFailure::kNone:
    case ReadFailure::kRejected:
      return "";
    case ReadFailure::kNotRegular:
      return "Not a regular file";
    default:
      return std::strerror(error);
  }
}

}  // namespace

struct WholeFileReader {
  // `fd` is open for reading and no directory; `size` counts for a regular file.
  static WholeFileRead Read(const UniqueFd& fd, bool regular, std::uint64_t size,
                            const FileLimits& limits, const PrefixCheck* check);
};

WholeFileRead WholeFileReader::Read(const UniqueFd& fd, bool regular, std::uint64_t size,
                                    const FileLimits& limits, const PrefixCheck* check) {
  // One byte past the bound shows that a file passed it.
  std::uint64_t bound = limits.stream;
  // Example: a stream with a bound of 1000 starts at min(65536, 1001) = 1001 bytes, and filling
  // all 1001 proves the bound was passed.
  std::uint64_t capacity = kFirstStreamCapacity;
  if (regular) {
    if (size > limits.regular) return Failed(ReadFailure::kTooLarge, EFBIG);
    bound = limits.regular;
    // Sized by the file; files under /proc say 0 and grow like a stream.
    capacity = size == 0 ? kFirstStreamCapacity : size + 1;
  }
  // Keeps bound + 1 from overflowing size_t in the min and the realloc below.
  if (bound >= SIZE_MAX) bound = SIZE_MAX - 1;
  capacity = std::min(capacity, bound + 1);
  if (check != nullptr && check->size > 0) {
    // The whole prefix must fit so the check sees it in one buffer, yet never past bound + 1.
    capacity = std::max<std::uint64_t>(capacity, std::min<std::uint64_t>(check->size, bound + 1));
  }

  WholeFileRead read;
  WholeFile& file = read.file;
  std::size_t used = 0;
  // Nothing to check when there is no check, a zero size or an empty accept function.
  bool checked = check == nullptr || check->size == 0 || !check->accept;
  for (;;) {
    // The first pass allocates, since data_ starts null; later passes grow only when the buffer is
    // full.
    if (used == capacity || !file.data_) {
      if (used > bound) return Failed(ReadFailure::kTooLarge, EFBIG);
      // Doubles the buffer but caps it at bound + 1, the one spare byte that shows a file passed
      // the bound.
      const std::uint64_t grown = file.data_ ? std::min(2 * capacity, bound + 1) : capacity;
      void* bytes = std::realloc(file.data_.get(), static_cast<std::size_t>(grown));
      if (bytes == nullptr) return Failed(ReadFailure::kNoMemory, ENOMEM);
      // realloc has freed or moved the old block, so it is released rather than freed a second
      // time by reset.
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
    // Runs the check exactly once, when the prefix is complete; a file shorter than it reaches the
    // end first and is never checked.
    if (!checked && used == check->size) {
      if (!check->accept(file.data_.get(), used)) return Failed(ReadFailure::kRejected);
      checked = true;
    }
  }
  // The size excludes the unused tail of the buffer.
  file.size_ = used;
  return read;
}

WholeFileRead ReadWholeFile(const char* path, const FileLimits& limits,
                            const PrefixCheck* check) {
  if (path == nullptr) return Failed(ReadFailure::kOpen, EFAULT);
  const UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Failed(ReadFailure::kOpen, errno);
  struct stat status {};
  if (fstat(fd.get(), &status) != 0) return Failed(ReadFailure::kRead, errno);
  if (S_ISDIR(status.st_mode)) return Failed(ReadFailure::kDirectory, EISDIR);
  // Only a regular file's st_size is used; anything else reads as a stream under the stream bound.
  return WholeFileReader::Read(fd, S_ISREG(status.st_mode),
                               static_cast<std::uint64_t>(status.st_size), limits, check);
}

WholeFileRead ReadRegularFile(const char* path, std::uint64_t limit) {
  const RegularFileOpen opened = OpenRegularFile(path);
  if (!opened) return Failed(opened.failure, opened.error);
  return WholeFileReader::Read(opened.fd, true, opened.size, FileLimits{limit, limit}, nullptr);
}

std::string ReadFailureReason(const WholeFileRead& read) {
  return Reason(read.failure, read.error);
}

RegularFileOpen OpenRegularFile(const char* path) {
  RegularFileOpen opened;
  const auto fail = [&opened](ReadFailure failure, int error) {
    opened.fd.reset();
    opened.failure = failure;
    opened.error = error;
    // The descriptor was reset above, so a failure never carries an open file.
    return std::move(opened);
  };
  if (path == nullptr) return fail(ReadFailure::kOpen, EFAULT);
  // Non-blocking, so that a FIFO without a writer opens at once and is refused.
  int fd = -1;
  do {
    fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(ReadFailure::kOpen, errno);
  opened.fd.reset(fd);
  struct stat status {};
  if (fstat(fd, &status) != 0) return fail(ReadFailure::kRead, errno);
  if (S_ISDIR(status.st_mode)) return fail(ReadFailure::kDirectory, EISDIR);
  // A device, FIFO or socket is closed by fail without a read.
  if (!S_ISREG(status.st_mode)) return fail(ReadFailure::kNotRegular, 0);
  const int flags = fcntl(fd, F_GETFL);
  // The header promises a blocking descriptor; O_NONBLOCK was needed only so the open itself could
  // not wait.
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return fail(ReadFailure::kRead, errno);
  }
  opened.size = static_cast<std::uint64_t>(status.st_size);
  return opened;
}

std::string ReadFailureReason(const RegularFileOpen& open) {
  return Reason(open.failure, open.error);
}

}  // namespace common

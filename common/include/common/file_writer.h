// Output files written whole or not at all: one policy for every writer of the suite.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "common/unique_fd.h"

namespace common {

enum class WriteFailure {
  kNone,
  kOpen,       // the file could not be opened or made: `error` says why
  kDirectory,  // the path names a directory
  kWrite,      // write(2) or the close failed: `error` says why
  kCommit,     // the new file could not take the target's name: `error` says why
};

struct FileWrite {
  WriteFailure failure = WriteFailure::kNone;
  int error = 0;
  explicit operator bool() const { return failure == WriteFailure::kNone; }
};

// The reason of a failed write in the system's words ("No space left on device",
// "Is a directory", "File too large", ...); "" when nothing failed.
std::string WriteFailureReason(const FileWrite& write);

struct WriteOptions {
  mode_t new_file_mode = 0666;       // umask applied, as open(2) does
  bool wait_for_fifo_reader = true;  // false: a FIFO without a reader fails to open (ENXIO)
};

// A file written whole or not at all. The path is followed through its links
// (40 at most) to the file they name; the links stay as they are. A regular
// target, or a name where nothing is yet, gets a new file in the target's folder
// that takes the target's name only at Commit, after every byte and the close
// succeeded; an existing target's mode (and, where allowed, owner and group)
// carries over, and one that could not be opened for writing is refused as such.
// Other targets (a FIFO, a device, anything reached through /proc) are opened and
// written in place, truncated as fopen "w" does; so is a regular target mounted
// on its name, or one whose folder takes no new file while the target itself can
// be opened for writing.
// Where the file system has O_TMPFILE the new file has no name until Commit;
// elsewhere it is ".<name>.XXXXXX" beside the target, removed again on failure.
// Either way a run killed as Commit puts it in place may leave that name.
class FileReplacement {
 public:
  explicit FileReplacement(const std::string& path, const WriteOptions& options = {});
  // Uncommitted: the new file goes and the target is as it was (an in-place
  // target keeps what was written to it).
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // No failure so far.
  bool ok() const { return status_.failure == WriteFailure::kNone; }
  // All `size` bytes, or a failure that every later call keeps; false after Commit.
  bool Write(const void* bytes, std::size_t size);
  // Closes the file (its error checked), then puts it in place; the result of
  // the whole write. A second call returns the same.
  FileWrite Commit();
  const FileWrite& status() const { return status_; }

 private:
  void Fail(WriteFailure failure, int error);
  void OpenInPlace(const std::string& path, const WriteOptions& options);
  void OpenReplacement(const std::string& folder, const WriteOptions& options,
                       const struct stat* existing);
  int CreateNamed(mode_t mode);
  bool LinkUnnamed();
  void RemoveOwnName();
  void Discard();

  FileWrite status_;
  UniqueFd file_;
  UniqueFd folder_;        // the target's folder, for a replacement
  std::string name_;       // the target's name in it
  std::string temp_name_;  // the new file's name in it, while it has one
  dev_t device_ = 0;       // the new file's identity, so that only it is removed
  ino_t inode_ = 0;
  bool replacing_ = false;
  bool done_ = false;
};

// `size` bytes at `bytes` written to `path` through a FileReplacement.
FileWrite WriteWholeFile(const std::string& path, const void* bytes, std::size_t size,
                         const WriteOptions& options = {});

// SIGXFSZ ignored for the rest of the process: a write past the file size limit
// fails with EFBIG instead of ending the process.
void IgnoreFileSizeLimitSignal();

// Each of the descriptors 0, 1 and 2 that is closed is opened on /dev/null the
// wrong way round (0 write-only, 1 and 2 read-only, close-on-exec), so that no
// file the program opens takes its number and it still fails as a closed one
// would (EBADF). Left closed where /dev/null cannot be opened.
void ReserveStandardDescriptors();

}  // namespace common

// Output files written whole or not at all.
#include "common/file_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

namespace common {
namespace {

constexpr int kMaxLinks = 40;  // the system's own limit on a path's links
constexpr long kProcSuperMagic = 0x9fa0;
constexpr std::size_t kMaxWriteBytes = std::size_t{1} << 30;
constexpr int kNameAttempts = 100;

// Where a path leads: a name to replace or create in a folder, a target to write
// in place, or a failure.
struct Target {
  enum class Kind { kReplace, kInPlace, kFailed } kind = Kind::kFailed;
  std::string folder;
  std::string name;
  bool exists = false;
  struct stat status {};  // of an existing target
  WriteFailure failure = WriteFailure::kNone;
  int error = 0;
};

Target Failed(WriteFailure failure, int error) {
  Target target;
  target.failure = failure;
  target.error = error;
  return target;
}

Target InPlace() {
  Target target;
  target.kind = Target::Kind::kInPlace;
  return target;
}

bool OnProcfs(const char* folder) {
  struct statfs status {};
  return statfs(folder, &status) == 0 && static_cast<long>(status.f_type) == kProcSuperMagic;
}

bool ReadLink(const std::string& path, std::string& text) {
  text.assign(256, '\0');
  for (;;) {
    const ssize_t n = readlink(path.c_str(), &text[0], text.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return true;
    }
    text.resize(2 * text.size());
  }
}

// The final component's links followed by hand, each relative one against its
// link's folder, as the system follows them; the folders on the way the system
// resolves itself. A link on procfs (/dev/stdout's /proc/self/fd/1) names an
// open file, not a place for a new one: its path is written in place.
Target Resolve(const std::string& path) {
  std::string current = path;
  for (int links = 0;; ++links) {
    const std::size_t slash = current.rfind('/');
    Target target;
    target.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : current.substr(0, slash);
    target.name = slash == std::string::npos ? current : current.substr(slash + 1);
    if (target.name.empty()) {
      // "folder/": no file to replace; the open says what it is.
      struct stat status {};
      if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return Failed(WriteFailure::kDirectory, EISDIR);
      }
      return InPlace();
    }
    if (lstat(current.c_str(), &target.status) != 0) {
      if (errno != ENOENT) return Failed(WriteFailure::kOpen, errno);
      target.kind = Target::Kind::kReplace;
      return target;
    }
    if (!S_ISLNK(target.status.st_mode)) {
      if (S_ISDIR(target.status.st_mode)) return Failed(WriteFailure::kDirectory, EISDIR);
      if (!S_ISREG(target.status.st_mode)) return InPlace();
      target.kind = Target::Kind::kReplace;
      target.exists = true;
      return target;
    }
    if (links == kMaxLinks) return Failed(WriteFailure::kOpen, ELOOP);
    if (OnProcfs(target.folder.c_str())) return InPlace();
    std::string text;
    if (!ReadLink(current, text)) return Failed(WriteFailure::kOpen, errno);
    current = text[0] == '/' ? text : target.folder + "/" + text;
  }
}

bool IsMountRoot(int folder, const std::string& name, const struct stat& target) {
  struct statx status {};
  if (statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, 0, &status) == 0 &&
      (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  struct stat parent {};
  return fstat(folder, &parent) == 0 && parent.st_dev != target.st_dev;
}

int OpenRetried(int folder, const char* name, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = openat(folder, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A fresh hidden name for the new file beside `name`, within the system's
// limit on a name's length.
std::string FreshName(const std::string& name) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::size_t kSuffix = 6;
  unsigned char random[kSuffix] = {};
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                              (static_cast<unsigned long long>(getpid()) << 20) ^
                              reinterpret_cast<std::uintptr_t>(&now);
    for (unsigned char& byte : random) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      byte = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::string fresh = "." + name.substr(0, NAME_MAX - kSuffix - 2) + ".";
  for (unsigned char byte : random) fresh += kLetters[byte % (sizeof kLetters - 1)];
  return fresh;
}

}  // namespace

std::string WriteFailureReason(const FileWrite& write) {
  if (write.failure == WriteFailure::kNone) return "";
  if (write.failure == WriteFailure::kDirectory) return std::strerror(EISDIR);
  return std::strerror(write.error);
}

FileReplacement::FileReplacement(const std::string& path, const WriteOptions& options) {
  if (path.empty()) {
    Fail(WriteFailure::kOpen, ENOENT);
    return;
  }
  const Target target = Resolve(path);
  switch (target.kind) {
    case Target::Kind::kFailed:
      Fail(target.failure, target.error);
      return;
    case Target::Kind::kInPlace:
      OpenInPlace(path, options);
      return;
    case Target::Kind::kReplace:
      name_ = target.name;
      OpenReplacement(target.folder, options, target.exists ? &target.status : nullptr);
      if (!file_ && ok()) OpenInPlace(path, options);
      return;
  }
}

FileReplacement::~FileReplacement() {
  if (!done_) Discard();
}

void FileReplacement::Fail(WriteFailure failure, int error) {
  status_.failure = failure;
  status_.error = error;
}

void FileReplacement::OpenInPlace(const std::string& path, const WriteOptions& options) {
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC;
  if (!options.wait_for_fifo_reader) flags |= O_NONBLOCK;
  const int fd = OpenRetried(AT_FDCWD, path.c_str(), flags, options.new_file_mode);
  if (fd < 0) {
    Fail(errno == EISDIR ? WriteFailure::kDirectory : WriteFailure::kOpen, errno);
    return;
  }
  file_.reset(fd);
  if ((flags & O_NONBLOCK) != 0) {
    const int now = fcntl(fd, F_GETFL);
    if (now == -1 || fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) Fail(WriteFailure::kOpen, errno);
  }
}

// Leaves `file_` empty without a failure where the target is to be written in
// place after all.
void FileReplacement::OpenReplacement(const std::string& folder, const WriteOptions& options,
                                      const struct stat* existing) {
  const int dir = OpenRetried(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) {
    Fail(WriteFailure::kOpen, errno);
    return;
  }
  folder_.reset(dir);
  struct statfs system {};
  if (fstatfs(dir, &system) == 0 && static_cast<long>(system.f_type) == kProcSuperMagic) {
    folder_.reset();
    return;
  }
  // A file mounted on its name (a bind mount) cannot be renamed over.
  if (existing != nullptr && IsMountRoot(dir, name_, *existing)) {
    folder_.reset();
    return;
  }
  // A file that could not be opened for writing is not replaced either.
  if (existing != nullptr && faccessat(dir, name_.c_str(), W_OK, AT_EACCESS) != 0) {
    Fail(WriteFailure::kOpen, errno);
    return;
  }

  const mode_t mode = existing != nullptr ? existing->st_mode & 07777 : options.new_file_mode;
  int fd = OpenRetried(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  // Without O_TMPFILE in the kernel the flag opens the folder itself.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) fd = CreateNamed(mode);
  if (fd < 0) {
    const int error = errno;
    // A folder that takes no new file: the file is written in place, as it could be before.
    if (existing != nullptr && (error == EACCES || error == EPERM || error == EROFS)) {
      const int target = OpenRetried(dir, name_.c_str(),
                                     O_WRONLY | O_TRUNC | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0);
      if (target < 0) {
        Fail(WriteFailure::kOpen, errno);
        return;
      }
      file_.reset(target);
      folder_.reset();
      return;
    }
    Fail(WriteFailure::kOpen, error);
    return;
  }
  file_.reset(fd);
  replacing_ = true;
  struct stat created {};
  if (fstat(fd, &created) != 0) {
    Fail(WriteFailure::kOpen, errno);
    return;
  }
  device_ = created.st_dev;
  inode_ = created.st_ino;
  if (existing != nullptr) {
    // Best effort: a change of owner takes root, and a file system may keep no modes.
    // The owner first: fchown clears the set-id bits.
    (void)!fchown(fd, existing->st_uid, existing->st_gid);
    (void)!fchmod(fd, existing->st_mode & 07777);
  }
}

int FileReplacement::CreateNamed(mode_t mode) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = FreshName(name_);
    const int fd = OpenRetried(folder_.get(), name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      temp_name_ = std::move(name);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Gives the unnamed new file a fresh name in the folder.
bool FileReplacement::LinkUnnamed() {
  const std::string own = "/proc/self/fd/" + std::to_string(file_.get());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = FreshName(name_);
    // AT_EMPTY_PATH takes a capability; the /proc path does not.
    if (linkat(file_.get(), "", folder_.get(), name.c_str(), AT_EMPTY_PATH) == 0 ||
        (errno != EEXIST &&
         linkat(AT_FDCWD, own.c_str(), folder_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0)) {
      temp_name_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) {
      Fail(WriteFailure::kCommit, errno);
      return false;
    }
  }
  Fail(WriteFailure::kCommit, EEXIST);
  return false;
}

bool FileReplacement::Write(const void* bytes, std::size_t size) {
  if (done_ || !ok()) return false;
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = ::write(file_.get(), next, std::min(size, kMaxWriteBytes));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(WriteFailure::kWrite, errno);
      return false;
    }
    if (n == 0) {
      Fail(WriteFailure::kWrite, EIO);
      return false;
    }
    next += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

FileWrite FileReplacement::Commit() {
  if (done_) return status_;
  done_ = true;
  if (!ok() || (replacing_ && temp_name_.empty() && !LinkUnnamed())) {
    Discard();
    return status_;
  }
  // Deferred write errors (a full disk over NFS, a quota) show at the close.
  if (::close(file_.release()) != 0) {
    Fail(WriteFailure::kWrite, errno);
    Discard();
    return status_;
  }
  if (replacing_) {
    if (renameat(folder_.get(), temp_name_.c_str(), folder_.get(), name_.c_str()) != 0) {
      Fail(WriteFailure::kCommit, errno);
      Discard();
      return status_;
    }
    temp_name_.clear();
  }
  folder_.reset();
  return status_;
}

void FileReplacement::RemoveOwnName() {
  struct stat named {};
  if (fstatat(folder_.get(), temp_name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      named.st_dev == device_ && named.st_ino == inode_) {
    unlinkat(folder_.get(), temp_name_.c_str(), 0);
  }
  temp_name_.clear();
}

void FileReplacement::Discard() {
  file_.reset();
  if (!temp_name_.empty()) RemoveOwnName();
  folder_.reset();
}

FileWrite WriteWholeFile(const std::string& path, const void* bytes, std::size_t size,
                         const WriteOptions& options) {
  FileReplacement file(path, options);
  file.Write(bytes, size);
  return file.Commit();
}

void IgnoreFileSizeLimitSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void ReserveStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open by now, so the open takes `fd` itself.
    const int opened =
        open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY | O_CLOEXEC);
    if (opened < 0 || opened == fd) continue;
    dup3(opened, fd, O_CLOEXEC);
    close(opened);
  }
}

}  // namespace common

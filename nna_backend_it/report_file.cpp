// The googletest report: where the output option sends it, held in memory while the tests run.
#include "report_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

namespace velmor {

namespace {

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

bool IsDirectory(const char* path) {
  struct stat status {};
  return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// googletest's reading of "--gtest_<name>=<value>": the value, or null.
const char* FlagValue(const char* arg, const std::string& name) {
  const std::string prefix = "--gtest_" + name + "=";
  return std::strncmp(arg, prefix.c_str(), prefix.size()) == 0 ? arg + prefix.size() : nullptr;
}

// "xml" of "xml:path"; the whole flag without a ":".
std::string OutputFormat(const std::string& outputFlag) {
  return outputFlag.substr(0, outputFlag.find(':'));
}

std::string SystemError(int error) { return std::strerror(error); }

// SIGPIPE ignored while this lives: a FIFO whose reader has gone fails the write.
class IgnoredSigpipe {
 public:
  IgnoredSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &saved_);
  }
  ~IgnoredSigpipe() { ::sigaction(SIGPIPE, &saved_, nullptr); }
  IgnoredSigpipe(const IgnoredSigpipe&) = delete;
  IgnoredSigpipe& operator=(const IgnoredSigpipe&) = delete;

 private:
  struct sigaction saved_ {};
};

// The folders before the file name of `path`, made where missing as googletest
// makes them (mode 0777, one that appears meanwhile is fine); each one made is
// added to `made`, outermost first.
std::string MakeFolders(const std::string& path, std::vector<std::string>& made) {
  std::string prefix = path;
  for (std::size_t end = 1; end < path.size(); ++end) {
    if (path[end] != '/' || path[end - 1] == '/') continue;
    prefix[end] = '\0';
    const char* folder = prefix.c_str();
    if (!IsDirectory(folder)) {
      if (::mkdir(folder, 0777) == 0) {
        made.emplace_back(folder);
      } else {
        const int error = errno;
        // Something that is no folder stands in the way.
        if (!IsDirectory(folder)) return SystemError(error == EEXIST ? ENOTDIR : error);
      }
    }
    prefix[end] = '/';
  }
  return "";
}

// Opens `path` for writing as fopen(path, "w") does; `created` tells whether
// the call made the file.
int OpenForWriting(const std::string& path, bool& created) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  created = fd >= 0;
  if (fd < 0 && errno == EEXIST) {
    // An existing file, a FIFO (waiting for its reader), a device, a link.
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
  }
  return fd;
}

bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies the `size` bytes of `from` into `to`; empty, or why not.
std::string CopyBytes(int from, off_t size, int to) {
  constexpr std::size_t kChunk = 64 * 1024;
  const std::unique_ptr<char[]> chunk(new char[kChunk]);
  for (off_t done = 0; done < size;) {
    const ssize_t n = ::pread(from, chunk.get(), kChunk, done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemError(errno);
    if (n == 0) break;
    if (!WriteAll(to, chunk.get(), static_cast<std::size_t>(n))) return SystemError(errno);
    done += n;
  }
  return "";
}

}  // namespace

std::string OutputFlagAfterParsing(const std::string& preset, int argc, char** argv) {
  std::string flag = preset;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    if (const char* value = FlagValue(argv[i], "output")) {
      flag = value;
      continue;
    }
    const char* file = FlagValue(argv[i], "flagfile");
    // googletest reads a file of its size; a stream it reads as empty, or fails on.
    struct stat status {};
    if (file == nullptr || ::stat(file, &status) != 0 || !S_ISREG(status.st_mode)) continue;
    std::ifstream lines(file, std::ios::binary);
    std::string line;
    while (std::getline(lines, line)) {
      if (const char* value = FlagValue(line.c_str(), "output")) flag = value;
    }
  }
  return flag;
}

std::string ReportFilePath(const std::string& outputFlag, const std::string& startDir,
                           const std::string& programPath) {
  const std::size_t colon = outputFlag.find(':');
  const std::string format = OutputFormat(outputFlag);
  if (format != "xml" && format != "json") return "";

  std::string dir = startDir;
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  if (colon == std::string::npos) return dir + "/test_detail." + format;

  std::string path = outputFlag.substr(colon + 1);
  if (path.empty() || path.front() != '/') path = dir + "/" + path;
  if (path.back() != '/') return path;

  const std::string base = path + std::filesystem::path(programPath).filename().string();
  std::string candidate = base + "." + format;
  for (unsigned number = 1; Exists(candidate); ++number) {
    candidate = base + "_" + std::to_string(number) + "." + format;
  }
  return candidate;
}

HeldReport::HeldReport(const std::string& outputFlag) {
  const std::string format = OutputFormat(outputFlag);
  if (format != "xml" && format != "json") return;
  fd_ = ::memfd_create("gtest_report", MFD_CLOEXEC);
  if (fd_ < 0) {
    error_ = SystemError(errno);
    flag_ = "--gtest_output=";
    return;
  }
  flag_ = "--gtest_output=" + format + ":/proc/self/fd/" + std::to_string(fd_);
}

HeldReport::~HeldReport() {
  if (fd_ >= 0) ::close(fd_);
}

std::string HeldReport::WriteTo(const std::string& path) const {
  if (fd_ < 0) return error_;
  struct stat held {};
  if (::fstat(fd_, &held) != 0) return SystemError(errno);
  if (held.st_size == 0) return "";

  std::vector<std::string> made;
  std::string error = MakeFolders(path, made);
  bool created = false;
  if (error.empty()) {
    const int out = OpenForWriting(path, created);
    if (out < 0) {
      error = SystemError(errno);
    } else {
      const IgnoredSigpipe ignored;
      error = CopyBytes(fd_, held.st_size, out);
      if (::close(out) != 0 && error.empty()) error = SystemError(errno);
    }
  }
  if (!error.empty()) {
    if (created) ::unlink(path.c_str());
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) ::rmdir(folder->c_str());
  }
  return error;
}

}  // namespace velmor

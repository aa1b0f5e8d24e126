// The googletest report: where the output option sends it, held in memory while the tests run.
#include "report_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "common/file_writer.h"
#include "common/whole_file.h"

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

// Why googletest cannot read `file` as a flag file; empty when it can. Its lines
// go to `lines`.
std::string ReadFlagFile(const char* file, std::string& lines) {
  // Opened without waiting for a FIFO's writer, and read from the file checked.
  const common::WholeFileRead read = common::ReadRegularFile(file, kMaxFlagFileBytes);
  if (!read) return common::ReadFailureReason(read);
  lines.assign(read.file.view());
  return "";
}

// A write into the memory file stops at the file size limit (SIGXFSZ ignored):
// one that reaches it holds a cut report.
bool ReachesFileSizeLimit(off_t size) {
  struct rlimit limit {};
  return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
         static_cast<rlim_t>(size) >= limit.rlim_cur;
}

ReportWrite Failed(std::string reason) {
  return {ReportWrite::Outcome::kFailed, std::move(reason)};
}

// The folders before the file name of `path`, made where missing as googletest
// makes them (mode 0777, one that appears meanwhile is fine).
std::string MakeFolders(const std::string& path) {
  std::string prefix = path;
  for (std::size_t end = 1; end < path.size(); ++end) {
    if (path[end] != '/' || path[end - 1] == '/') continue;
    prefix[end] = '\0';
    const char* folder = prefix.c_str();
    if (!IsDirectory(folder) && ::mkdir(folder, 0777) != 0) {
      const int error = errno;
      // Something that is no folder stands in the way.
      if (!IsDirectory(folder)) return SystemError(error == EEXIST ? ENOTDIR : error);
    }
    prefix[end] = '/';
  }
  return "";
}

struct Unmap {
  std::size_t size;
  void operator()(void* bytes) const { ::munmap(bytes, size); }
};

}  // namespace

IgnoredSignal::IgnoredSignal(int signal) : signal_(signal) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(signal_, &ignore, &saved_);
}

IgnoredSignal::~IgnoredSignal() { ::sigaction(signal_, &saved_, nullptr); }

FlagParse ParseFlags(const std::string& preset, int argc, char** argv) {
  FlagParse parse;
  parse.outputFlag = preset;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    if (const char* value = FlagValue(argv[i], "output")) {
      parse.outputFlag = value;
      continue;
    }
    const char* file = FlagValue(argv[i], "flagfile");
    if (file == nullptr) continue;
    std::string bytes;
    parse.reason = ReadFlagFile(file, bytes);
    if (!parse.reason.empty()) {
      parse.badFlagFile = file;
      return parse;
    }
    // googletest's lines: split at each "\n", each read as a C string.
    std::string_view rest = bytes;
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      const std::string line(rest.substr(0, end));
      if (const char* value = FlagValue(line.c_str(), "output")) parse.outputFlag = value;
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  return parse;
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
  // googletest opens the memory file again by its name once the tests have
  // run, and aborts when no descriptor is left for that.
  const int spare = fd_ < 0 ? -1 : ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (spare < 0) {
    error_ = SystemError(errno);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    flag_ = "--gtest_output=";
    return;
  }
  ::close(spare);
  flag_ = "--gtest_output=" + format + ":/proc/self/fd/" + std::to_string(fd_);
}

HeldReport::~HeldReport() {
  if (fd_ >= 0) ::close(fd_);
}

ReportWrite HeldReport::WriteTo(const std::string& path, bool googletestWrote) {
  if (fd_ < 0) return googletestWrote ? Failed(error_) : ReportWrite{};
  struct stat held {};
  if (::fstat(fd_, &held) != 0) return Failed(SystemError(errno));
  if (held.st_size == 0 && !googletestWrote) return {};
  if (ReachesFileSizeLimit(held.st_size)) return Failed(SystemError(EFBIG));
  if (held.st_size == 0) return Failed("no report was written");

  const std::string folders = MakeFolders(path);
  if (!folders.empty()) return Failed(folders);
  // Read through a mapping, so that the memory file's descriptor is free for
  // the writer, which takes one for the folder and one for the new file.
  const auto size = static_cast<std::size_t>(held.st_size);
  void* const bytes = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
  if (bytes == MAP_FAILED) return Failed(SystemError(errno));
  const std::unique_ptr<void, Unmap> mapping(bytes, Unmap{size});
  ::close(fd_);
  fd_ = -1;
  // A FIFO whose reader has gone fails the write.
  const IgnoredSignal ignored(SIGPIPE);
  // Written whole or not at all: a file that was there stays as it was, and
  // a new one takes its name only once complete.
  const common::FileWrite written = common::WriteWholeFile(path, bytes, size);
  if (!written) return Failed(common::WriteFailureReason(written));
  return {ReportWrite::Outcome::kWritten, ""};
}

}  // namespace velmor

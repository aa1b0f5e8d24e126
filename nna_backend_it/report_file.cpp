// The googletest report file: where the output option sends it, and whether it can be written.
#include "report_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace velmor {

namespace {

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

std::string ReportFilePath(const std::string& outputFlag, const std::string& startDir,
                           const std::string& programPath) {
  const std::size_t colon = outputFlag.find(':');
  const std::string format = outputFlag.substr(0, colon);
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

std::string ReportFileError(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code error;
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) return error.message();
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  const bool created = fd >= 0;
  if (!created && errno == EEXIST) fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  if (created) ::unlink(path.c_str());
  return "";
}

}  // namespace velmor

// Temporary directories and whole-file helpers for test fixtures.
#include "temp_dir.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace testsupport {

TempDir::TempDir() {
  // mkdtemp replaces the XXXXXX in place and creates the directory with mode 0700, so path_ takes
  // the name it chose.
  std::string pattern = (std::filesystem::temp_directory_path() / "suite-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps removal failures from throwing out of the destructor; they are
  // ignored.
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Binary mode and istreambuf_iterator keep every byte, including '\r' and NUL.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void MakeFullDevice(const std::filesystem::path& path) {
  // mknod of a character device needs privilege. When it is refused, the errno text goes into the
  // exception.
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    throw std::runtime_error("mknod " + path.string() + ": " + std::strerror(errno));
  }
}

}  // namespace testsupport

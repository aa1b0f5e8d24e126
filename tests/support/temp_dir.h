// A fresh temporary directory per test, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Whole-file helpers for fixtures.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// A character device of the "full" kind (1, 7) made at `path`, in a folder of the
// test's own: writes to it fail with ENOSPC, and nothing the code under test does
// to it can touch the machine's /dev/full. Throws where mknod is refused.
void MakeFullDevice(const std::filesystem::path& path);

}  // namespace testsupport

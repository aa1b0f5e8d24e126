// Helpers of the runner's fuzz targets: a failed check aborts, standard output captured.
#pragma once

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace fuzzsupport {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// Standard output goes to a string while this lives.
class CapturedStdout {
 public:
  CapturedStdout() : saved_(std::cout.rdbuf(text_.rdbuf())) {}
  ~CapturedStdout() { std::cout.rdbuf(saved_); }
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;
  std::string Text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* saved_;
};

}  // namespace fuzzsupport

// An owned stdio stream, closed when its owner goes.
#pragma once

#include <cstdio>
#include <memory>

namespace common {

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};

using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace common

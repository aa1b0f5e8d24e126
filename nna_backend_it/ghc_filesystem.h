// ghc::filesystem where the build found it, else std::filesystem under the ghc::filesystem names.
#pragma once

#if defined(NNA_IT_HAVE_GHC_FILESYSTEM)
#include <ghc/filesystem.hpp>
#else
#include <filesystem>

namespace ghc {
namespace filesystem = std::filesystem;
}  // namespace ghc
#endif

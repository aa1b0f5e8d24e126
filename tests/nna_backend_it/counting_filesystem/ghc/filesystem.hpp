// std::filesystem under the ghc::filesystem names, resolutions counted, for the search tests.
#pragma once

#include <filesystem>
#include <system_error>

namespace ghc {
namespace filesystem {

using namespace std::filesystem;

// Calls of canonical and status since the test set them to 0.
inline int canonicalCalls = 0;
inline int statusCalls = 0;
// Every resolution fails as in a folder that may be listed but not searched,
// which root cannot make.
inline bool searchDenied = false;

inline path canonical(const path& p) {
  ++canonicalCalls;
  if (searchDenied) {
    throw filesystem_error("cannot make canonical path", p,
                           std::make_error_code(std::errc::permission_denied));
  }
  return std::filesystem::canonical(p);
}

inline file_status status(const path& p, std::error_code& error) noexcept {
  ++statusCalls;
  if (searchDenied) {
    error = std::make_error_code(std::errc::permission_denied);
    return file_status(file_type::none);
  }
  return std::filesystem::status(p, error);
}

}  // namespace filesystem
}  // namespace ghc

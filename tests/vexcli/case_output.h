// Small checks on vexcli console output shared by the case tests.
#pragma once

#include <regex>
#include <string>

namespace vexcli_test {

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The framework's verdict line of one case.
inline std::string Verdict(const std::string& id, const std::string& name, bool ok) {
  return "\n case id: " + id + " (" + name + ") :" + (ok ? "succeeded" : "failed") + "\n";
}

// Replaces the number in every "device fd:N" and "fd:N" with "N": descriptors vary between runs.
inline std::string NormaliseFds(const std::string& text) {
  static const std::regex fd(R"(fd:-?[0-9]+)");
  return std::regex_replace(text, fd, "fd:N");
}

inline size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size())) ++n;
  return n;
}

}  // namespace vexcli_test

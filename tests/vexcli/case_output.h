// Small checks on vexcli console output shared by the case tests.
#pragma once

#include <regex>
#include <sstream>
#include <string>

namespace vexcli_test {

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The exit status that the verdict line ending `out` calls for: 1 for "failed", 0 for "succeeded",
// -1 without one.
inline int StatusOfVerdict(const std::string& out) {
  static const std::regex verdict(R"(\n case id: -?[0-9]+ \(.*\) :(succeeded|failed)\n$)");
  std::smatch m;
  if (!std::regex_search(out, m, verdict)) return -1;
  return m[1] == "failed" ? 1 : 0;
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

// The lines of one function, in order, without their "[func:L] " prefix (line numbers normalised to L).
inline std::string LinesOf(const std::string& out, const std::string& func) {
  std::istringstream in(out);
  std::string line, picked;
  while (std::getline(in, line))
    if (line.rfind("[" + func + ":L] ", 0) == 0) picked += line.substr(func.size() + 5) + "\n";
  return picked;
}

}  // namespace vexcli_test

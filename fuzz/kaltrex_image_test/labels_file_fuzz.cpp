// Fuzz target: the labels file read by LoadModelOutputLabels.
#include "fuzz_support.h"
#include "multiple_input_multiple_output.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using fuzzsupport::Check;

// Far beyond a real labels file, quick, and under every bound of the reader.
constexpr size_t kMaxInput = 256 * 1024;

// Non-empty pieces of `text` between `delimiter`s.
std::vector<std::string> Pieces(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  std::string piece;
  for (const char c : text) {
    if (c != delimiter) {
      piece.push_back(c);
    } else if (!piece.empty()) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

// The labels by the file's rule, written plainly: per line, the names after
// the last ':' separated by ',', blanks stripped; a line of no text gives none.
std::vector<std::vector<std::string>> Reference(const uint8_t* data, size_t size) {
  std::vector<std::vector<std::string>> labels;
  std::string line;
  const auto add = [&labels](const std::string& text) {
    const std::vector<std::string> parts = Pieces(text, ':');
    if (parts.empty()) return;
    std::vector<std::string> names = Pieces(parts.back(), ',');
    for (std::string& name : names) {
      const auto first = name.find_first_not_of(' ');
      name = first == std::string::npos ? std::string()
                                        : name.substr(first, name.find_last_not_of(' ') - first + 1);
    }
    labels.push_back(std::move(names));
  };
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      add(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(data[i]));
    }
  }
  if (!line.empty()) add(line);
  return labels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  static fuzzsupport::MemoryFile file;
  const std::vector<std::vector<std::string>> labels = LoadModelOutputLabels(file.Hold(data, size));
  const auto lines = std::count(data, data + size, '\n') + 1;
  Check(labels.size() <= static_cast<std::size_t>(lines));
  for (const std::vector<std::string>& names : labels) {
    for (const std::string& name : names) {
      Check(name.find_first_of(":,\n") == std::string::npos);
      Check(name.empty() || (name.front() != ' ' && name.back() != ' '));
    }
  }
  Check(labels == Reference(data, size));
  return 0;
}

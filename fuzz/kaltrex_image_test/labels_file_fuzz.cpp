// Fuzz target: the labels file read by LoadModelOutputLabels.
#include "fuzz_support.h"
#include "multiple_input_multiple_output.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using fuzzsupport::Check;

// Far beyond a real labels file; keeps every input quick.
constexpr size_t kMaxInput = 1 << 20;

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
  return 0;
}

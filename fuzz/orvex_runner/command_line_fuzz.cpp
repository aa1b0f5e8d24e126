// Fuzz target: the runner's command line, one argument per NUL-separated piece of the input.
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "runner_options.h"
#include "tensor_setup.h"

namespace {

using fuzzsupport::Check;

// Far beyond any real command line; keeps every input quick.
constexpr size_t kMaxInput = 1 << 20;

bool HasSpace(const std::string& text) {
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// Trimmed at both ends, or made only of the trimmed characters and kept as given.
bool IsTrimmedDevice(const std::string& item) {
  static const char kSpace[] = "\t\n\v\f\r ";
  if (item.empty()) return false;
  if (item.find_first_not_of(kSpace) == std::string::npos) return true;
  return std::string(kSpace).find(item.front()) == std::string::npos &&
         std::string(kSpace).find(item.back()) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  std::vector<std::string> args = {"orvex_runner"};
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string::size_type start = 0;
  while (start < bytes.size()) {
    std::string::size_type end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    args.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);

  RunnerOptions record;
  record.model_path = "untouched";
  std::string text;
  switch (ParseRunnerCommandLine(static_cast<int>(args.size()), argv.data(), record, text)) {
    case RunnerOptionsOutcome::kHelp:
      Check(!text.empty() && record.model_path == "untouched");
      return 0;
    case RunnerOptionsOutcome::kError:
      Check(text.find("\n\n") != std::string::npos && record.model_path == "untouched");
      return 0;
    case RunnerOptionsOutcome::kFilled:
      break;
  }
  Check(!HasSpace(record.framework) && !HasSpace(record.input_shape));
  for (const std::string& device : record.compute_device) Check(IsTrimmedDevice(device));

  // The run's next reader of the record's texts.
  fuzzsupport::CapturedStdout captured;
  std::vector<velmor::TensorShape> shapes;
  ParseInputShapes(record.input_shape, shapes);
  return 0;
}

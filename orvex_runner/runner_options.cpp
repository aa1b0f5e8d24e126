// The model runner's option table, parsing, help and error reporting.
#include "runner_options.h"

#include "common/option_lists.h"
#include "common/standard_output.h"

#include <cctype>
#include <iostream>
#include <utility>

namespace {

// Options in "Group" and "InternalGroup" appear in the help as separate sections. Every option
// except help has a default, so each read in ReadRunnerOptions finds a value.
void AddOptions(cxxopts::Options& options) {
  using common::ListValue;
  using common::Number;
  using cxxopts::value;
  options.add_options("Group")
      ("h,help", "Display help messages", value<bool>(), "")
      ("model_path", "Path to the model", value<std::string>()->default_value(""), "")
      ("dynamic_backend", "Path to the dynamic backend", value<std::string>()->default_value(""), "")
      ("input_shape", "input shape", value<std::string>()->default_value(""), "")
      ("framework", "model framework", value<std::string>()->default_value("oir"), "")
      ("output_path", "output_path", value<std::string>()->default_value(""), "")
      ("data_path", "data_path", ListValue<std::string>()->default_value(""), "")
      ("multidata_path", "multidata_path", value<std::string>()->default_value(""), "")
      ("multidata_output_path", "multidata_output_path", value<std::string>()->default_value(""), "")
      ("compute_device", "compute_device", ListValue<std::string>()->default_value(""), "")
      ("data_layerout", "data_layerout", ListValue<uint32_t>()->default_value(""), "")
      ("input_datatype", "input_datatype", ListValue<uint32_t>()->default_value(""), "")
      ("saveInOutBin", "saveInOutBin", value<bool>()->default_value("false"), "")
      ("model_type", "model_type", Number<int32_t>()->default_value("0"), "")
      ("profiling", "whether to turn on profiling", Number<int32_t>()->default_value("0"), "")
      ("save_cache", "whether to save ONM cache", value<bool>()->default_value("false"), "")
      ("cache_path", "ONM cache path", value<std::string>()->default_value(""), "")
      ("version", "show current aisdk version", value<bool>()->default_value("false"), "")
      ("udo_lib_path", "path to the udo lib file", value<std::string>()->default_value(""), "")
      ("load_from_buffer", "load network from buffer, test load from buffer api",
       value<bool>()->default_value("false"), "")
      ("run_loop", "inference loop", Number<int32_t>()->default_value("1"), "")
      ("warmup", "warmup", Number<int32_t>()->default_value("0"), "");
  options.add_options("InternalGroup")
      ("backend_config_path", "path to the backend config file",
       value<std::string>()->default_value(""), "")
      ("threads", "threads", Number<int32_t>()->default_value("0"), "")
      ("use_runtime_memory", "use runtime allocated memory for network intput and output buffer",
       value<bool>()->default_value("false"), "")
      ("use_fd_create_inout_tensors", "AIP TEST: use fd to create input tensors and output tesnors",
       value<bool>()->default_value("false"), "")
      ("dp_optimize", "dynamic path optimize", value<bool>()->default_value("false"), "")
      ("setBackendsMode", "setBackendsMode", Number<int32_t>()->default_value("0"), "");
}

// The empty name also selects options added without a group.
const std::vector<std::string> kHelpGroups = {"", "Group", "InternalGroup"};

// Removes every whitespace character, including those inside the text, e.g. " 1, 3 ,224 " becomes
// "1,3,224".
void RemoveSpace(std::string& text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) kept.push_back(c);
  }
  text = std::move(kept);
}

// Trims an item that holds at least one character outside the set.
std::string Trim(const std::string& item) {
  static const char kSpace[] = "\t\n\v\f\r ";
  const std::string::size_type last = item.find_last_not_of(kSpace);
  if (last == std::string::npos) return item;
  // The start index comes from the whole item and is never past `last`, so cutting the tail first
  // keeps it valid. For example, "  NPU \n" becomes "NPU".
  return item.substr(0, last + 1).substr(item.find_first_not_of(kSpace));
}

}  // namespace

RunnerOptionsOutcome ParseRunnerCommandLine(int argc, char** argv, RunnerOptions& record,
                                            std::string& text) {
  // A missing or null argv[0] gives an empty program name for the help text.
  const std::string program = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "";
  cxxopts::Options options(program, "Options");
  // Unknown options do not raise an error.
  options.allow_unrecognised_options();
  AddOptions(options);
  // The lambda changes this to kHelp. It stays kFilled when the record is assigned, and it is not
  // read when an OptionError is caught.
  RunnerOptionsOutcome outcome = RunnerOptionsOutcome::kFilled;
  try {
    // The library's matcher recurses per character: its stack must not be the
    // process's, whose size the caller's ulimit decides.
    common::ParseOnOwnStack([&] {
      const std::vector<const char*> args = common::CheckOptionArguments(options, argc, argv);
      const cxxopts::ParseResult result =
          options.parse(static_cast<int>(args.size()), args.data());
      if (result.count("help") != 0) {
        text = options.help(kHelpGroups);
        outcome = RunnerOptionsOutcome::kHelp;
        return;
      }
      // Assigned only after a complete parse, so on an option error the caller's record is left as
      // it was.
      record = ReadRunnerOptions(result);
    });
  } catch (const common::OptionError& error) {
    // The error text, an empty line, then the full help text.
    text = std::string(error.what()) + "\n\n" + options.help(kHelpGroups);
    return RunnerOptionsOutcome::kError;
  }
  return outcome;
}

int ParseRunnerOptions(int argc, char** argv, RunnerOptions& options) {
  std::string text;
  // Help text goes to standard output and error text to standard error.
  switch (ParseRunnerCommandLine(argc, argv, options, text)) {
    case RunnerOptionsOutcome::kFilled:
      return 0;
    case RunnerOptionsOutcome::kHelp:
      std::cout << text << '\n';
      common::ExitAfterStandardOutput("orvex_runner", 0);
    case RunnerOptionsOutcome::kError:
      break;
  }
  std::cerr << text << '\n';
  return 1;
}

// Every option is read through as<T> or ListItems. Only input_shape, framework and compute_device
// are changed after reading.
RunnerOptions ReadRunnerOptions(const cxxopts::ParseResult& result) {
  RunnerOptions options;
  options.model_path = result["model_path"].as<std::string>();
  options.dynamic_backend = result["dynamic_backend"].as<std::string>();
  options.input_shape = result["input_shape"].as<std::string>();
  RemoveSpace(options.input_shape);
  options.framework = result["framework"].as<std::string>();
  RemoveSpace(options.framework);
  options.output_path = result["output_path"].as<std::string>();
  options.data_path = common::ListItems<std::string>(result, "data_path");
  options.multidata_path = result["multidata_path"].as<std::string>();
  options.multidata_output_path = result["multidata_output_path"].as<std::string>();
  // Each item is trimmed, and items that end up empty are dropped.
  for (const std::string& item : common::ListItems<std::string>(result, "compute_device")) {
    std::string trimmed = Trim(item);
    if (!trimmed.empty()) options.compute_device.push_back(std::move(trimmed));
  }
  options.data_layerout = common::ListItems<uint32_t>(result, "data_layerout");
  options.input_datatype = common::ListItems<uint32_t>(result, "input_datatype");
  options.saveInOutBin = result["saveInOutBin"].as<bool>();
  options.model_type = result["model_type"].as<int32_t>();
  options.profiling = result["profiling"].as<int32_t>();
  options.save_cache = result["save_cache"].as<bool>();
  options.cache_path = result["cache_path"].as<std::string>();
  options.version = result["version"].as<bool>();
  options.udo_lib_path = result["udo_lib_path"].as<std::string>();
  options.load_from_buffer = result["load_from_buffer"].as<bool>();
  options.run_loop = result["run_loop"].as<int32_t>();
  options.warmup = result["warmup"].as<int32_t>();
  options.backend_config_path = result["backend_config_path"].as<std::string>();
  options.threads = result["threads"].as<int32_t>();
  options.use_runtime_memory = result["use_runtime_memory"].as<bool>();
  options.use_fd_create_inout_tensors = result["use_fd_create_inout_tensors"].as<bool>();
  options.dp_optimize = result["dp_optimize"].as<bool>();
  options.setBackendsMode = result["setBackendsMode"].as<int32_t>();
  return options;
}

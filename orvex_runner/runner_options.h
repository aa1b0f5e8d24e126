// The model runner's option record and its command-line front.
#pragma once

#include <cxxopts.hpp>

#include <cstdint>
#include <string>
#include <vector>

// One value per option (all but help), each field named after its option.
struct RunnerOptions {
  std::string model_path;
  std::string dynamic_backend;
  std::string framework;
  std::vector<std::string> compute_device;
  std::string input_shape;
  std::vector<std::string> data_path;
  std::string multidata_path;
  std::string multidata_output_path;
  std::vector<uint32_t> input_datatype;
  std::string output_path;
  std::vector<uint32_t> data_layerout;
  bool saveInOutBin = false;
  int32_t model_type = 0;
  int32_t profiling = 0;
  bool save_cache = false;
  std::string cache_path;
  bool version = false;
  std::string udo_lib_path;
  bool load_from_buffer = false;
  int32_t run_loop = 0;
  int32_t warmup = 0;
  std::string backend_config_path;
  int32_t threads = 0;
  bool use_runtime_memory = false;
  bool use_fd_create_inout_tensors = false;
  bool dp_optimize = false;
  int32_t setBackendsMode = 0;
};

// What the command line gives, without printing or ending the process: the
// record filled, or the help text, or an option error's text followed by an
// empty line and the help text (the record then untouched).
enum class RunnerOptionsOutcome { kFilled, kHelp, kError };
RunnerOptionsOutcome ParseRunnerCommandLine(int argc, char** argv, RunnerOptions& record,
                                            std::string& text);

// Parses the command line into `options`: 0 on success, 1 after an option error
// (reported on standard error with the help text; `options` untouched). With
// -h/--help it prints the help text and ends the process with status 0.
int ParseRunnerOptions(int argc, char** argv, RunnerOptions& options);

// Builds the record from a parse result, normalising input_shape, framework
// and compute_device.
RunnerOptions ReadRunnerOptions(const cxxopts::ParseResult& result);

// The model runner's run sequence: options, checks, SDK object, logging, load, compile, release.
#include "run_sequence.h"

#include "input_data.h"
#include "log_records.h"
#include "multi_data.h"
#include "output_files.h"
#include "run_tables.h"
#include "tensor_setup.h"

#include "common/timing.h"

#include <iostream>
#include <new>
#include <system_error>
#include <utility>

namespace {

// Converts the seconds between two clock readings to milliseconds for the timing lines, e.g.
// 0.0125 s gives 12.5 ms.
double Milliseconds(common::Clock::time_point start, common::Clock::time_point end) {
  return common::SecondsBetween(start, end) * 1000;
}

// Steps of the run up to and including the release; each returns the exit
// status when the run ends there.
bool CheckOptionValues(RunContext& run, int& exit_status) {
  // Each check below stops at the first bad value with status 1, and only the values checked so
  // far have been appended to the run's vectors.
  const RunnerOptions& options = run.options;
  // The lookup is exact and case-sensitive, but ReadRunnerOptions has already removed every blank
  // from framework, so " oir " is accepted as "oir".
  const auto model_type = ModelTypeMap.find(options.framework);
  if (model_type == ModelTypeMap.end()) {
    LogFatal() << "Framework '" << options.framework
               << "' is not supported. The model type should be 'oir' or 'onm'.";
    exit_status = 1;
    return false;
  }
  run.model_type = model_type->second;
  // An empty compute_device list leaves backend_ids empty, and that empty list goes into the
  // compile request unchanged.
  for (const std::string& device : options.compute_device) {
    const auto id = BackendIdMap.find(device);
    if (id == BackendIdMap.end()) {
      LogFatal() << "BackendId '" << device
                 << "' is not supported. The backend id should be 'CPU' or 'NPU' or 'GPU' or "
                    "'VDSP'.";
      exit_status = 1;
      return false;
    }
    run.backend_ids.push_back(id->second);
  }
  // Codes 0 to 2 are cast straight to velmor::DataLayout, so the enum is taken to use those
  // numbers.
  for (uint32_t layout : options.data_layerout) {
    if (layout > 2) {
      LogFatal() << "Unsupported data Layerout, 0 for UNDEFINED, 1 for NCHW, 2 for NHWC";
      exit_status = 1;
      return false;
    }
    run.layouts.push_back(static_cast<velmor::DataLayout>(layout));
  }
  // Codes 0 to 6 are cast straight to velmor::DataType, in the order the error line lists them.
  for (uint32_t type : options.input_datatype) {
    if (type > 6) {
      LogFatal() << "Unsupported data dataType, 0 for fp16, 1 for fp32, 2 for uint8, 3 for "
                    "int8, 4 for int16,5 for int32, 6 for int64";
      exit_status = 1;
      return false;
    }
    run.data_types.push_back(static_cast<velmor::DataType>(type));
  }
  // Fewer inferences than one would save outputs that no inference wrote.
  if (options.run_loop < 1) {
    LogFatal() << "Unsupported run_loop " << options.run_loop
               << ", the inference loop should be 1 or more";
    exit_status = 1;
    return false;
  }
  // A warmup of 0 skips the untimed inferences altogether.
  if (options.warmup < 0) {
    LogFatal() << "Unsupported warmup " << options.warmup << ", the warmup should be 0 or more";
    exit_status = 1;
    return false;
  }
  return true;
}

// Only levels 0, 1 and 2 configure the SDK's logging; any other value prints the hint and leaves
// logging as the SDK set it.
void ConfigureLoggingLevel(int32_t profiling) {
  switch (profiling) {
    case 0:
      velmor_ai::ConfigureLogging(true, false, velmor_ai::LogSeverity::Error);
      break;
    case 1:
      velmor_ai::ConfigureLogging(true, false, velmor_ai::LogSeverity::Info);
      break;
    case 2:
      velmor_ai::ConfigureLogging(true, false, velmor_ai::LogSeverity::Debug);
      break;
    default:
      std::cout << "--profiling needs input level, leve 1 prints op inference time, level 2 "
                   "prints debug log\n";
      break;
  }
}

void ReportNoSdk() { LogFatal() << "Failed to create the Orvex SDK object."; }

// Either reads the model into memory and passes the bytes to the SDK, or passes the path. The time
// printed covers the file read as well as the load.
int LoadNetwork(RunContext& run) {
  const RunnerOptions& options = run.options;
  const common::Clock::time_point start = common::Clock::now();
  if (options.load_from_buffer) {
    common::WholeFile bytes;
    const size_t size = LoadModelBuffer(options.model_path, bytes);
    // A size of 0, from a failed read or an empty file, skips the SDK call and puts 0 in
    // run.status instead of an SDK result.
    run.status = size == 0 ? 0
                           : run.sdk->LoadNetwork(bytes.data(), size, run.network_id,
                                                  run.model_type);
  } else {
    run.status = run.sdk->LoadNetwork(options.model_path.c_str(), run.network_id, run.model_type);
  }
  // When the status is not kOrvexSuccess, the SDK's code is reported through ErrorCodeMessage and
  // the run ends with status 1.
  if (run.status != velmor::kOrvexSuccess) {
    LogFatal() << ErrorCodeMessage("LoadNetwork", run.status);
    return 1;
  }
  const common::Clock::time_point end = common::Clock::now();
  std::cout << "LoadNetwork time: " << Milliseconds(start, end) << " ms\n";
  std::cout << "LoadNetwork finish.\n";
  return 0;
}

int CompileNetwork(RunContext& run) {
  // The request is built before the clock starts, so only NetworkCompile itself is timed. Its text
  // pointers point into run.options, which lives as long as run does.
  const velmor::CompilParamInternal param = MakeCompileParam(run);
  const common::Clock::time_point start = common::Clock::now();
  run.status = run.sdk->NetworkCompile(param);
  const common::Clock::time_point end = common::Clock::now();
  if (run.status != velmor::kOrvexSuccess) {
    LogFatal() << ErrorCodeMessage("NetworkCompile", run.status);
    return 1;
  }
  std::cout << "NetworkCompile time: " << Milliseconds(start, end) << " ms\n";
  std::cout << "NetworkCompile finish.\n";
  return 0;
}

// The order is fixed: parse, version query, option checks, SDK creation, logging set-up, load,
// compile, tensors and inference, then destroy and release. A nonzero step status is returned at
// once.
int Run(RunContext& run, int argc, char** argv) {
  if (ParseRunnerOptions(argc, argv, run.options) != 0) return 1;
  const RunnerOptions& options = run.options;
  // Levels other than 1 and 2 create the SDK without profiling.
  const bool profiling = options.profiling == 1 || options.profiling == 2;

  // --version needs no model: it uses the one-argument Create, prints the version and returns
  // before any option value is checked.
  if (options.version) {
    run.sdk = velmor::IOrvexInternal::Create(profiling);
    if (!run.sdk) {
      ReportNoSdk();
      return 1;
    }
    std::cout << "Current Orvex version : " << run.sdk->GetOrvexSdkVersion() << ".\n";
    run.sdk.reset();
    return 0;
  }

  int exit_status = 0;
  // CheckOptionValues fills run.model_type, backend_ids, layouts and data_types, which the load,
  // the compile and the input set-up read later.
  if (!CheckOptionValues(run, exit_status)) return exit_status;

  run.sdk = velmor::IOrvexInternal::Create(options.dynamic_backend, profiling);
  if (!run.sdk) {
    ReportNoSdk();
    return 1;
  }
  // Logging is set up only after the SDK object exists.
  ConfigureLoggingLevel(options.profiling);
  PrintSupportedBackends(run.sdk->GetSupportBackendId());

  if (LoadNetwork(run) != 0) return 1;
  if (CompileNetwork(run) != 0) return 1;

  // RunCompiledNetwork can return -1 from UseRuntimeTensors, and that value passes through as the
  // process exit status.
  const int network_status = RunCompiledNetwork(run);
  if (network_status != 0) return network_status;

  // Reached only when every step succeeded. The network is destroyed before the SDK object is
  // reset.
  run.sdk->DestroyNetwork(run.network_id);
  std::cout << "DestroyNetwork!\n";
  run.sdk.reset();
  return 0;
}

}  // namespace

int RunRunner(int argc, char** argv) {
  RunContext run;
  // Starts at 1 so that a caught exception, which skips the assignment, still ends the run with a
  // failure status.
  int exit_status = 1;
  try {
    exit_status = Run(run, argc, argv);
  } catch (const std::bad_alloc&) {
    // Returning instead of terminating keeps the lines still in stdout's buffer.
    LogFatal() << "Out of memory.";
  } catch (const std::system_error& error) {
    // The thread of the option parse could not start.
    LogFatal() << error.what();
  }
  // Flushing on every path, including the two catch paths, sends the buffered console lines out
  // before main returns.
  std::cout.flush();
  return exit_status;
}

// Outputs are set up before inputs. Inference and saving happen only with an output path; without
// one the input buffers stay zero-filled and only the multi-data pass can use the tensors.
int RunCompiledNetwork(RunContext& run) {
  const RunnerOptions& options = run.options;
  RunTensors tensors;
  int status = SetUpOutputTensors(run.sdk->GetOutputAttributeInfo(run.network_id),
                                  options.use_fd_create_inout_tensors, tensors);
  if (status != 0) return status;
  status = SetUpInputs(options.input_shape, run.layouts, run.data_types,
                       run.sdk->GetInputAttributeInfo(run.network_id), tensors);
  if (status != 0) return status;
  // FillInputs comes before UseRuntimeTensors because the latter copies the runner's filled input
  // buffers into the SDK's tensors.
  if (!options.output_path.empty()) {
    status = FillInputs(options.data_path, options.saveInOutBin, tensors);
    if (status != 0) return status;
    if (options.use_runtime_memory) {
      status = UseRuntimeTensors(*run.sdk, run.network_id, tensors);
      if (status != 0) return status;
    }
    if (RunInferenceLoop(run, tensors.inputs, tensors.outputs) != 0) return 1;
    // saveInOutBin controls both the raw input copies written by FillInputs and the raw output
    // files written here.
    if (!SaveOutputs(options.output_path, tensors.outputs, options.saveInOutBin)) return 1;
  }
  // The multi-data pass needs both paths and runs on the same tensors whether or not the output
  // pass ran.
  if (!options.multidata_path.empty() && !options.multidata_output_path.empty() &&
      RunMultiData(*run.sdk, run.network_id, options.multidata_path,
                   options.multidata_output_path, tensors) != 0) {
    return 1;
  }
  // Reached only on success. Every early return above leaves the tensors to RunTensors' own
  // destruction.
  ReleaseTensors(tensors);
  return 0;
}

int RunInferenceLoop(RunContext& run, const std::vector<velmor::OrvexTensorInternal>& inputs,
                     std::vector<velmor::OrvexTensorInternal>& outputs) {
  const RunnerOptions& options = run.options;
  // Warm-up inferences are not timed. Any failure ends the loop with status 1.
  for (int32_t i = 0; i < options.warmup; ++i) {
    std::cout << "Warmup infer " << options.warmup << " times\n";
    run.status = run.sdk->Inference(run.network_id, inputs, outputs);
    if (run.status != velmor::kOrvexSuccess) {
      LogFatal() << ErrorCodeMessage("Inference", run.status);
      return 1;
    }
  }
  if (options.run_loop > 1) std::cout << "Infer " << options.run_loop << " times\n";
  // The clock covers only the run_loop inferences. CheckOptionValues has ensured run_loop is at
  // least 1 on the path through Run.
  const common::Clock::time_point start = common::Clock::now();
  for (int32_t i = 0; i < options.run_loop; ++i) {
    run.status = run.sdk->Inference(run.network_id, inputs, outputs);
    if (run.status != velmor::kOrvexSuccess) {
      LogFatal() << ErrorCodeMessage("Inference", run.status);
      return 1;
    }
  }
  const common::Clock::time_point end = common::Clock::now();
  const double ms = Milliseconds(start, end);
  // The average divides the total by the count, e.g. 3 runs in 30 ms print 10 ms.
  if (options.run_loop > 1) {
    std::cout << "Average inference time:" << ms / options.run_loop << " ms\n";
  } else {
    std::cout << "inference time: " << ms << " ms\n";
  }
  PrintInferenceFinish(run.model_type);
  return 0;
}

// Both FileLimits fields are set to kMaxModelFileBytes. The file is read whole, and `bytes` is
// touched only when the read succeeds.
size_t LoadModelBuffer(const std::string& path, common::WholeFile& bytes) {
  common::WholeFileRead read = common::ReadWholeFile(
      path.c_str(), common::FileLimits{kMaxModelFileBytes, kMaxModelFileBytes});
  const char* const prefix = "Error File stream error, ";
  // Every failure prints one line with the shared prefix and the path, then returns 0. An open
  // failure and a directory path print the same text.
  switch (read.failure) {
    case common::ReadFailure::kNone:
      break;
    case common::ReadFailure::kOpen:
    case common::ReadFailure::kDirectory:
      std::cout << prefix << "failed to open. File path " << path << '\n';
      return 0;
    case common::ReadFailure::kTooLarge:
      std::cout << prefix << common::ReadFailureReason(read) << ": more than "
                << kMaxModelFileBytes << " bytes. File path " << path << '\n';
      return 0;
    default:
      std::cout << prefix << "failed to read: " << common::ReadFailureReason(read)
                << ". File path " << path << '\n';
      return 0;
  }
  std::cout << "File stream size is: " << read.file.size() << '\n';
  std::cout << "Start to load file stream to buffer.\n";
  // Moving the data out leaves `bytes` owning it, so the caller must keep `bytes` alive while the
  // SDK reads from bytes.data().
  bytes = std::move(read.file);
  return bytes.size();
}

void PrintInferenceFinish(velmor::ModelType model_type) {
  // Any model type other than the two known ones prints an empty name, giving " inference
  // finish!".
  const char* name = model_type == velmor::MODEL_TYPE_OIR   ? "Orvex_IR"
                     : model_type == velmor::MODEL_TYPE_ONM ? "Orvex_NativeModel"
                                                            : "";
  std::cout << name << " inference finish!\n";
}

velmor::CompilParamInternal MakeCompileParam(const RunContext& run) {
  const RunnerOptions& options = run.options;
  // Value-initialised, so every field not set below starts at zero.
  velmor::CompilParamInternal param{};
  param.network_id = run.network_id;
  param.model_type = run.model_type;
  param.backend_ids = run.backend_ids;
  param.save_cache = options.save_cache;
  // Only the cache path becomes nullptr when empty. The udo library and backend config paths are
  // passed as empty C strings.
  param.cache_path = options.cache_path.empty() ? nullptr : options.cache_path.c_str();
  param.udo_lib_path = options.udo_lib_path.c_str();
  param.backend_config_path = options.backend_config_path.c_str();
  param.threads = options.threads;
  param.enable = true;
  param.dp_optimize = options.dp_optimize;
  // Any nonzero setBackendsMode, e.g. 5, is sent as 1.
  param.backends_mode = options.setBackendsMode != 0 ? 1 : 0;
  return param;
}

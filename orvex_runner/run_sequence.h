// The model runner's run sequence, from the command line to the release of the SDK object.
#pragma once

#include "runner_options.h"

#include "common/whole_file.h"

#include <orvex/orvex_sdk.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the run keeps between its steps.
struct RunContext {
  RunnerOptions options;
  velmor::IOrvexInternalPtr sdk{nullptr, nullptr};
  int32_t network_id = -1;
  int32_t status = 1;
  velmor::ModelType model_type = velmor::MODEL_TYPE_OIR;
  std::vector<int32_t> backend_ids;
  std::vector<velmor::DataLayout> layouts;
  std::vector<velmor::DataType> data_types;
};

// The whole run of `main`: returns the exit status (0, 1, or -1). A failed
// allocation ends it with the Fatal record "Out of memory." and status 1.
int RunRunner(int argc, char** argv);

// Called once the network is compiled: tensor set-up, inferences, saving the
// outputs, the multi-data pass and the release of tensors and buffers. Returns
// 0 to go on to destroying the network, else the run's exit status.
int RunCompiledNetwork(RunContext& run);

// The warm-up and the timed inference loop with their console lines and the
// finish line. Returns 0, or 1 after reporting a failed inference.
int RunInferenceLoop(RunContext& run, const std::vector<velmor::OrvexTensorInternal>& inputs,
                     std::vector<velmor::OrvexTensorInternal>& outputs);

// The largest model file read whole for --load_from_buffer.
constexpr uint64_t kMaxModelFileBytes = uint64_t{64} << 20;

// Reads the whole file into `bytes`; returns its size, 0 (after a line naming
// the path) when it cannot be opened or read or is past kMaxModelFileBytes.
size_t LoadModelBuffer(const std::string& path, common::WholeFile& bytes);

// "Orvex_IR inference finish!" and the like, on standard output.
void PrintInferenceFinish(velmor::ModelType model_type);

// The compile request for the run's network and options. The text pointers
// point into `run.options` and stay valid while it does.
velmor::CompilParamInternal MakeCompileParam(const RunContext& run);

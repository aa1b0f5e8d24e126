// The Orvex SDK stand-in: networks described by text model files, compiled and run on the host.
#include <orvex/orvex_sdk.h>

#include "model_file.h"
#include "status.h"

#include "common/whole_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string_view>

namespace orvex_sim {
namespace {

constexpr char kVersion[] = "1.0.0-sim";

// Releases with std::free, the matching call for the std::aligned_alloc in Runtime.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<unsigned char, FreeDeleter>;

// Tensors whose memory this SDK allocated for one network.
struct RuntimeTensors {
  // The memory belongs to buffers, and the tensor at the same index holds its address, so the
  // tensors are usable only while the buffers live.
  std::vector<Buffer> buffers;
  std::vector<velmor::OrvexTensorInternal> tensors;
};

struct Network {
  ModelDesc model;
  bool compiled = false;
  // One counter for each step that Injected consults; they count from the load and are never
  // reset.
  uint64_t compile_calls = 0;
  uint64_t inference_calls = 0;
  uint64_t input_tensor_calls = 0;
  uint64_t output_tensor_calls = 0;
  RuntimeTensors runtime_inputs;
  RuntimeTensors runtime_outputs;
};

// The status of the next call of a step that may carry an injected failure.
int Injected(const Failure& failure, uint64_t& calls) {
  // The call index is taken before counting: with after 2, calls 0 and 1 succeed and call 2 onward
  // returns the injected status.
  const uint64_t call = calls++;
  return failure.set && call >= failure.after ? failure.status : kSuccess;
}

TensorAttributeInfo Attribute(const TensorDesc& desc) {
  TensorAttributeInfo info{};
  info.shape = desc.shape;
  info.layout = desc.layout;
  info.data_type = desc.data_type;
  return info;
}

// Uses the tensor's own shape and type, so Inference sizes the caller's tensors rather than the
// model's declarations; an fp32 tensor of shape 2,3,4 gives 24 * 4 = 96 bytes.
uint64_t ByteSize(const velmor::OrvexTensor& tensor) {
  return ElementCount(tensor.GetShape()) * ElementSize(tensor.GetDataType());
}

class OrvexSim final : public velmor::IOrvexInternal {
 public:
  std::string GetOrvexSdkVersion() override { return kVersion; }

  // Ids 0 to 3, the same range that NetworkCompile accepts.
  std::vector<int32_t> GetSupportBackendId() override { return {0, 1, 2, 3}; }

  int LoadNetwork(const char* model_path, int32_t& network_id,
                  velmor::ModelType& model_type) override {
    if (model_path == nullptr) return kInvalidArgument;
    // Opened once and asked what it is: a regular file past the bound is refused
    // by its size, a stream once it passes it.
    const common::WholeFileRead read =
        common::ReadWholeFile(model_path, common::FileLimits{kMaxModelBytes, kMaxModelBytes});
    // Any read failure, including a model past kMaxModelBytes, reports kFileUnreadable; a text
    // that reads but does not parse gets kMalformedModel from Load.
    if (!read) return kFileUnreadable;
    return Load(read.file.view(), network_id, model_type);
  }

  int LoadNetwork(const void* data, size_t size, int32_t& network_id,
                  velmor::ModelType& model_type) override {
    if (data == nullptr || size == 0) return kInvalidArgument;
    if (size > kMaxModelBytes) return kFileUnreadable;
    return Load(std::string_view(static_cast<const char*>(data), size), network_id, model_type);
  }

  std::vector<TensorAttributeInfo> GetInputAttributeInfo(int32_t network_id) override {
    std::vector<TensorAttributeInfo> infos;
    // An unknown id yields an empty list rather than an error.
    if (const Network* network = Find(network_id)) {
      for (const TensorDesc& desc : network->model.inputs) infos.push_back(Attribute(desc));
    }
    return infos;
  }

  std::vector<TensorAttributeInfo> GetOutputAttributeInfo(int32_t network_id) override {
    std::vector<TensorAttributeInfo> infos;
    if (const Network* network = Find(network_id)) {
      for (const OutputDesc& desc : network->model.outputs) infos.push_back(Attribute(desc));
    }
    return infos;
  }

  std::vector<std::string> GetNetworkOutputNames(int32_t network_id) override {
    std::vector<std::string> names;
    if (const Network* network = Find(network_id)) {
      for (const OutputDesc& desc : network->model.outputs) names.push_back(desc.name);
    }
    return names;
  }

  int DestroyNetwork(int32_t network_id) override {
    // Erasing frees the network's held tensor buffers, so tensors handed out for it no longer
    // point at live memory.
    return networks_.erase(network_id) == 1 ? kSuccess : kUnknownNetwork;
  }

  int NetworkCompile(const velmor::CompilParamInternal& param) override {
    Network* network = Find(param.network_id);
    if (network == nullptr) return kUnknownNetwork;
    // Backends are checked before the injected failure is consulted, so a rejected call does not
    // count toward `after`.
    for (int32_t id : param.backend_ids) {
      if (id < 0 || id > 3) return kUnsupportedBackend;
    }
    const int status = Injected(network->model.compile, network->compile_calls);
    // A later failure does not clear an earlier success: once compiled, a network stays compiled.
    if (status == kSuccess) network->compiled = true;
    return status;
  }

  int Inference(int32_t network_id, const std::vector<velmor::OrvexTensorInternal>& inputs,
                std::vector<velmor::OrvexTensorInternal>& outputs) override {
    Network* network = Find(network_id);
    if (network == nullptr) return kUnknownNetwork;
    if (!network->compiled) return kNotCompiled;
    const ModelDesc& model = network->model;
    if (inputs.size() != model.inputs.size() || outputs.size() != model.outputs.size()) {
      return kInvalidArgument;
    }
    // Tensors with zero bytes may have null data. All of these checks come before Injected, so
    // invalid calls do not advance the inference count.
    for (const auto& tensor : inputs) {
      if (tensor.data == nullptr && ByteSize(tensor) != 0) return kInvalidArgument;
    }
    for (const auto& tensor : outputs) {
      if (tensor.data == nullptr && ByteSize(tensor) != 0) return kInvalidArgument;
    }
    const int status = Injected(model.inference, network->inference_calls);
    if (status != kSuccess) return status;
    // Each copy index is in range because ParseModel checked it against the model's inputs and the
    // input count was matched above.
    for (size_t o = 0; o < outputs.size(); ++o) {
      Run(model.outputs[o], inputs, outputs[o]);
    }
    return kSuccess;
  }

  int GetInputOrvexTensor(int32_t network_id,
                          std::vector<velmor::OrvexTensorInternal>& tensors) override {
    Network* network = Find(network_id);
    if (network == nullptr) return kUnknownNetwork;
    const int status = Injected(network->model.input_tensors, network->input_tensor_calls);
    if (status != kSuccess) return status;
    return Runtime(network->model.inputs, network->runtime_inputs, tensors);
  }

  int GetOutputOrvexTensor(int32_t network_id,
                           std::vector<velmor::OrvexTensorInternal>& tensors) override {
    Network* network = Find(network_id);
    if (network == nullptr) return kUnknownNetwork;
    const int status = Injected(network->model.output_tensors, network->output_tensor_calls);
    if (status != kSuccess) return status;
    // Copies the TensorDesc part of each output, since Runtime takes plain descriptions.
    std::vector<TensorDesc> descs(network->model.outputs.begin(), network->model.outputs.end());
    return Runtime(descs, network->runtime_outputs, tensors);
  }

 private:
  int Load(std::string_view text, int32_t& network_id, velmor::ModelType& model_type) {
    Network network;
    std::string error;
    if (!ParseModel(text, network.model, error)) return kMalformedModel;
    // Ids start at 0 and rise with each successful load; a failed parse uses none, and destroyed
    // ids are not handed out again.
    const int32_t id = next_id_++;
    model_type = network.model.kind;
    networks_.emplace(id, std::move(network));
    network_id = id;
    return kSuccess;
  }

  Network* Find(int32_t network_id) {
    const auto it = networks_.find(network_id);
    // The pointer stays valid until the network is erased, since std::map does not move its
    // elements.
    return it == networks_.end() ? nullptr : &it->second;
  }

  // Writes one output from the inputs; every byte of the output is set.
  static void Run(const OutputDesc& desc, const std::vector<velmor::OrvexTensorInternal>& inputs,
                  velmor::OrvexTensorInternal& output) {
    const uint64_t size = ByteSize(output);
    if (size == 0) return;
    auto* out = static_cast<unsigned char*>(output.data);
    switch (desc.op) {
      case Operation::kFill:
        std::memset(out, static_cast<int>(desc.arg), size);
        break;
      case Operation::kCopy: {
        const velmor::OrvexTensorInternal& input = inputs[desc.arg];
        // Sizes may differ: with a 16-byte output and a 10-byte input, 10 bytes are copied and 6
        // set to zero. memmove allows an output that shares memory with the input.
        const uint64_t copied = std::min(size, ByteSize(input));
        if (copied != 0) std::memmove(out, input.data, copied);
        std::memset(out + copied, 0, size - copied);
        break;
      }
    }
  }

  // Hands out the network's SDK-held tensors, allocating them on first use.
  static int Runtime(const std::vector<TensorDesc>& descs, RuntimeTensors& held,
                     std::vector<velmor::OrvexTensorInternal>& tensors) {
    // The caller must pass an empty vector; later calls return copies of the same tensors, with
    // the same addresses.
    if (!tensors.empty()) return kInvalidArgument;
    if (held.tensors.empty()) {
      for (const TensorDesc& desc : descs) {
        velmor::OrvexTensor plain(desc.shape, desc.layout, desc.data_type, nullptr);
        const uint64_t size = ByteSize(plain);
        // Rounded up to whole 4096-byte pages so the size is a multiple of the alignment for
        // aligned_alloc: 10000 bytes become 12288, and zero bytes still get one page.
        const uint64_t rounded = (size + 4095) / 4096 * 4096;
        // MemInfo records the unrounded size in 32 bits, so a larger tensor is refused.
        if (size > UINT32_MAX) return kInvalidArgument;
        Buffer buffer(static_cast<unsigned char*>(std::aligned_alloc(4096, rounded ? rounded : 4096)));
        if (!buffer) return kInvalidArgument;
        std::memset(buffer.get(), 0, rounded ? rounded : 4096);
        velmor::MemInfo info{};
        info.addr = reinterpret_cast<uintptr_t>(buffer.get());
        info.fd = -1;
        info.size = static_cast<uint32_t>(size);
        // With this kind, the tensor takes `addr` directly and MemFree leaves it alone, so
        // held.buffers keeps ownership.
        info.kind = velmor::kMemKindSdk;
        held.tensors.emplace_back(desc.shape, desc.layout, desc.data_type, info);
        held.buffers.push_back(std::move(buffer));
      }
    }
    tensors = held.tensors;
    return kSuccess;
  }

  std::map<int32_t, Network> networks_;
  int32_t next_id_ = 0;
};

// Deleter for the pointers that Create returns, pairing with its `new`.
void Release(velmor::IOrvexInternal* sdk) { delete sdk; }

}  // namespace
}  // namespace orvex_sim

namespace velmor {

// An empty path skips the existence check below.
IOrvexInternalPtr IOrvexInternal::Create(bool profiling) { return Create(std::string(), profiling); }

// A dynamic-backend path that names nothing yields no object.
IOrvexInternalPtr IOrvexInternal::Create(const std::string& dynamic_backend_path,
                                         bool /*profiling*/) {
  struct stat status {};
  // A non-empty path must name something that stat finds; otherwise the result holds null.
  if (!dynamic_backend_path.empty() && stat(dynamic_backend_path.c_str(), &status) != 0) {
    return IOrvexInternalPtr(nullptr, orvex_sim::Release);
  }
  // With nothrow new, a failed allocation also yields a null object.
  return IOrvexInternalPtr(new (std::nothrow) orvex_sim::OrvexSim, orvex_sim::Release);
}

}  // namespace velmor

// Fuzz target: the Orvex stand-in's model description, loaded from a file and from a buffer, parsed, and run when small.
#include <orvex/orvex_sdk.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "model_file.h"

namespace {

using fuzzsupport::Check;
using orvex_sim::ModelDesc;
using orvex_sim::Operation;
using orvex_sim::OutputDesc;
using orvex_sim::TensorDesc;

// Just above the descriptions past the tensor bounds (82 KB), which take the
// longest: some 30 ms each.
constexpr size_t kMaxInput = 96 << 10;

// The bounds that the stand-in's README gives.
constexpr size_t kMostTensors = 4096;
constexpr size_t kLongestName = 4096;

// A network is run only when it is this small.
constexpr size_t kMostRunTensors = 16;
constexpr uint64_t kMostRunTensorBytes = 4096;

// Compares every byte of the shape struct, so the dims slots past num_dims count too; that is why
// CheckBounds requires them to be zero.
bool SameShape(const velmor::TensorShape& a, const velmor::TensorShape& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameTensor(const TensorDesc& a, const TensorDesc& b) {
  return a.name == b.name && a.data_type == b.data_type && a.layout == b.layout &&
         SameShape(a.shape, b.shape);
}

// Status and count are compared only when the failure is set, so two unset failures match whatever
// their other fields hold.
bool SameFailure(const orvex_sim::Failure& a, const orvex_sim::Failure& b) {
  return a.set == b.set && (!a.set || (a.status == b.status && a.after == b.after));
}

// Tensors are compared in order, element by element, so a reparse that reorders inputs or outputs
// counts as a different model.
bool SameModel(const ModelDesc& a, const ModelDesc& b) {
  if (a.kind != b.kind || a.inputs.size() != b.inputs.size() ||
      a.outputs.size() != b.outputs.size()) {
    return false;
  }
  for (size_t i = 0; i < a.inputs.size(); ++i) {
    if (!SameTensor(a.inputs[i], b.inputs[i])) return false;
  }
  for (size_t o = 0; o < a.outputs.size(); ++o) {
    const OutputDesc& x = a.outputs[o];
    const OutputDesc& y = b.outputs[o];
    if (!SameTensor(x, y) || x.op != y.op || x.arg != y.arg) return false;
  }
  return SameFailure(a.compile, b.compile) && SameFailure(a.inference, b.inference) &&
         SameFailure(a.input_tensors, b.input_tensors) &&
         SameFailure(a.output_tensors, b.output_tensors);
}

// The description written back in the plainest form the format allows.
std::string Describe(const ModelDesc& model) {
  // A tensor becomes its name, data type, layout, then the dims joined by commas, or "scalar" when
  // it has none; name "x", type 1, layout 0, dims {2,3} gives "x 1 0 2,3".
  const auto tensor = [](const TensorDesc& desc) {
    std::string text = desc.name + " " + std::to_string(desc.data_type) + " " +
                       std::to_string(desc.layout) + " ";
    if (desc.shape.num_dims == 0) return text + "scalar";
    for (uint32_t d = 0; d < desc.shape.num_dims; ++d) {
      text += (d == 0 ? "" : ",") + std::to_string(desc.shape.dims[d]);
    }
    return text;
  };
  // Only MODEL_TYPE_ONM is written as onm; every other kind is written as oir.
  std::string text = model.kind == velmor::MODEL_TYPE_ONM ? "orvex-model onm\n" : "orvex-model oir\n";
  for (const TensorDesc& input : model.inputs) text += "input " + tensor(input) + "\n";
  for (const OutputDesc& output : model.outputs) {
    text += "output " + tensor(output) + (output.op == Operation::kCopy ? " copy " : " fill ") +
            std::to_string(output.arg) + "\n";
  }
  // Only set failures get a line, so unset ones are left out and must reparse as unset for
  // SameModel to hold.
  const auto failure = [&](const char* step, const orvex_sim::Failure& f) {
    if (f.set) {
      text += std::string("fail ") + step + " " + std::to_string(f.status) + " after " +
              std::to_string(f.after) + "\n";
    }
  };
  failure("compile", model.compile);
  failure("inference", model.inference);
  failure("input_tensors", model.input_tensors);
  failure("output_tensors", model.output_tensors);
  return text;
}

// A name is one word: no blank of the classic locale, no comment sign.
bool IsWordByte(char c) { return std::string_view(" \t\n\v\f\r#").find(c) == std::string_view::npos; }

// What the README bounds and promises of an accepted description.
void CheckBounds(const ModelDesc& model) {
  Check(model.inputs.size() <= kMostTensors && model.outputs.size() <= kMostTensors);
  const auto check_tensor = [](const TensorDesc& desc) {
    Check(!desc.name.empty() && desc.name.size() <= kLongestName);
    for (char c : desc.name) Check(IsWordByte(c));
    Check(desc.shape.num_dims <= 5);
    for (uint32_t d = desc.shape.num_dims; d < 5; ++d) Check(desc.shape.dims[d] == 0);
  };
  for (const TensorDesc& input : model.inputs) check_tensor(input);
  for (const OutputDesc& output : model.outputs) {
    check_tensor(output);
    // A copy's argument indexes an input, which CheckRun relies on for inputs[desc.arg]; a fill's
    // argument is the byte every output byte must equal.
    Check(output.op == Operation::kCopy ? output.arg < model.inputs.size() : output.arg <= 255);
  }
}

// The network's attributes and names as the SDK reports them are the description's.
void CheckNetwork(velmor::IOrvexInternal& sdk, int32_t id, const ModelDesc& model) {
  // Besides shape, layout and type, the SDK must report no quantisation scales and a zero point of
  // 0 for every tensor.
  const auto same = [](const TensorAttributeInfo& info, const TensorDesc& desc) {
    return SameShape(info.shape, desc.shape) && info.layout == desc.layout &&
           info.data_type == desc.data_type && info.quant_scales.empty() &&
           info.quant_zero_point == 0;
  };
  const std::vector<TensorAttributeInfo> inputs = sdk.GetInputAttributeInfo(id);
  const std::vector<TensorAttributeInfo> outputs = sdk.GetOutputAttributeInfo(id);
  const std::vector<std::string> names = sdk.GetNetworkOutputNames(id);
  Check(inputs.size() == model.inputs.size() && outputs.size() == model.outputs.size() &&
        names.size() == model.outputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) Check(same(inputs[i], model.inputs[i]));
  for (size_t o = 0; o < outputs.size(); ++o) {
    Check(same(outputs[o], model.outputs[o]) && names[o] == model.outputs[o].name);
  }
}

// Bytes of a tensor of this description, or more than the limit when it is larger.
uint64_t TensorBytes(const TensorDesc& desc) {
  // Element size times each dim; a zero dim gives 0 at once, and a product that would pass the
  // limit is pinned to limit + 1 and stays above it. With element size 4 and dims 64, 32: 4 * 64 =
  // 256, then 256 > 4096 / 32 = 128, so the result is 4097.
  uint64_t bytes = orvex_sim::ElementSize(desc.data_type);
  for (uint32_t d = 0; d < desc.shape.num_dims; ++d) {
    if (desc.shape.dims[d] == 0) return 0;
    if (bytes > kMostRunTensorBytes / desc.shape.dims[d]) bytes = kMostRunTensorBytes + 1;
    else bytes *= desc.shape.dims[d];
  }
  return bytes;
}

bool SmallEnoughToRun(const ModelDesc& model) {
  // The total count of inputs and outputs is checked before any sizes, and every tensor must be
  // within the byte limit for the model to run.
  if (model.inputs.size() + model.outputs.size() > kMostRunTensors) return false;
  for (const TensorDesc& input : model.inputs) {
    if (TensorBytes(input) > kMostRunTensorBytes) return false;
  }
  for (const OutputDesc& output : model.outputs) {
    if (TensorBytes(output) > kMostRunTensorBytes) return false;
  }
  return true;
}

// The status of a step's first call.
int FirstCall(const orvex_sim::Failure& failure) {
  // Each step is called once here, so it fails only when its failure is set to fire after 0
  // earlier calls.
  return failure.set && failure.after == 0 ? failure.status : velmor::kOrvexSuccess;
}

// Compile, the SDK's own tensors and one inference, which writes every output as its line says.
void CheckRun(velmor::IOrvexInternal& sdk, int32_t id, const ModelDesc& model) {
  velmor::CompilParamInternal param{};
  param.network_id = id;
  param.backend_ids = {0};
  param.enable = true;
  // The status of each step must be the one the description's failure line gives for a first call.
  const int compiled = sdk.NetworkCompile(param);
  Check(compiled == FirstCall(model.compile));
  std::vector<velmor::OrvexTensorInternal> inputs, outputs;
  const int in_status = sdk.GetInputOrvexTensor(id, inputs);
  const int out_status = sdk.GetOutputOrvexTensor(id, outputs);
  Check(in_status == FirstCall(model.input_tensors));
  Check(out_status == FirstCall(model.output_tensors));
  // Tensors and inference are checked only when compile and both tensor fetches succeeded.
  if (compiled != velmor::kOrvexSuccess || in_status != velmor::kOrvexSuccess ||
      out_status != velmor::kOrvexSuccess) {
    return;
  }
  Check(inputs.size() == model.inputs.size() && outputs.size() == model.outputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    // Buffers are sized exactly as TensorBytes computes, which fits in uint32 because a running
    // model's tensors are within kMostRunTensorBytes.
    Check(inputs[i].GetMemInfo().size == TensorBytes(model.inputs[i]));
    auto* bytes = inputs[i].MutableBuffer<unsigned char>();
    for (uint32_t b = 0; b < inputs[i].GetMemInfo().size; ++b) {
      // The pattern differs per input (offset by 37 per index, wrapped to a byte), so a copy
      // output shows which input it copied from.
      bytes[b] = static_cast<unsigned char>(i * 37 + b + 1);
    }
  }
  const int inferred = sdk.Inference(id, inputs, outputs);
  Check(inferred == FirstCall(model.inference));
  if (inferred != velmor::kOrvexSuccess) return;
  for (size_t o = 0; o < outputs.size(); ++o) {
    const OutputDesc& desc = model.outputs[o];
    const auto* out = static_cast<const unsigned char*>(outputs[o].data);
    const uint32_t size = outputs[o].GetMemInfo().size;
    Check(size == TensorBytes(desc));
    for (uint32_t b = 0; b < size; ++b) {
      if (desc.op == Operation::kFill) {
        Check(out[b] == desc.arg);
      } else {
        // A copy output holds the input's bytes up to the input's size and zeros beyond it.
        const velmor::OrvexTensorInternal& in = inputs[desc.arg];
        const auto* from = static_cast<const unsigned char*>(in.data);
        Check(out[b] == (b < in.GetMemInfo().size ? from[b] : 0));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Larger inputs are skipped to keep each run quick.
  if (size > kMaxInput) return 0;
  static fuzzsupport::MemoryFile file;
  const std::string& path = file.Hold(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  ModelDesc model;
  std::string error;
  const bool parsed = orvex_sim::ParseModel(text, model, error);
  // The parser reports an error text exactly when it rejects the description.
  Check(parsed == error.empty());

  velmor::IOrvexInternalPtr sdk = velmor::IOrvexInternal::Create(false);
  Check(sdk != nullptr);
  int32_t from_path = -1, from_buffer = -1;
  velmor::ModelType path_kind = velmor::MODEL_TYPE_ONM, buffer_kind = velmor::MODEL_TYPE_ONM;
  // The same bytes are loaded twice, once through the file path and once from memory, and both
  // loads must agree with the parser.
  const int path_status = sdk->LoadNetwork(path.c_str(), from_path, path_kind);
  // A buffer must hold at least one byte; an empty file is an empty description.
  const char* bytes = size == 0 ? "" : text.data();
  const int buffer_status = sdk->LoadNetwork(bytes, size, from_buffer, buffer_kind);
  // The path load returns 1 for an accepted description and 3 for a rejected one; the buffer load
  // returns the same, except 5 for an empty buffer.
  Check(path_status == (parsed ? 1 : 3));
  Check(buffer_status == (size == 0 ? 5 : path_status));
  if (!parsed) {
    // A rejected load leaves both network ids at their starting -1.
    Check(from_path == -1 && from_buffer == -1);
    return 0;
  }

  CheckBounds(model);
  ModelDesc again;
  // The written-back description must parse to the same model, so Describe and ParseModel agree on
  // every accepted input.
  Check(orvex_sim::ParseModel(Describe(model), again, error) && SameModel(model, again));
  // Both loads report the parsed kind, and the two loads get distinct ids.
  Check(path_kind == model.kind && buffer_kind == model.kind && from_path != from_buffer);
  CheckNetwork(*sdk, from_path, model);
  CheckNetwork(*sdk, from_buffer, model);
  // Only the buffer-loaded network is run; the path-loaded one is checked through its reported
  // attributes alone.
  if (SmallEnoughToRun(model)) CheckRun(*sdk, from_buffer, model);
  // Both networks are destroyed, each returning 1, so that networks do not pile up in the SDK
  // across inputs.
  Check(sdk->DestroyNetwork(from_path) == 1 && sdk->DestroyNetwork(from_buffer) == 1);
  return 0;
}

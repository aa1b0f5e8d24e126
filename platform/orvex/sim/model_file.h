// The stand-in's model description: parsing its text form.
#pragma once

#include <orvex/tensor.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvex_sim {

enum class Operation { kCopy, kFill };

struct TensorDesc {
  std::string name;
  velmor::DataType data_type = velmor::DATA_TYPE_FP32;
  velmor::DataLayout layout = velmor::DATA_LAYOUT_UNDEFINED;
  velmor::TensorShape shape{};
};

struct OutputDesc : TensorDesc {
  Operation op = Operation::kCopy;
  uint32_t arg = 0;  // kCopy: the input index; kFill: the byte value
};

// An injected failure: calls after the first `after` ones return `status`.
struct Failure {
  bool set = false;
  int status = 1;
  uint64_t after = 0;
};

struct ModelDesc {
  velmor::ModelType kind = velmor::MODEL_TYPE_OIR;
  std::vector<TensorDesc> inputs;
  std::vector<OutputDesc> outputs;
  Failure compile;
  Failure inference;
  Failure input_tensors;
  Failure output_tensors;
};

// The largest model description the stand-in reads, from a file or a buffer.
constexpr std::size_t kMaxModelBytes = std::size_t{64} << 20;

// The most inputs, and the most outputs, a description may declare, and the
// longest name of one.
constexpr std::size_t kMaxTensors = 4096;
constexpr std::size_t kMaxNameBytes = 4096;

// Parses a model description in place; false (and `error` set) when it is malformed.
bool ParseModel(std::string_view text, ModelDesc& model, std::string& error);

// Bytes per element: the standard sizes for codes 0 to 6, one byte otherwise.
uint32_t ElementSize(velmor::DataType type);

// Product of the dimensions in use (1 for none), in 64 bits.
uint64_t ElementCount(const velmor::TensorShape& shape);

}  // namespace orvex_sim

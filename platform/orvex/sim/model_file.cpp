// Parsing of the stand-in's text model description.
#include "model_file.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace orvex_sim {
namespace {

bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed > max) return false;
  value = parsed;
  return true;
}

bool ParseDataType(const std::string& text, velmor::DataType& type) {
  static const char* const kNames[] = {"fp16", "fp32", "uint8", "int8", "int16", "int32", "int64"};
  for (int32_t code = 0; code < 7; ++code) {
    if (text == kNames[code]) {
      type = static_cast<velmor::DataType>(code);
      return true;
    }
  }
  uint64_t code = 0;
  if (!ParseUnsigned(text, INT32_MAX, code)) return false;
  type = static_cast<velmor::DataType>(code);
  return true;
}

bool ParseLayout(const std::string& text, velmor::DataLayout& layout) {
  static const char* const kNames[] = {"UNDEFINED", "NCHW", "NHWC"};
  for (int32_t code = 0; code < 3; ++code) {
    if (text == kNames[code]) {
      layout = static_cast<velmor::DataLayout>(code);
      return true;
    }
  }
  uint64_t code = 0;
  if (!ParseUnsigned(text, INT32_MAX, code)) return false;
  layout = static_cast<velmor::DataLayout>(code);
  return true;
}

bool ParseShape(const std::string& text, velmor::TensorShape& shape) {
  shape = velmor::TensorShape{};
  if (text == "scalar") return true;
  std::string::size_type start = 0;
  uint32_t count = 0;
  while (true) {
    const std::string::size_type comma = text.find(',', start);
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    uint64_t dim = 0;
    if (count == 5 || !ParseUnsigned(item, UINT32_MAX, dim)) return false;
    shape.dims[count++] = static_cast<uint32_t>(dim);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  shape.num_dims = count;
  return true;
}

bool ParseTensor(std::istringstream& words, TensorDesc& desc) {
  std::string type, layout, shape;
  return static_cast<bool>(words >> desc.name >> type >> layout >> shape) &&
         ParseDataType(type, desc.data_type) && ParseLayout(layout, desc.layout) &&
         ParseShape(shape, desc.shape);
}

bool ParseFailure(std::istringstream& words, Failure& failure) {
  std::string status, keyword, after;
  if (!(words >> status)) return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(status.c_str(), &end, 10);
  if (status.empty() || errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) {
    return false;
  }
  failure.set = true;
  failure.status = static_cast<int>(value);
  failure.after = 0;
  if (words >> keyword) {
    if (keyword != "after" || !(words >> after) ||
        !ParseUnsigned(after, UINT64_MAX, failure.after)) {
      return false;
    }
  }
  return true;
}

}  // namespace

uint32_t ElementSize(velmor::DataType type) {
  switch (type) {
    case velmor::DATA_TYPE_FP16:
    case velmor::DATA_TYPE_INT16:
      return 2;
    case velmor::DATA_TYPE_FP32:
    case velmor::DATA_TYPE_INT32:
      return 4;
    case velmor::DATA_TYPE_INT64:
      return 8;
    default:
      return 1;
  }
}

uint64_t ElementCount(const velmor::TensorShape& shape) {
  uint64_t count = 1;
  const uint32_t used = shape.num_dims < 5 ? shape.num_dims : 5;
  for (uint32_t i = 0; i < used; ++i) count *= shape.dims[i];
  return count;
}

bool ParseModel(const std::string& text, ModelDesc& model, std::string& error) {
  model = ModelDesc{};
  std::istringstream lines(text);
  std::string line;
  bool have_header = false;
  unsigned number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const std::string::size_type hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    bool ok = false;
    if (!have_header) {
      std::string kind;
      ok = keyword == "orvex-model" && (words >> kind) && (kind == "oir" || kind == "onm");
      model.kind = kind == "onm" ? velmor::MODEL_TYPE_ONM : velmor::MODEL_TYPE_OIR;
      have_header = ok;
    } else if (keyword == "input") {
      TensorDesc desc;
      ok = ParseTensor(words, desc);
      model.inputs.push_back(desc);
    } else if (keyword == "output") {
      OutputDesc desc;
      std::string op, arg;
      ok = ParseTensor(words, desc) && (words >> op);
      uint64_t value = 0;
      if (ok && op == "copy") {
        desc.op = Operation::kCopy;
        ok = !(words >> arg) || ParseUnsigned(arg, UINT32_MAX, value);
      } else if (ok && op == "fill") {
        desc.op = Operation::kFill;
        ok = (words >> arg) && ParseUnsigned(arg, 255, value);
      } else {
        ok = false;
      }
      desc.arg = static_cast<uint32_t>(value);
      model.outputs.push_back(desc);
    } else if (keyword == "fail") {
      std::string step;
      words >> step;
      Failure* failure = step == "compile"          ? &model.compile
                         : step == "inference"      ? &model.inference
                         : step == "input_tensors"  ? &model.input_tensors
                         : step == "output_tensors" ? &model.output_tensors
                                                    : nullptr;
      ok = failure != nullptr && ParseFailure(words, *failure);
    }
    std::string extra;
    if (ok && (words >> extra)) ok = false;
    if (!ok) {
      error = "line " + std::to_string(number) + ": " + line;
      return false;
    }
  }
  if (!have_header) {
    error = "no 'orvex-model' line";
    return false;
  }
  for (const OutputDesc& output : model.outputs) {
    if (output.op == Operation::kCopy && output.arg >= model.inputs.size()) {
      error = "output " + output.name + " copies a missing input";
      return false;
    }
  }
  return true;
}

}  // namespace orvex_sim

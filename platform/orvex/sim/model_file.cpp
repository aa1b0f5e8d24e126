// Parsing of the stand-in's text model description.
#include "model_file.h"

#include <cstddef>
#include <utility>

namespace orvex_sim {
namespace {

// The blanks of the classic locale, which separate words and end lines.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The words of one line, read in place.
class Words {
 public:
  explicit Words(std::string_view line) : rest_(line) {}

  // Skips leading blanks, takes the run of non-blanks after them, and drops both from the rest; it
  // returns false once only blanks remain and leaves `word` as it was.
  bool Next(std::string_view& word) {
    std::size_t start = 0;
    while (start < rest_.size() && IsSpace(rest_[start])) ++start;
    if (start == rest_.size()) return false;
    std::size_t end = start;
    while (end < rest_.size() && !IsSpace(rest_[end])) ++end;
    word = rest_.substr(start, end - start);
    rest_.remove_prefix(end);
    return true;
  }

 private:
  std::string_view rest_;
};

// Decimal digits only, at most `max`.
bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t& value) {
  if (text.empty()) return false;
  uint64_t parsed = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<uint64_t>(c - '0');
    // The check comes before the multiply, so parsed * 10 + digit never passes max: with max 255,
    // parsed 25 and digit 6 give (255 - 6) / 10 = 24, and 25 > 24 rejects "256", while "255"
    // passes.
    if (parsed > (max - digit) / 10) return false;
    parsed = parsed * 10 + digit;
  }
  value = parsed;
  return true;
}

// An optional sign and decimal digits, within int32.
bool ParseStatus(std::string_view text, int& value) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  uint64_t magnitude = 0;
  // A minus sign allows a magnitude one past INT32_MAX, so "-2147483648" gives INT32_MIN; a lone
  // sign leaves empty text and fails, and a second sign fails as a non-digit.
  if (!ParseUnsigned(text, negative ? uint64_t{1} << 31 : INT32_MAX, magnitude)) return false;
  value = static_cast<int>(negative ? -static_cast<int64_t>(magnitude)
                                    : static_cast<int64_t>(magnitude));
  return true;
}

bool ParseDataType(std::string_view text, velmor::DataType& type) {
  static const char* const kNames[] = {"fp16", "fp32", "uint8", "int8", "int16", "int32", "int64"};
  // A listed name becomes its index in kNames as the code; anything else must be a decimal code,
  // taken as is up to INT32_MAX.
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

bool ParseLayout(std::string_view text, velmor::DataLayout& layout) {
  static const char* const kNames[] = {"UNDEFINED", "NCHW", "NHWC"};
  // This uses the same scheme as the data type: names are matched exactly and case-sensitively, so
  // "NHWC" becomes code 2.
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

bool ParseShape(std::string_view text, velmor::TensorShape& shape) {
  shape = velmor::TensorShape{};
  // "scalar" leaves num_dims at 0, which ElementCount counts as one element.
  if (text == "scalar") return true;
  uint32_t count = 0;
  while (true) {
    const std::string_view::size_type comma = text.find(',');
    uint64_t dim = 0;
    // "2,3,4" fills dims 2, 3 and 4 with num_dims 3; an empty field as in "2,,3" or a trailing
    // comma fails in ParseUnsigned, and a sixth field fails on count.
    if (count == 5 || !ParseUnsigned(text.substr(0, comma), UINT32_MAX, dim)) return false;
    shape.dims[count++] = static_cast<uint32_t>(dim);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  shape.num_dims = count;
  return true;
}

bool ParseTensor(Words& words, TensorDesc& desc) {
  std::string_view name, type, layout, shape;
  if (!(words.Next(name) && words.Next(type) && words.Next(layout) && words.Next(shape))) {
    return false;
  }
  if (name.size() > kMaxNameBytes) return false;
  desc.name.assign(name);
  return ParseDataType(type, desc.data_type) && ParseLayout(layout, desc.layout) &&
         ParseShape(shape, desc.shape);
}

bool ParseFailure(Words& words, Failure& failure) {
  std::string_view status, keyword, after;
  if (!words.Next(status) || !ParseStatus(status, failure.status)) return false;
  failure.set = true;
  failure.after = 0;
  // "fail inference 5 after 3" lets the first three inference calls succeed and fails the later
  // ones with 5; without "after" the count stays 0 and every call fails, and any other word is an
  // error.
  if (words.Next(keyword)) {
    if (keyword != "after" || !words.Next(after) ||
        !ParseUnsigned(after, UINT64_MAX, failure.after)) {
      return false;
    }
  }
  return true;
}

// The error text quotes no more of a line than this.
constexpr std::size_t kQuotedLine = 80;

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
  // num_dims is clamped to five, the most ParseShape fills; dims 2, 3 and 4 give 24.
  const uint32_t used = shape.num_dims < 5 ? shape.num_dims : 5;
  for (uint32_t i = 0; i < used; ++i) count *= shape.dims[i];
  return count;
}

bool ParseModel(std::string_view text, ModelDesc& model, std::string& error) {
  // The model is reset first, so a parse that fails keeps whatever the lines before the bad one
  // added, not what the caller passed in.
  model = ModelDesc{};
  bool have_header = false;
  uint64_t number = 0;
  while (!text.empty()) {
    // Splits on '\n' only, since Words drops a trailing '\r' as a blank; number counts every line
    // from 1, blank or not.
    const std::string_view::size_type end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    // Everything from '#' on is a comment, so a line holding only a comment is skipped like a
    // blank one.
    line = line.substr(0, line.find('#'));
    Words words(line);
    std::string_view keyword;
    if (!words.Next(keyword)) continue;
    bool ok = false;
    // The first line with a word must be "orvex-model oir" or "orvex-model onm", and any other is
    // an error; a second header later falls through as an unknown keyword.
    if (!have_header) {
      std::string_view kind;
      ok = keyword == "orvex-model" && words.Next(kind) && (kind == "oir" || kind == "onm");
      model.kind = kind == "onm" ? velmor::MODEL_TYPE_ONM : velmor::MODEL_TYPE_OIR;
      have_header = ok;
    } else if (keyword == "input") {
      TensorDesc desc;
      ok = model.inputs.size() < kMaxTensors && ParseTensor(words, desc);
      if (ok) model.inputs.push_back(std::move(desc));
    } else if (keyword == "output") {
      OutputDesc desc;
      std::string_view op, arg;
      ok = model.outputs.size() < kMaxTensors && ParseTensor(words, desc) && words.Next(op);
      uint64_t value = 0;
      if (ok && op == "copy") {
        desc.op = Operation::kCopy;
        // copy takes an optional input index and uses 0 when it is absent; fill needs a byte from
        // 0 to 255.
        ok = !words.Next(arg) || ParseUnsigned(arg, UINT32_MAX, value);
      } else if (ok && op == "fill") {
        desc.op = Operation::kFill;
        ok = words.Next(arg) && ParseUnsigned(arg, 255, value);
      } else {
        ok = false;
      }
      desc.arg = static_cast<uint32_t>(value);
      if (ok) model.outputs.push_back(std::move(desc));
    } else if (keyword == "fail") {
      std::string_view step;
      // A missing step word leaves `step` empty and matches nothing, so the line fails; a repeated
      // step overwrites the earlier setting.
      words.Next(step);
      Failure* failure = step == "compile"          ? &model.compile
                         : step == "inference"      ? &model.inference
                         : step == "input_tensors"  ? &model.input_tensors
                         : step == "output_tensors" ? &model.output_tensors
                                                    : nullptr;
      ok = failure != nullptr && ParseFailure(words, *failure);
    }
    std::string_view extra;
    // Any word left after a complete entry makes the line malformed.
    if (ok && words.Next(extra)) ok = false;
    if (!ok) {
      error = "line " + std::to_string(number) + ": " + std::string(line.substr(0, kQuotedLine));
      return false;
    }
  }
  if (!have_header) {
    error = "no 'orvex-model' line";
    return false;
  }
  // This is checked only once every line is read, since an input may be declared below the output
  // that copies it.
  for (const OutputDesc& output : model.outputs) {
    if (output.op == Operation::kCopy && output.arg >= model.inputs.size()) {
      error = "output " + output.name.substr(0, kQuotedLine) + " copies a missing input";
      return false;
    }
  }
  return true;
}

}  // namespace orvex_sim

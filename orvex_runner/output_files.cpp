// Output text and raw files: naming, per-type formatting, writing.
#include "output_files.h"

#include <cstring>
#include <iostream>
#include <optional>
#include <type_traits>

#include "common/file_writer.h"
#include "half_float.h"
#include "tensor_setup.h"
#include "value_text.h"

// For example, "out/res.txt" gives "out/res" and ".txt"; "out/.hidden" gives itself with no
// extension; and "a.b/c" has none, because only the file name is searched for a dot.
OutputNameParts SplitOutputName(const std::string& output_path) {
  const std::string::size_type slash = output_path.rfind('/');
  const std::string::size_type name = slash == std::string::npos ? 0 : slash + 1;
  const std::string file_name = output_path.substr(name);
  // As std::filesystem::path::extension: from the file name's last dot, unless
  // that dot leads the name; "." and ".." have none.
  std::string::size_type dot = file_name.rfind('.');
  // For ".", rfind finds the dot at 0. For "..", it finds one at 1, so that name needs its own
  // case.
  if (dot == 0 || file_name == "..") dot = std::string::npos;
  if (dot == std::string::npos) return {output_path, ""};
  // name + dot is the dot's position within the whole output_path.
  return {output_path.substr(0, name + dot), file_name.substr(dot)};
}

std::string OutputTextFileName(const std::string& output_path, const OutputNameParts& parts,
                               uint32_t index) {
  // The first output keeps the path exactly as given. With "res.txt", the outputs go to res.txt,
  // res_1.txt, res_2.txt and so on.
  if (index == 0) return output_path;
  return parts.name + "_" + std::to_string(index) + parts.extension;
}

bool SaveOutputs(const std::string& output_path,
                 const std::vector<velmor::OrvexTensorInternal>& outputs, bool save_raw) {
  const OutputNameParts parts = SplitOutputName(output_path);
  for (uint32_t i = 0; i < outputs.size(); ++i) {
    // Any raw file is written inside TensorToText, before the text file of the same output. A
    // failure there stops the loop.
    const std::optional<std::string> text = TensorToText(outputs, i, parts.name, save_raw);
    if (!text) return false;
    const std::string file_path = OutputTextFileName(output_path, parts, i);
    std::cout << "save output:" << file_path << std::endl;
    if (!WriteBinaryFile(file_path, text->data(), text->size())) {
      std::cout << "Write error on file of output_path: " << output_path << "." << std::endl;
      return false;
    }
    std::cout << "Write done." << std::endl;
  }
  return true;
}

std::optional<std::string> TensorToText(const std::vector<velmor::OrvexTensorInternal>& tensors,
                                        uint32_t index, const std::string& stem, bool save_raw) {
  const velmor::OrvexTensorInternal& tensor = tensors[index];
  const auto code = static_cast<uint32_t>(tensor.GetDataType());
  // An unknown code is counted with 4-byte elements and falls to the float case below.
  const uint32_t count =
      ReadableElementCount(tensor, code < sizeof ElementSizeTable ? ElementSizeTable[code] : 4);
  switch (static_cast<int32_t>(code)) {
    case velmor::DATA_TYPE_FP16:
      return TensorValuesToText<Half>(tensors, index, count, stem, save_raw);
    case velmor::DATA_TYPE_UINT8:
    // kDataTypeByte is formatted just like uint8.
    case kDataTypeByte:
      return TensorValuesToText<uint8_t>(tensors, index, count, stem, save_raw);
    case velmor::DATA_TYPE_INT8:
      return TensorValuesToText<int8_t>(tensors, index, count, stem, save_raw);
    case velmor::DATA_TYPE_INT16:
      return TensorValuesToText<int16_t>(tensors, index, count, stem, save_raw);
    case velmor::DATA_TYPE_INT32:
      return TensorValuesToText<int32_t>(tensors, index, count, stem, save_raw);
    case velmor::DATA_TYPE_INT64:
      return TensorValuesToText<int64_t>(tensors, index, count, stem, save_raw);
    default:
      return TensorValuesToText<float>(tensors, index, count, stem, save_raw);
  }
}

namespace {

// Integers print in decimal; the two floating-point types have their own forms.
template <typename Element>
void AddValue(ValueTextBuilder& text, const unsigned char* bytes) {
  // Only integers may use this general form; Half and float have specializations below.
  static_assert(std::is_integral<Element>::value, "integer element");
  Element v;
  // memcpy reads the element without assuming the bytes are aligned for it.
  std::memcpy(&v, bytes, sizeof v);
  text.AddDecimal(v);
}

template <>
void AddValue<Half>(ValueTextBuilder& text, const unsigned char* bytes) {
  uint16_t h;
  std::memcpy(&h, bytes, sizeof h);
  // The 16-bit pattern is widened exactly to a float and then printed like float values.
  text.AddFixed6(HalfToFloat(h));
}

template <>
void AddValue<float>(ValueTextBuilder& text, const unsigned char* bytes) {
  float v;
  std::memcpy(&v, bytes, sizeof v);
  text.AddFixed6(v);
}

// The longest text of one value and its blank for the integers up to 32 bits
// (so their texts never grow); a typical one for int64 and floating point.
template <typename Element>
constexpr std::size_t TextBytesPerValue() {
  // The sizes are a value plus its blank: "255 " is 4, "-128 " is 5, "-32768 " is 7, and
  // "-2147483648 " is 12.
  return std::is_same<Element, uint8_t>::value   ? 4
         : std::is_same<Element, int8_t>::value  ? 5
         : std::is_same<Element, int16_t>::value ? 7
                                                 : 12;
}

}  // namespace

// The elements are formatted and written straight from the tensor's buffer:
// nothing changes them meanwhile, so a private copy would only cost time.
template <typename Element>
std::optional<std::string> TensorValuesToText(
    const std::vector<velmor::OrvexTensorInternal>& tensors, uint32_t index,
    uint32_t element_count, const std::string& stem, bool save_raw) {
  const auto* bytes = static_cast<const unsigned char*>(tensors[index].data);
  // The length is computed in size_t, so element_count * 8 does not wrap in 32 bits.
  const std::size_t length = std::size_t{element_count} * sizeof(Element);
  ValueTextBuilder text(element_count, TextBytesPerValue<Element>());
  // The loop steps by byte offset, one element per step, over exactly element_count elements.
  for (std::size_t offset = 0; offset < length; offset += sizeof(Element)) {
    AddValue<Element>(text, bytes + offset);
  }
  if (save_raw) {
    // For example, stem "out/res" and index 0 give "out/res_orvex_result_1.bin".
    const std::string path = stem + "_orvex_result_" + std::to_string(index + 1) + ".bin";
    if (!WriteBinaryFile(path, bytes, length)) {
      ReportRawWriteError(path);
      // The text is dropped, and SaveOutputs stops without writing this output's text file.
      return std::nullopt;
    }
  }
  return text.Take();
}

// The template is defined only in this file, so callers elsewhere link against these seven
// instantiations.
template std::optional<std::string> TensorValuesToText<Half>(
    const std::vector<velmor::OrvexTensorInternal>&, uint32_t, uint32_t, const std::string&, bool);
template std::optional<std::string> TensorValuesToText<float>(
    const std::vector<velmor::OrvexTensorInternal>&, uint32_t, uint32_t, const std::string&, bool);
template std::optional<std::string> TensorValuesToText<uint8_t>(
    const std::vector<velmor::OrvexTensorInternal>&, uint32_t, uint32_t, const std::string&, bool);
template std::optional<std::string> TensorValuesToText<int8_t>(
    const std::vector<velmor::OrvexTensorInternal>&, uint32_t, uint32_t, const std::string&, bool);
template std::optional<std::string> TensorValuesToText<int16_t>(
    const std::vector<velmor::OrvexTensorInternal>&, uint32_t, uint32_t, const std::string&, bool);
template std::optional<std::string> TensorValuesToText<int32_t>(
    const std::vector<velmor::OrvexTensorInternal>&, uint32_t, uint32_t, const std::string&, bool);
template std::optional<std::string> TensorValuesToText<int64_t>(
    const std::vector<velmor::OrvexTensorInternal>&, uint32_t, uint32_t, const std::string&, bool);

std::string GetOutputInfoFileName(const std::string& path, const std::string& suffix) {
  // An empty path gives an empty name.
  if (path.empty()) return "";
  const std::string::size_type slash = path.rfind('/');
  const OutputNameParts parts =
      SplitOutputName(slash == std::string::npos ? path : path.substr(slash + 1));
  // "dir/res.txt" with suffix "json" gives "res_txt_OutputInfo.json". "dir/res" gives
  // "res_res_OutputInfo.json". The directory part is never kept.
  const std::string extension = parts.extension.empty() ? parts.name : parts.extension.substr(1);
  return parts.name + "_" + extension + "_OutputInfo." + suffix;
}

bool WriteBinaryFile(const std::string& path, const void* bytes, std::size_t length) {
  // Only the bool form of common::WriteWholeFile's result is returned.
  return static_cast<bool>(common::WriteWholeFile(path, bytes, length));
}

void ReportRawWriteError(const std::string& path) {
  std::cout << "Write error on raw file: " << path << "." << std::endl;
}

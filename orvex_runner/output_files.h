// Output tensors saved as text files of their values and as raw byte files.
#pragma once

#include <orvex/tensor.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The output path split at its file name's extension, as
// std::filesystem::path::extension finds it: `name` is the folder and the file
// name's stem (also the stem of the raw files), `extension` the rest (from the
// dot on; empty without one). The one naming rule of every file named after a path.
struct OutputNameParts {
  std::string name;
  std::string extension;
};
OutputNameParts SplitOutputName(const std::string& output_path);

// The text file of output `index`: the path itself for output 0, else
// name + "_" + index + extension.
std::string OutputTextFileName(const std::string& output_path, const OutputNameParts& parts,
                               uint32_t index);

// Writes every output's text file (and with save_raw its raw file), reporting
// each on standard output; false after the first file that fails.
bool SaveOutputs(const std::string& output_path,
                 const std::vector<velmor::OrvexTensorInternal>& outputs, bool save_raw);

// The text of output `index`, formatted by its data type; with save_raw also
// writes stem + "_orvex_result_" + (index + 1) + ".bin", and gives no text,
// after the line of ReportRawWriteError, when that file cannot be written.
std::optional<std::string> TensorToText(const std::vector<velmor::OrvexTensorInternal>& tensors,
                                        uint32_t index, const std::string& stem, bool save_raw);

// Element kinds of the formatters; fp16 elements are read as raw 16-bit patterns.
struct Half {
  uint16_t bits;
};

// One formatter per element kind: Half, float, uint8_t, int8_t, int16_t,
// int32_t, int64_t.
template <typename Element>
std::optional<std::string> TensorValuesToText(
    const std::vector<velmor::OrvexTensorInternal>& tensors, uint32_t index,
    uint32_t element_count, const std::string& stem, bool save_raw);

// "<stem>_<extension without its dot>_OutputInfo.<suffix>" of the path's file
// name, split as SplitOutputName splits it; a name without an extension stands
// for both parts. Empty for an empty path.
std::string GetOutputInfoFileName(const std::string& path, const std::string& suffix);

// Writes a file whole or not at all (common::WriteWholeFile): false when it
// cannot be opened, written in full, closed or put in place, and what was at
// the path is then as it was. Prints nothing.
bool WriteBinaryFile(const std::string& path, const void* bytes, std::size_t length);

// "Write error on raw file: <path>." on standard output.
void ReportRawWriteError(const std::string& path);

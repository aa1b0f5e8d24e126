// Input buffers filled from files or from rand(), and the raw input dumps.
#include "input_data.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "log_records.h"
#include "output_files.h"

// When stat succeeds, its answer alone decides whether the path is a directory. When stat fails,
// the path is still opened as a file, and a failed open reports it below.
bool ReadInputFile(void* buffer, const std::string& path, uint32_t byte_count) {
  std::ifstream file(path, std::ios::in | std::ios::binary);
  // A directory opens as a stream; its read fails, but not when nothing is read.
  struct stat status {};
  const bool is_directory = stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  if (file.is_open() && !is_directory) {
    // At most byte_count bytes are read, so the rest of a longer file is ignored. A shorter file
    // leaves the buffer's tail holding whatever it held before.
    file.read(static_cast<char*>(buffer), static_cast<std::streamsize>(byte_count));
    // A short file only sets eof and fail; a read error sets bad.
    if (!file.bad()) return true;
  }
  std::cout << "Invalid input data path:" << path << std::endl;
  return false;
}

namespace {

// (r / 2147483647) * 80 + 10, the multiply-add fused so that every target
// gives the same bits.
double NextRandomValue() {
  // A draw of 1073741823 gives about 0.5 * 80 + 10 = 50.0.
  return std::fma(static_cast<double>(std::rand()) / 2147483647, 80.0, 10.0);
}

template <typename T>
void FillValues(uint32_t count, void* buffer) {
  auto* out = static_cast<unsigned char*>(buffer);
  for (uint32_t i = 0; i < count; ++i) {
    // For the integer types the conversion truncates toward zero, so 50.9 becomes 50.
    const T v = static_cast<T>(NextRandomValue());
    // Each value is copied to byte offset i * sizeof(T), so the buffer needs no alignment for T;
    // three int64 values fill 24 bytes.
    std::memcpy(out + std::size_t{i} * sizeof(T), &v, sizeof v);
  }
}

}  // namespace

void FillRandom(velmor::DataType data_type, uint32_t element_count, void* buffer) {
  switch (data_type) {
    case velmor::DATA_TYPE_INT32:
      FillValues<uint32_t>(element_count, buffer);
      break;
    case velmor::DATA_TYPE_INT64:
      FillValues<uint64_t>(element_count, buffer);
      break;
    case velmor::DATA_TYPE_FP32:
      FillValues<float>(element_count, buffer);
      break;
    default: {
      auto* bytes = static_cast<unsigned char*>(buffer);
      for (uint32_t i = 0; i < element_count; ++i) {
        bytes[i] = static_cast<unsigned char>(std::rand() % 100);
      }
    }
  }
}

int FillInputs(const std::vector<std::string>& data_paths, bool save_in_out_bin,
               RunTensors& tensors) {
  std::vector<InputTensorInfo>& inputs = tensors.input_info;
  // An empty list means a random fill. A list longer than the inputs is accepted, and its extra
  // files are never read.
  if (!data_paths.empty() && data_paths.size() < inputs.size()) {
    LogFatal() << "number of input data files (" << data_paths.size()
               << ") is less than input nodes (" << inputs.size() << ")";
    return 1;
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    InputTensorInfo& input = inputs[i];
    if (!data_paths.empty()) {
      // The first file that fails ends the fill: buffers already read keep their data, and no
      // tensors are built.
      if (!ReadInputFile(input.buffer.data(), data_paths[i], input.byte_size)) return 1;
      continue;
    }
    FillRandom(input.data_type, input.element_count, input.buffer.data());
    // Only random 8-bit inputs are dumped, named by their 1-based position, so the second input
    // goes to model_input_2.bin.
    if (save_in_out_bin &&
        (input.data_type == velmor::DATA_TYPE_UINT8 || input.data_type == velmor::DATA_TYPE_INT8)) {
      std::cout << "write input data to file!" << std::endl;
      const std::string path = "model_input_" + std::to_string(i + 1) + ".bin";
      if (!WriteBinaryFile(path, input.buffer.data(), input.byte_size)) {
        ReportRawWriteError(path);
        return 1;
      }
    }
  }
  // Reached from both branches only once every buffer holds its data.
  BuildInputTensors(tensors);
  return 0;
}

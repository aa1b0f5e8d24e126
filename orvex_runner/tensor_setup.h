// Tensor set-up of a run: output tensors, input shapes, sizes and buffers, runtime tensors,
// release.
#pragma once

#include <orvex/orvex_sdk.h>
#include <orvex/tensor.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Element type code 7: one byte per element, printed like uint8.
constexpr int32_t kDataTypeByte = 7;

// Bytes per element by data type code 0 to 7.
extern const uint8_t ElementSizeTable[8];

// Product of the dimensions in use, in unsigned 32 bits (1 when none is in use).
uint32_t ElementCount(const velmor::TensorShape& shape);

// The elements that can be read from a tensor's memory: its element count,
// none without memory, and no more than a descriptor's mapping holds (a file
// whose length could not be set may be shorter than the tensor).
uint32_t ReadableElementCount(const velmor::OrvexTensorInternal& tensor, uint32_t element_size);

// A zero-filled block aligned to 4096 bytes, its size rounded up to a multiple
// of 4096 (at least one page, so that even an empty tensor has a buffer).
class AlignedBuffer {
 public:
  static constexpr std::size_t kAlignment = 4096;
  AlignedBuffer() = default;
  // Throws std::bad_alloc when the block cannot be had.
  explicit AlignedBuffer(std::size_t bytes);

  unsigned char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(unsigned char* p) const;
  };
  std::unique_ptr<unsigned char, Free> data_;
  std::size_t size_ = 0;
};

// The largest byte size that still fits 32 bits once rounded up to 4096.
constexpr uint64_t kMaxTensorBytes = 0xFFFFF000ull;

// The true byte size of a tensor, the dimensions in use times element_size
// without wrapping; UINT64_MAX when it does not fit 64 bits. The SDK reads and
// writes by this size, so it is what the 32-bit limit is checked against.
uint64_t TensorBytes(const velmor::TensorShape& shape, uint32_t element_size);

// The same size in decimal, exact also beyond 64 bits, for the report of a
// tensor that is too large.
std::string TensorBytesText(const velmor::TensorShape& shape, uint32_t element_size);

struct InputTensorInfo {
  velmor::TensorShape shape{};
  velmor::DataLayout layout = velmor::DATA_LAYOUT_UNDEFINED;
  velmor::DataType data_type = velmor::DATA_TYPE_FP32;
  uint32_t element_count = 0;
  uint32_t byte_size = 0;
  AlignedBuffer buffer;
};

// Everything the run keeps about its tensors.
struct RunTensors {
  std::vector<velmor::OrvexTensorInternal> outputs;
  std::vector<velmor::OrvexTensorInternal> inputs;
  std::vector<InputTensorInfo> input_info;
  std::vector<AlignedBuffer> output_buffers;
  bool fd_backed = false;
};

// The pieces of each line of text between characters of `delimiters`; no
// empty piece.
std::vector<std::string> SplitByAny(const std::string& text, const std::set<char>& delimiters);

// Appends one shape per valid ";"-separated group of ","-separated numbers,
// reporting each rejected group with one line on standard output.
void ParseInputShapes(const std::string& text, std::vector<velmor::TensorShape>& shapes);

// Output tensors, one per attribute record, over zeroed buffers or, with
// use_fd, over "./output<i>.bin". Returns 0, or the run's exit status.
int SetUpOutputTensors(const std::vector<TensorAttributeInfo>& attributes, bool use_fd,
                       RunTensors& tensors);

// Input shapes (from the text, else the attribute records), layouts and types
// (the given lists, else the attribute records), sizes and zeroed buffers.
// Returns 0, or the run's exit status.
int SetUpInputs(const std::string& input_shape_text, std::vector<velmor::DataLayout> layouts,
                std::vector<velmor::DataType> data_types,
                const std::vector<TensorAttributeInfo>& attributes, RunTensors& tensors);

// Makes one tensor per input over its buffer, replacing the input list.
void BuildInputTensors(RunTensors& tensors);

// Swaps in SDK-allocated input and output tensors and copies the input data
// into them. Returns 0, or -1 when the SDK does not grant them.
int UseRuntimeTensors(velmor::IOrvexInternal& sdk, int32_t network_id, RunTensors& tensors);

// End of a successful run: descriptor-backed tensors are freed through the
// SDK, the runner's own buffers released.
void ReleaseTensors(RunTensors& tensors);

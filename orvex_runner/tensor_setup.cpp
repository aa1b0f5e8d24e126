// Output tensors over runner buffers or files, input shapes and buffers, runtime tensors, release.
#include "tensor_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

#include "log_records.h"
#include "run_tables.h"

// Bytes per element, indexed by the numeric data type code 0 to 7. Codes 0 to 6 follow the order
// of the input_datatype message. The array's size of 8 bytes is the bound that the callers check
// against.
const uint8_t ElementSizeTable[8] = {2, 4, 1, 1, 2, 4, 8, 1};

namespace {

// A count above five would index past the dimensions: only five exist.
uint32_t DimensionsInUse(const velmor::TensorShape& shape) {
  return std::min<uint32_t>(shape.num_dims, 5);
}

}  // namespace

// Multiplies at most five dimensions in 32 bits, so the product can wrap. No dimensions give 1.
// Callers compare TensorBytes with the limit first.
uint32_t ElementCount(const velmor::TensorShape& shape) {
  const uint32_t used = DimensionsInUse(shape);
  uint32_t count = 1;
  for (uint32_t i = 0; i < used; ++i) count *= shape.dims[i];
  return count;
}

// Returns element_size times every dimension in use, or UINT64_MAX when the 64-bit product
// overflows.
uint64_t TensorBytes(const velmor::TensorShape& shape, uint32_t element_size) {
  const uint32_t used = DimensionsInUse(shape);
  // A zero dimension empties the tensor, however large the others are.
  for (uint32_t i = 0; i < used; ++i) {
    if (shape.dims[i] == 0) return 0;
  }
  uint64_t bytes = element_size;
  for (uint32_t i = 0; i < used; ++i) {
    if (__builtin_mul_overflow(bytes, uint64_t{shape.dims[i]}, &bytes)) return UINT64_MAX;
  }
  return bytes;
}

// Computes the exact decimal product even when TensorBytes saturated, for the error lines. For
// example, element size 4 and dims {1000000000, 3} leave chunks {0, 12}, printed as "12" followed
// by nine zeros.
std::string TensorBytesText(const velmor::TensorShape& shape, uint32_t element_size) {
  // Base-10^9 chunks, least significant first: six 32-bit factors make at
  // most 58 digits.
  constexpr uint32_t kBase = 1000000000u;
  uint32_t chunks[8] = {1};
  int count = 1;
  const auto multiply = [&](uint32_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < count; ++i) {
      const uint64_t t = uint64_t{chunks[i]} * factor + carry;
      chunks[i] = static_cast<uint32_t>(t % kBase);
      carry = t / kBase;
    }
    for (; carry != 0; carry /= kBase) chunks[count++] = static_cast<uint32_t>(carry % kBase);
  };
  multiply(element_size);
  for (uint32_t i = 0; i < DimensionsInUse(shape); ++i) multiply(shape.dims[i]);
  while (count > 1 && chunks[count - 1] == 0) --count;
  std::string text = std::to_string(chunks[count - 1]);
  for (int i = count - 2; i >= 0; --i) {
    const std::string digits = std::to_string(chunks[i]);
    // Every chunk below the top one is padded to nine digits.
    text.append(9 - digits.size(), '0').append(digits);
  }
  return text;
}

// The element count to read from a tensor. A null data pointer gives 0, and memory behind a file
// descriptor is capped by its size. For example, 100 four-byte elements with mem.size 256 give 64.
uint32_t ReadableElementCount(const velmor::OrvexTensorInternal& tensor, uint32_t element_size) {
  if (!tensor.data) return 0;
  const uint32_t count = ElementCount(tensor.GetShape());
  const velmor::MemInfo& mem = tensor.GetMemInfo();
  if (mem.kind != velmor::kMemKindFd || element_size == 0) return count;
  return std::min(count, mem.size / element_size);
}

AlignedBuffer::AlignedBuffer(std::size_t bytes) {
  // Rounds up to a multiple of kAlignment, as aligned_alloc needs, with one block at minimum, so 0
  // bytes still allocate.
  const std::size_t size = std::max(kAlignment, (bytes + kAlignment - 1) / kAlignment * kAlignment);
  void* p = std::aligned_alloc(kAlignment, size);
  // The bad_alloc reaches RunRunner, which reports "Out of memory." and exits with status 1.
  if (!p) throw std::bad_alloc();
  std::memset(p, 0, size);
  data_.reset(static_cast<unsigned char*>(p));
  size_ = size;
}

// Memory from aligned_alloc is released with std::free.
void AlignedBuffer::Free::operator()(unsigned char* p) const { std::free(p); }

// Each newline and each delimiter ends a piece, and empty pieces are dropped. For example,
// "1,,3\n4" with {','} gives "1", "3" and "4".
std::vector<std::string> SplitByAny(const std::string& text, const std::set<char>& delimiters) {
  std::vector<std::string> pieces;
  std::string::size_type line_start = 0;
  while (line_start < text.size()) {
    std::string::size_type line_end = text.find('\n', line_start);
    if (line_end == std::string::npos) line_end = text.size();
    std::string::size_type piece_start = line_start;
    for (std::string::size_type i = line_start; i <= line_end; ++i) {
      if (i == line_end || delimiters.count(text[i])) {
        if (i > piece_start) pieces.push_back(text.substr(piece_start, i - piece_start));
        piece_start = i + 1;
      }
    }
    line_start = line_end + 1;
  }
  return pieces;
}

namespace {

// Decimal int32 with leading blanks and a sign; anything after the number is
// ignored. False without a leading number or outside the int32 range.
bool ParseDimension(const std::string& text, uint32_t& value) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  // A negative value keeps its bit pattern, so "-1" is stored as 4294967295.
  value = static_cast<uint32_t>(static_cast<int32_t>(v));
  return true;
}

constexpr std::size_t kMaxDims = 5;

}  // namespace

// Groups are separated by ';' and dimensions by ','. For example, "1,3,224,224;1,10" gives two
// shapes. Bad groups are skipped with a message, and shapes are appended to what `shapes` already
// holds.
void ParseInputShapes(const std::string& text, std::vector<velmor::TensorShape>& shapes) {
  for (const std::string& group : SplitByAny(text, {';'})) {
    const std::vector<std::string> values = SplitByAny(group, {','});
    if (values.size() > kMaxDims) {
      std::cout << "'" << group << "' has " << values.size() << " dimensions, at most " << kMaxDims
                << " are supported."
                << "'" << group << "' has been ignored." << std::endl;
      continue;
    }
    velmor::TensorShape shape{};
    // A group of only commas has no values and gives a shape with no dimensions.
    shape.num_dims = static_cast<uint32_t>(values.size());
    bool valid = true;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!ParseDimension(values[i], shape.dims[i])) {
        std::cout << "'" << values[i] << "' is not a valid number."
                  << "'" << group << "' has been ignored." << std::endl;
        valid = false;
        break;
      }
    }
    if (valid) shapes.push_back(shape);
  }
}

namespace {

// Gives the file exactly `bytes` bytes, every block reserved: a file with holes
// would fail only when the SDK writes through its mapping (SIGBUS on a full
// disk). Returns 0 or the error number.
int SetFileSize(int fd, uint64_t bytes) {
  // posix_fallocate returns its error number instead of setting errno. A length of 0 would make it
  // fail, so that call is skipped.
  if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) return errno;
  // posix_fallocate writes the blocks itself where the file system cannot reserve them.
  return bytes == 0 ? 0 : ::posix_fallocate(fd, 0, static_cast<off_t>(bytes));
}

// The output tensor over "./output<o>.bin". False when the file cannot be opened
// or given its size.
bool MakeFileTensor(uint32_t o, const TensorAttributeInfo& attribute, uint64_t bytes,
                    velmor::OrvexTensorInternal& tensor) {
  // The number o selects the file, so outputs of one run never share one. O_CREAT without O_TRUNC
  // is fine because SetFileSize sets the exact length.
  const std::string path = "./output" + std::to_string(o) + ".bin";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::cout << "API TEST: Failed to create bin or open file:" << std::strerror(errno)
              << std::endl;
    return false;
  }
  const int size_error = SetFileSize(fd, bytes);
  if (size_error != 0) {
    // Standard output first, so that its lines come before this one.
    std::cout.flush();
    std::cerr << "API TEST: Failed to set file size:" << std::strerror(size_error) << std::endl;
    ::close(fd);
    return false;
  }
  velmor::MemInfo mem{};
  mem.fd = fd;
  mem.kind = velmor::kMemKindFd;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    std::cout << "API TEST: get fd stat error!" << std::endl;
  } else {
    // If fstat fails, mem.size stays 0 and ReadableElementCount then reads nothing from this
    // tensor.
    mem.size = static_cast<uint32_t>(status.st_size);
  }
  tensor = velmor::OrvexTensorInternal(attribute.shape, attribute.layout, attribute.data_type, mem);
  return true;
}

}  // namespace

int SetUpOutputTensors(const std::vector<TensorAttributeInfo>& attributes, bool use_fd,
                       RunTensors& tensors) {
  // Set before any tensor is made, so UseRuntimeTensors and ReleaseTensors free file-backed
  // outputs even after a partial set-up.
  tensors.fd_backed = use_fd;
  for (uint32_t o = 0; o < attributes.size(); ++o) {
    const TensorAttributeInfo& attribute = attributes[o];
    const auto code = static_cast<uint32_t>(attribute.data_type);
    // The code is checked before it indexes ElementSizeTable.
    if (code >= sizeof ElementSizeTable) {
      LogFatal() << "Unsupported data type " << static_cast<int32_t>(code) << " of output " << o
                 << ", 0 to 7 are known";
      return 1;
    }
    const uint64_t bytes = TensorBytes(attribute.shape, ElementSizeTable[code]);
    if (bytes > kMaxTensorBytes) {
      LogFatal() << "Output " << o << " needs "
                 << TensorBytesText(attribute.shape, ElementSizeTable[code])
                 << " bytes, more than a 32-bit size holds";
      return 1;
    }
    if (use_fd) {
      velmor::OrvexTensorInternal tensor;
      if (!MakeFileTensor(o, attribute, bytes, tensor)) return 1;
      tensors.outputs.push_back(tensor);
    } else {
      // Moving an AlignedBuffer during vector growth keeps its heap block in place, so data
      // pointers taken for earlier outputs stay valid.
      tensors.output_buffers.emplace_back(bytes);
      tensors.outputs.push_back(velmor::OrvexTensor(attribute.shape, attribute.layout,
                                                    attribute.data_type,
                                                    tensors.output_buffers.back().data()));
    }
  }
  return 0;
}

// layouts and data_types are copies, so filling them from the attributes leaves the run's vectors
// unchanged.
int SetUpInputs(const std::string& input_shape_text, std::vector<velmor::DataLayout> layouts,
                std::vector<velmor::DataType> data_types,
                const std::vector<TensorAttributeInfo>& attributes, RunTensors& tensors) {
  std::vector<velmor::TensorShape> shapes;
  ParseInputShapes(input_shape_text, shapes);
  // Each of the three lists falls back to the network's attributes only when it is empty.
  if (shapes.empty()) {
    for (const TensorAttributeInfo& attribute : attributes) shapes.push_back(attribute.shape);
  }
  if (layouts.empty()) {
    for (const TensorAttributeInfo& attribute : attributes) layouts.push_back(attribute.layout);
  }
  if (data_types.empty()) {
    for (const TensorAttributeInfo& attribute : attributes)
      data_types.push_back(attribute.data_type);
  }
  // More layouts or types than shapes are allowed and the extras are ignored. Fewer is an error,
  // e.g. two shape groups with one layout.
  if (layouts.size() < shapes.size()) {
    LogFatal() << "number of data layouts (" << layouts.size() << ") is less than input nodes ("
               << shapes.size() << ")";
    return 1;
  }
  if (data_types.size() < shapes.size()) {
    LogFatal() << "number of input data types (" << data_types.size()
               << ") is less than input nodes (" << shapes.size() << ")";
    return 1;
  }
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    InputTensorInfo info;
    info.shape = shapes[i];
    info.layout = layouts[i];
    info.data_type = data_types[i];
    const auto size = DataTypeSizeMap.find(info.data_type);
    const uint32_t element_size = size == DataTypeSizeMap.end() ? 1u : size->second;
    const uint64_t bytes = TensorBytes(info.shape, element_size);
    if (bytes > kMaxTensorBytes) {
      LogFatal() << "Input " << i << " needs " << TensorBytesText(info.shape, element_size)
                 << " bytes, more than a 32-bit size holds";
      return 1;
    }
    // Within the limit the 32-bit product is the true count.
    info.element_count = ElementCount(info.shape);
    info.byte_size = static_cast<uint32_t>(bytes);
    // The buffer is zero-filled and at least one alignment block long, even for an empty tensor.
    info.buffer = AlignedBuffer(bytes);
    tensors.input_info.push_back(std::move(info));
  }
  return 0;
}

void BuildInputTensors(RunTensors& tensors) {
  // Clearing first means a repeated call rebuilds the list instead of adding duplicates.
  tensors.inputs.clear();
  for (InputTensorInfo& info : tensors.input_info) {
    tensors.inputs.push_back(
        velmor::OrvexTensor(info.shape, info.layout, info.data_type, info.buffer.data()));
  }
}

int UseRuntimeTensors(velmor::IOrvexInternal& sdk, int32_t network_id, RunTensors& tensors) {
  // The runner's own file-backed outputs are dropped here; nothing else holds them.
  if (tensors.fd_backed) {
    for (velmor::OrvexTensorInternal& tensor : tensors.outputs) tensor.MemFree();
  }
  tensors.outputs.clear();
  std::vector<velmor::OrvexTensorInternal> inputs;
  // From here on the SDK's own tensors replace the runner's, and every failure returns -1.
  int status = sdk.GetInputOrvexTensor(network_id, inputs);
  if (status != velmor::kOrvexSuccess) {
    LogFatal() << "API TEST: GetInputOrvexTensor, Error Code: " << status;
    return -1;
  }
  status = sdk.GetOutputOrvexTensor(network_id, tensors.outputs);
  if (status != velmor::kOrvexSuccess) {
    LogFatal() << "API TEST: GetOutputOrvexTensor, Error Code: " << status;
    return -1;
  }
  if (inputs.size() != tensors.input_info.size()) {
    LogFatal() << "API TEST: GetInputOrvexTensor gave " << inputs.size() << " tensors for "
               << tensors.input_info.size() << " inputs";
    return -1;
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const auto code = static_cast<uint32_t>(inputs[i].GetDataType());
    unsigned char* target = inputs[i].MutableBuffer<unsigned char>();
    if (code >= sizeof ElementSizeTable || !target) {
      LogFatal() << "API TEST: GetInputOrvexTensor gave an unusable tensor for input " << i;
      return -1;
    }
    const uint64_t bytes = uint64_t{ElementCount(inputs[i].GetShape())} * ElementSizeTable[code];
    // Never read past the runner's buffer when the SDK's tensor is larger.
    const InputTensorInfo& info = tensors.input_info[i];
    // Copies the smaller of the two sizes. For example, an SDK tensor of 4096 bytes and a runner
    // buffer of 1024 bytes copy 1024 bytes and leave the rest as the SDK left it.
    std::memcpy(target, info.buffer.data(), std::min<uint64_t>(bytes, info.byte_size));
  }
  // After the move the inputs are the SDK's tensors, which ReleaseTensors also frees when
  // fd_backed is set.
  tensors.inputs = std::move(inputs);
  std::cout << "API TEST: use runtime allocated memory to inference!" << std::endl;
  return 0;
}

void ReleaseTensors(RunTensors& tensors) {
  if (tensors.fd_backed) {
    for (velmor::OrvexTensorInternal& tensor : tensors.inputs) tensor.MemFree();
    for (velmor::OrvexTensorInternal& tensor : tensors.outputs) tensor.MemFree();
  }
  tensors.inputs.clear();
  tensors.outputs.clear();
  tensors.input_info.clear();
  // The buffers are cleared last, after the output tensors that point into them.
  tensors.output_buffers.clear();
}

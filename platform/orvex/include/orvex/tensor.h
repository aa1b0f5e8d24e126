// Orvex SDK records: layouts, model kinds, attributes, tensors, memory descriptors, compile request.
#pragma once

#include <velmor/types.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace velmor {

enum DataLayout : int32_t {
  DATA_LAYOUT_UNDEFINED = 0,
  DATA_LAYOUT_NCHW = 1,
  DATA_LAYOUT_NHWC = 2,
};
static_assert(sizeof(DataLayout) == 4, "DataLayout is a 32-bit code");

enum ModelType : int32_t {
  MODEL_TYPE_OIR = 0,
  MODEL_TYPE_ONM = 1,
};
static_assert(sizeof(ModelType) == 4, "ModelType is a 32-bit code");

// Memory behind a tensor. Kind 1 is a file descriptor that the tensor maps.
struct MemInfo {
  uint64_t addr;
  uint64_t phys_addr;
  int32_t fd;
  uint32_t offset;
  uint32_t size;
  uint32_t kind;
};
static_assert(sizeof(MemInfo) == 32, "MemInfo is 32 bytes");
static_assert(offsetof(MemInfo, fd) == 16, "MemInfo::fd");
static_assert(offsetof(MemInfo, size) == 24, "MemInfo::size");
static_assert(offsetof(MemInfo, kind) == 28, "MemInfo::kind");

// Memory kinds of MemInfo::kind.
constexpr uint32_t kMemKindNone = 0;
constexpr uint32_t kMemKindFd = 1;
constexpr uint32_t kMemKindSdk = 2;

// A tensor over a caller's buffer: the buffer is neither owned nor freed.
class OrvexTensor {
 public:
  OrvexTensor() = default;
  OrvexTensor(const TensorShape& shape, DataLayout layout, DataType data_type, void* data)
      : shape(shape), layout(layout), data_type(data_type), data(data) {}

  const TensorShape& GetShape() const { return shape; }
  DataLayout GetLayout() const { return layout; }
  DataType GetDataType() const { return data_type; }

  TensorShape shape{};
  DataLayout layout = DATA_LAYOUT_UNDEFINED;
  DataType data_type = DATA_TYPE_FP32;
  void* data = nullptr;  // the element bytes
};
static_assert(sizeof(OrvexTensor) == 40, "OrvexTensor is 40 bytes");
static_assert(offsetof(OrvexTensor, shape) == 0, "OrvexTensor::shape");
static_assert(offsetof(OrvexTensor, layout) == 24, "OrvexTensor::layout");
static_assert(offsetof(OrvexTensor, data_type) == 28, "OrvexTensor::data_type");
static_assert(offsetof(OrvexTensor, data) == 32, "OrvexTensor::data");
static_assert(std::is_trivially_copyable<OrvexTensor>::value, "tensors are copied byte for byte");

// The element of every tensor list: a tensor and the memory descriptor behind it.
// Copies share the memory; MemFree releases it once, for all copies.
class OrvexTensorInternal : public OrvexTensor {
 public:
  OrvexTensorInternal() = default;
  // A runner-buffer tensor, with an all-zero descriptor.
  // Implicit, so a plain tensor goes straight into a tensor list.
  OrvexTensorInternal(const OrvexTensor& tensor) : OrvexTensor(tensor) {}
  // A tensor over the descriptor's memory (kind 1: the descriptor is mapped).
  OrvexTensorInternal(const TensorShape& shape, DataLayout layout, DataType data_type,
                      const MemInfo& mem_info);

  template <typename T>
  T* MutableBuffer() {
    return static_cast<T*>(data);
  }
  const MemInfo& GetMemInfo() const { return mem_info_; }

  // Releases a descriptor's mapping and closes it; other kinds are left alone.
  void MemFree();

 private:
  MemInfo mem_info_{};
};
// The descriptor follows the 40-byte tensor at offset 40 (no other member, no padding).
static_assert(sizeof(OrvexTensorInternal) == 72, "OrvexTensorInternal is 72 bytes");
static_assert(alignof(OrvexTensorInternal) == 8, "OrvexTensorInternal alignment");
static_assert(std::is_trivially_copyable<OrvexTensorInternal>::value,
              "tensors are copied byte for byte");

// The compile request.
struct CompilParamInternal {
  int32_t network_id;
  ModelType model_type;
  std::vector<int32_t> backend_ids;
  bool save_cache;
  const char* cache_path;           // null: no cache
  const char* udo_lib_path;
  const char* backend_config_path;
  int32_t threads;
  bool enable;                      // callers always set it
  bool dp_optimize;
  uint32_t backends_mode;
};
static_assert(offsetof(CompilParamInternal, network_id) == 0, "network_id");
static_assert(offsetof(CompilParamInternal, model_type) == 4, "model_type");
static_assert(offsetof(CompilParamInternal, backend_ids) == 8, "backend_ids");
static_assert(sizeof(std::vector<int32_t>) == 24, "backend_ids is three pointers");
static_assert(offsetof(CompilParamInternal, save_cache) == 32, "save_cache");
static_assert(offsetof(CompilParamInternal, cache_path) == 40, "cache_path");
static_assert(offsetof(CompilParamInternal, udo_lib_path) == 48, "udo_lib_path");
static_assert(offsetof(CompilParamInternal, backend_config_path) == 56, "backend_config_path");
static_assert(offsetof(CompilParamInternal, threads) == 64, "threads");
static_assert(offsetof(CompilParamInternal, enable) == 68, "enable");
static_assert(offsetof(CompilParamInternal, dp_optimize) == 69, "dp_optimize");
static_assert(offsetof(CompilParamInternal, backends_mode) == 72, "backends_mode");
static_assert(sizeof(CompilParamInternal) >= 76, "the caller fills the first 76 bytes");

}  // namespace velmor

// The description of one network input or output.
struct TensorAttributeInfo {
  velmor::TensorShape shape;
  velmor::DataLayout layout;
  velmor::DataType data_type;
  std::vector<float> quant_scales;
  int32_t quant_zero_point;
};
static_assert(sizeof(TensorAttributeInfo) == 64, "TensorAttributeInfo is 64 bytes");
static_assert(offsetof(TensorAttributeInfo, shape) == 0, "shape");
static_assert(offsetof(TensorAttributeInfo, layout) == 24, "layout");
static_assert(offsetof(TensorAttributeInfo, data_type) == 28, "data_type");
static_assert(offsetof(TensorAttributeInfo, quant_scales) == 32, "quant_scales");
static_assert(sizeof(std::vector<float>) == 24, "quant_scales is three pointers");
static_assert(offsetof(TensorAttributeInfo, quant_zero_point) == 56, "quant_zero_point");

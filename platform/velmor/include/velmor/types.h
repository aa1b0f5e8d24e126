// Tensor element types and shapes shared by the Orvex and Kaltrex interfaces.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmor {

// 32-bit element type code.
enum DataType : int32_t {
  DATA_TYPE_FP16 = 0,
  DATA_TYPE_FP32 = 1,
  DATA_TYPE_UINT8 = 2,
  DATA_TYPE_INT8 = 3,
  DATA_TYPE_INT16 = 4,
  DATA_TYPE_INT32 = 5,
  DATA_TYPE_INT64 = 6,
};
static_assert(sizeof(DataType) == 4, "DataType is a 32-bit code");

// Five dimensions and the number of them in use.
struct TensorShape {
  uint32_t dims[5];
  uint32_t num_dims;
};
static_assert(sizeof(TensorShape) == 24, "TensorShape is 24 bytes");
static_assert(offsetof(TensorShape, num_dims) == 20, "num_dims follows the dimensions");

}  // namespace velmor

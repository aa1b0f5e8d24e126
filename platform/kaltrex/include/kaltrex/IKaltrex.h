// The Kaltrex inference framework interface: factory, load parameters, containers, operations.
#pragma once

#include <velmor/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// One tensor buffer: bytes (index 0), 32-bit floats (index 1) or 32-bit integers (index 2).
using DataContainer = std::variant<std::vector<uint8_t>, std::vector<float>, std::vector<int32_t>>;

// Compile options, each one byte.
struct CompileFlags {
  bool reduceFp32ToFp16;
  bool layerDebug;
  bool autoSchedule;
  bool autoDevice;
};
static_assert(sizeof(CompileFlags) == 4, "CompileFlags is four one-byte flags");

namespace velmor {

// Model file formats the loader understands.
enum FrontendId : int32_t {
  FRONTEND_TF = 0,
  FRONTEND_TFLITE = 1,
  FRONTEND_CAFFE = 2,
  FRONTEND_ONNX = 3,
  FRONTEND_KALTREX = 4,
};
static_assert(sizeof(FrontendId) == 4, "FrontendId is a 32-bit enumeration");

// Result of every framework operation.
enum KaltrexStatus : int32_t {
  KALTREX_SUCCESS = 0,
  KALTREX_FAILURE = 1,
  KALTREX_INVALID_ARGUMENT = 2,
  KALTREX_UNKNOWN_NETWORK = 3,
  KALTREX_NOT_SUPPORTED = 4,
};

// Parameters of a network load.
struct ModelParams {
  uint64_t reserved;
  std::vector<std::string> inputNames;
  std::vector<TensorShape> inputShapes;
  std::vector<std::string> outputNames;
};
static_assert(sizeof(ModelParams::reserved) == 8, "the first value is 64-bit");

class IKaltrex;
using IKaltrexPtr = std::unique_ptr<IKaltrex, void (*)(IKaltrex*)>;

// The framework object. Its operations are virtual and keep this slot order;
// it is released only through the deleter of the handle that Create returns.
class IKaltrex {
 public:
  // dynamicBackendDir: where dynamic backends are looked up (may be null).
  static IKaltrexPtr Create(const char* dynamicBackendDir);
  static void Destroy(IKaltrex* kaltrex);

  virtual KaltrexStatus UnloadNetwork(int32_t networkId) = 0;
  virtual std::string GetInfo() = 0;
  virtual KaltrexStatus Reserved3() = 0;
  virtual KaltrexStatus Reserved4() = 0;
  virtual KaltrexStatus Reserved5() = 0;
  virtual KaltrexStatus Reserved6() = 0;
  // Writes a fresh id through networkId on success and leaves it untouched otherwise.
  virtual KaltrexStatus LoadNetwork(const char* modelPath, int32_t* networkId,
                                    FrontendId frontend, const ModelParams* params,
                                    int32_t optimizeLevel, int32_t loadFlags) = 0;
  virtual KaltrexStatus CompileNetwork(int32_t networkId, const CompileFlags* flags,
                                       const std::vector<std::string>* devices) = 0;
  // Fills the outputs in place, keeping each container's kind and length.
  virtual KaltrexStatus RunInference(int32_t networkId, std::vector<DataContainer>& inputs,
                                     std::vector<DataContainer>& outputs,
                                     int32_t numThreads) = 0;
  virtual KaltrexStatus SerializeNetwork(const char* name, int32_t networkId) = 0;

 protected:
  IKaltrex() = default;
  ~IKaltrex() = default;
  IKaltrex(const IKaltrex&) = delete;
  IKaltrex& operator=(const IKaltrex&) = delete;
};

}  // namespace velmor

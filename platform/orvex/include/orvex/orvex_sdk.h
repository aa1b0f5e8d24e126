// Orvex SDK object: the public and the internal interface, and the factory.
#pragma once

#include <orvex/logging.h>
#include <orvex/tensor.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmor {

// Every status is an int: 1 is success, any other value a failure.
constexpr int kOrvexSuccess = 1;

class IOrvex {
 public:
  virtual ~IOrvex() = default;

  virtual std::string GetOrvexSdkVersion() = 0;
  virtual std::vector<int32_t> GetSupportBackendId() = 0;
  // Both loads set `network_id`; `model_type` goes in and comes back as the
  // kind of the loaded model.
  virtual int LoadNetwork(const char* model_path, int32_t& network_id, ModelType& model_type) = 0;
  virtual int LoadNetwork(const void* data, size_t size, int32_t& network_id,
                          ModelType& model_type) = 0;
  virtual std::vector<TensorAttributeInfo> GetInputAttributeInfo(int32_t network_id) = 0;
  virtual std::vector<TensorAttributeInfo> GetOutputAttributeInfo(int32_t network_id) = 0;
  virtual std::vector<std::string> GetNetworkOutputNames(int32_t network_id) = 0;
  virtual int DestroyNetwork(int32_t network_id) = 0;
};

class IOrvexInternal;
using IOrvexInternalPtr = std::unique_ptr<IOrvexInternal, void (*)(IOrvexInternal*)>;

class IOrvexInternal : public IOrvex {
 public:
  // A new SDK object and its release function; empty when none can be made.
  static IOrvexInternalPtr Create(bool profiling);
  static IOrvexInternalPtr Create(const std::string& dynamic_backend_path, bool profiling);

  virtual int NetworkCompile(const CompilParamInternal& param) = 0;
  // Runs the network: reads the inputs' buffers and writes the outputs' buffers.
  virtual int Inference(int32_t network_id, const std::vector<OrvexTensorInternal>& inputs,
                        std::vector<OrvexTensorInternal>& outputs) = 0;
  // Fills an empty list with tensors whose memory the SDK allocates and keeps
  // until the network is destroyed or the SDK object released.
  virtual int GetInputOrvexTensor(int32_t network_id,
                                  std::vector<OrvexTensorInternal>& tensors) = 0;
  virtual int GetOutputOrvexTensor(int32_t network_id,
                                   std::vector<OrvexTensorInternal>& tensors) = 0;
};

}  // namespace velmor

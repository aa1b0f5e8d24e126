// Test double of libkaltrex.so: a factory without an object, or operations that fail on demand.
//
// KALTREX_DOUBLE="no-object": Create hands out no object.
// KALTREX_DOUBLE="other-kind": a successful inference leaves each output as a
//   container of the other kind (bytes for floats, floats otherwise), of its length.
// KALTREX_DOUBLE="<operation> <call> <status>": the call-th call (from 1) of the
//   operation returns the status; every other call succeeds.
// KALTREX_DOUBLE_LOG=<path>: "Create" and each call's operation (and network
//   id) appended to the file, one line each.
// A load reads the model file to its end, as a framework does (one that cannot
// be read fails it), and writes the id 7; inference leaves the outputs as they are,
// and the unload reads them again, as a framework may that holds on to them:
// under AddressSanitizer, containers released before the unload are a failure.
#include <kaltrex/IKaltrex.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace velmor {
namespace {

class Double final : public IKaltrex {
 public:
  Double() {
    if (const char* log = std::getenv("KALTREX_DOUBLE_LOG")) log_ = log;
    Log("Create", -1);
    const char* fail = std::getenv("KALTREX_DOUBLE");
    char operation[32] = {};
    int call = 0;
    int status = 0;
    otherKind_ = fail != nullptr && std::strcmp(fail, "other-kind") == 0;
    if (fail != nullptr && std::sscanf(fail, "%31s %d %d", operation, &call, &status) == 3) {
      failing_ = operation;
      failingCall_ = call;
      status_ = static_cast<KaltrexStatus>(status);
    }
  }
  ~Double() = default;

  KaltrexStatus UnloadNetwork(int32_t networkId) override {
    if (outputs_ != nullptr) {
      for (const DataContainer& output : *outputs_) {
        std::visit([this](const auto& values) { seen_ += values.empty() ? 0 : values[0]; }, output);
      }
    }
    return Call("UnloadNetwork", networkId);
  }
  std::string GetInfo() override { return "Kaltrex framework double"; }
  KaltrexStatus Reserved3() override { return KALTREX_NOT_SUPPORTED; }
  KaltrexStatus Reserved4() override { return KALTREX_NOT_SUPPORTED; }
  KaltrexStatus Reserved5() override { return KALTREX_NOT_SUPPORTED; }
  KaltrexStatus Reserved6() override { return KALTREX_NOT_SUPPORTED; }
  KaltrexStatus LoadNetwork(const char* modelPath, int32_t* networkId, FrontendId,
                            const ModelParams*, int32_t, int32_t) override {
    KaltrexStatus status = Call("LoadNetwork", -1);
    if (status == KALTREX_SUCCESS && !ReadsToTheEnd(modelPath)) status = KALTREX_FAILURE;
    if (status == KALTREX_SUCCESS) *networkId = 7;
    return status;
  }
  KaltrexStatus CompileNetwork(int32_t networkId, const CompileFlags*,
                               const std::vector<std::string>*) override {
    return Call("CompileNetwork", networkId);
  }
  KaltrexStatus RunInference(int32_t networkId, std::vector<DataContainer>&,
                             std::vector<DataContainer>& outputs, int32_t) override {
    outputs_ = &outputs;
    const KaltrexStatus status = Call("RunInference", networkId);
    if (status == KALTREX_SUCCESS && otherKind_) {
      for (DataContainer& output : outputs) {
        const std::size_t n = std::visit([](const auto& values) { return values.size(); }, output);
        if (std::holds_alternative<std::vector<float>>(output)) {
          output = std::vector<uint8_t>(n, 1);
        } else {
          output = std::vector<float>(n, 1.0f);
        }
      }
    }
    return status;
  }
  KaltrexStatus SerializeNetwork(const char*, int32_t networkId) override {
    return Call("SerializeNetwork", networkId);
  }

 private:
  KaltrexStatus Call(const char* operation, int32_t networkId) {
    Log(operation, networkId);
    const int call = ++calls_[operation];
    return operation == failing_ && call == failingCall_ ? status_ : KALTREX_SUCCESS;
  }

  static bool ReadsToTheEnd(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    char buffer[4096];
    while (std::fread(buffer, 1, sizeof buffer, file) == sizeof buffer) {
    }
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    return read;
  }

  void Log(const char* operation, int32_t networkId) const {
    if (!log_.empty()) {
      if (std::FILE* log = std::fopen(log_.c_str(), "a")) {
        if (networkId == -1) {
          std::fprintf(log, "%s\n", operation);
        } else {
          std::fprintf(log, "%s %d\n", operation, static_cast<int>(networkId));
        }
        std::fclose(log);
      }
    }
  }

  std::string log_;
  bool otherKind_ = false;
  std::string failing_;
  int failingCall_ = 0;
  KaltrexStatus status_ = KALTREX_SUCCESS;
  std::map<std::string, int> calls_;
  const std::vector<DataContainer>* outputs_ = nullptr;
  volatile double seen_ = 0;
};

}  // namespace

IKaltrexPtr IKaltrex::Create(const char*) {
  const char* mode = std::getenv("KALTREX_DOUBLE");
  if (mode != nullptr && std::strcmp(mode, "no-object") == 0) {
    return IKaltrexPtr(nullptr, &IKaltrex::Destroy);
  }
  return IKaltrexPtr(new Double, &IKaltrex::Destroy);
}

void IKaltrex::Destroy(IKaltrex* kaltrex) { delete static_cast<Double*>(kaltrex); }

}  // namespace velmor

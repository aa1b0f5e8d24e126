// Stand-in Kaltrex framework: networks held per framework object, outputs computed from the inputs.
#include <kaltrex/IKaltrex.h>

#include <cmath>
#include <cstddef>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmor {
namespace {

// LoadNetwork fills the path, frontend and params. CompileNetwork sets devices and compiled, and
// SerializeNetwork only records a name.
struct Network {
  std::string modelPath;
  FrontendId frontend = FRONTEND_TFLITE;
  ModelParams params{};
  std::string serializedName;
  std::vector<std::string> devices;
  bool compiled = false;
};

// These are the only device names CompileNetwork accepts, matched exactly and case-sensitively.
bool KnownDevice(const std::string& name) {
  return name == "CpuAcc" || name == "CpuRef" || name == "Nna" || name == "xtensa";
}

std::size_t Length(const DataContainer& c) {
  return std::visit([](const auto& v) { return v.size(); }, c);
}

// Reads element i as a double whatever the element type, so i must be below Length(c).
double ValueAt(const DataContainer& c, std::size_t i) {
  return std::visit([i](const auto& v) { return static_cast<double>(v[i]); }, c);
}

// Whole part of a sum, wrapped into 64 bits; 0 for what has none.
uint64_t WrappedWhole(double sum) {
  // NaN, infinities and magnitudes from 9.2e18 up give 0, which keeps the int64_t cast below
  // within range. Negative sums wrap: -1.7 truncates to -1 and becomes 2^64-1.
  if (!std::isfinite(sum) || std::fabs(sum) >= 9.2e18) return 0;
  return static_cast<uint64_t>(static_cast<int64_t>(std::trunc(sum)));
}

// Element j of output k: the sum over the non-empty inputs i of element (j + k) mod n_i.
void FillOutput(const std::vector<DataContainer>& inputs, std::size_t k, DataContainer& out) {
  // index[i] is the next element to read from used[i]. Empty inputs are left out so the modulo
  // never divides by zero, and with none left every element is 0.
  std::vector<std::size_t> index;
  std::vector<const DataContainer*> used;
  for (const DataContainer& in : inputs) {
    const std::size_t n = Length(in);
    if (n == 0) continue;
    used.push_back(&in);
    index.push_back(k % n);
  }
  // For inputs {1,2,3} and {10,20}, output k=1 of length 3 starts both cursors at 1 and gives
  // 2+20=22, 3+10=13, then 1+20=21.
  std::visit(
      [&](auto& values) {
        using T = typename std::decay_t<decltype(values)>::value_type;
        for (std::size_t j = 0; j < values.size(); ++j) {
          double sum = 0.0;
          for (std::size_t i = 0; i < used.size(); ++i) {
            sum += ValueAt(*used[i], index[i]);
            // Each cursor wraps at its own input's length, so shorter inputs repeat cyclically.
            if (++index[i] == Length(*used[i])) index[i] = 0;
          }
          // Float outputs keep the fractional sum. Byte and int32 outputs get the wrapped whole
          // part, cut again by the cast to T, so a sum of 300 becomes 44 in a byte output.
          if constexpr (std::is_same_v<T, float>) {
            values[j] = static_cast<float>(sum);
          } else {
            values[j] = static_cast<T>(WrappedWhole(sum));
          }
        }
      },
      out);
}

class Framework final : public IKaltrex {
 public:
  explicit Framework(std::string backendDir) : backendDir_(std::move(backendDir)) {}
  ~Framework() = default;

  KaltrexStatus UnloadNetwork(int32_t networkId) override {
    // erase returns 1 or 0, so an id already unloaded reports KALTREX_UNKNOWN_NETWORK.
    return networks_.erase(networkId) ? KALTREX_SUCCESS : KALTREX_UNKNOWN_NETWORK;
  }

  std::string GetInfo() override {
    return "Kaltrex framework stand-in 1.0, dynamic backends in \"" + backendDir_ + "\"";
  }

  KaltrexStatus Reserved3() override { return KALTREX_NOT_SUPPORTED; }
  KaltrexStatus Reserved4() override { return KALTREX_NOT_SUPPORTED; }
  KaltrexStatus Reserved5() override { return KALTREX_NOT_SUPPORTED; }
  KaltrexStatus Reserved6() override { return KALTREX_NOT_SUPPORTED; }

  KaltrexStatus LoadNetwork(const char* modelPath, int32_t* networkId, FrontendId frontend,
                            const ModelParams* params, int32_t, int32_t) override {
    if (modelPath == nullptr || networkId == nullptr || params == nullptr) {
      return KALTREX_INVALID_ARGUMENT;
    }
    if (frontend < FRONTEND_TF || frontend > FRONTEND_KALTREX) return KALTREX_INVALID_ARGUMENT;
    // Only checks that the file can be opened; its contents are never read.
    if (!std::ifstream(modelPath, std::ios::binary)) return KALTREX_FAILURE;
    // Loading stops once the counter reaches INT32_MAX, so nextId_++ cannot overflow, and ids
    // freed by UnloadNetwork are not handed out again.
    if (nextId_ == std::numeric_limits<int32_t>::max()) return KALTREX_FAILURE;
    Network network;
    network.modelPath = modelPath;
    network.frontend = frontend;
    // The params are copied, so the later size checks in RunInference use the names given at load
    // time.
    network.params = *params;
    const int32_t id = nextId_++;
    networks_.emplace(id, std::move(network));
    *networkId = id;
    return KALTREX_SUCCESS;
  }

  KaltrexStatus CompileNetwork(int32_t networkId, const CompileFlags* flags,
                               const std::vector<std::string>* devices) override {
    if (flags == nullptr || devices == nullptr) return KALTREX_INVALID_ARGUMENT;
    Network* network = Find(networkId);
    if (network == nullptr) return KALTREX_UNKNOWN_NETWORK;
    // An empty list or any unknown name fails the whole call and leaves the network's earlier
    // devices and compiled flag as they were.
    if (devices->empty()) return KALTREX_NOT_SUPPORTED;
    for (const std::string& device : *devices) {
      if (!KnownDevice(device)) return KALTREX_NOT_SUPPORTED;
    }
    network->devices = *devices;
    network->compiled = true;
    return KALTREX_SUCCESS;
  }

  KaltrexStatus RunInference(int32_t networkId, std::vector<DataContainer>& inputs,
                             std::vector<DataContainer>& outputs, int32_t) override {
    const Network* network = Find(networkId);
    if (network == nullptr) return KALTREX_UNKNOWN_NETWORK;
    if (!network->compiled) return KALTREX_FAILURE;
    // Only the container counts are checked against the load-time names. Each output keeps its own
    // length and kind while it is filled.
    if (inputs.size() != network->params.inputNames.size() ||
        outputs.size() != network->params.outputNames.size()) {
      return KALTREX_INVALID_ARGUMENT;
    }
    for (std::size_t k = 0; k < outputs.size(); ++k) FillOutput(inputs, k, outputs[k]);
    return KALTREX_SUCCESS;
  }

  KaltrexStatus SerializeNetwork(const char* name, int32_t networkId) override {
    if (name == nullptr) return KALTREX_INVALID_ARGUMENT;
    Network* network = Find(networkId);
    if (network == nullptr) return KALTREX_UNKNOWN_NETWORK;
    // Only the name is stored; nothing is written out.
    network->serializedName = name;
    return KALTREX_SUCCESS;
  }

 private:
  Network* Find(int32_t networkId) {
    auto it = networks_.find(networkId);
    return it == networks_.end() ? nullptr : &it->second;
  }

  std::string backendDir_;
  std::map<int32_t, Network> networks_;
  int32_t nextId_ = 0;
};

// Every live framework object, so that Destroy accepts only what Create handed out.
struct Registry {
  std::mutex mutex;
  std::map<IKaltrex*, std::unique_ptr<Framework>> objects;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // outlives every static destructor
  return *registry;
}

}  // namespace

// The registry owns the new object, and the caller gets a non-owning handle whose deleter is
// Destroy. A null directory becomes an empty string.
IKaltrexPtr IKaltrex::Create(const char* dynamicBackendDir) {
  auto framework = std::make_unique<Framework>(dynamicBackendDir ? dynamicBackendDir : "");
  IKaltrex* raw = framework.get();
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.objects.emplace(raw, std::move(framework));
  return IKaltrexPtr(raw, &IKaltrex::Destroy);
}

void IKaltrex::Destroy(IKaltrex* kaltrex) {
  if (kaltrex == nullptr) return;
  std::unique_ptr<Framework> owned;
  Registry& registry = TheRegistry();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.objects.find(kaltrex);
    // Pointers that Create did not hand out, or that were already destroyed, are ignored.
    if (it == registry.objects.end()) return;
    // Moving ownership out means the destructor runs when owned leaves scope, after the lock is
    // released.
    owned = std::move(it->second);
    registry.objects.erase(it);
  }
}

}  // namespace velmor

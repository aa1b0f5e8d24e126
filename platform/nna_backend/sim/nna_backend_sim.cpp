// Stand-in NNA dynamic backend: id, version and factory, with build settings for the test doubles.
#include "nna_backend/backend.h"

#if NNA_SIM_TRACE_DELETE
#include <cstdio>
#endif

#ifndef NNA_SIM_BACKEND_ID
#define NNA_SIM_BACKEND_ID "Nna"
#endif
#ifndef NNA_SIM_VERSION_MAJOR
#define NNA_SIM_VERSION_MAJOR 1
#endif
#ifndef NNA_SIM_VERSION_MINOR
#define NNA_SIM_VERSION_MINOR 0
#endif
#ifndef NNA_SIM_WITH_FACTORY
#define NNA_SIM_WITH_FACTORY 1
#endif

#define NNA_SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

#if NNA_SIM_WITH_FACTORY
class SimNnaBackend final : public velmor::IBackend {
 public:
  ~SimNnaBackend() override {
#if NNA_SIM_TRACE_DELETE
    // The tracing double shows when the caller deletes the object.
    std::fputs("SimNnaBackend deleted\n", stdout);
    std::fflush(stdout);
#endif
  }
};
#endif

}  // namespace

NNA_SIM_EXPORT const char* GetBackendId() { return NNA_SIM_BACKEND_ID; }

NNA_SIM_EXPORT void GetVersion(std::uint32_t* outMajor, std::uint32_t* outMinor) {
  if (outMajor != nullptr) *outMajor = NNA_SIM_VERSION_MAJOR;
  if (outMinor != nullptr) *outMinor = NNA_SIM_VERSION_MINOR;
}

#if NNA_SIM_WITH_FACTORY
NNA_SIM_EXPORT void* BackendFactory() {
  velmor::IBackend* backend = new SimNnaBackend();
  return static_cast<void*>(backend);
}
#elif NNA_SIM_NULL_FACTORY
// The symbol exists but resolves to a null address, so the loader finds it and
// reports no error: the one way a lookup yields null without an error text.
using FactoryFunction = void* (*)();
extern "C" FactoryFunction ResolveNullFactory() { return nullptr; }
NNA_SIM_EXPORT void* BackendFactory() __attribute__((ifunc("ResolveNullFactory")));
#endif

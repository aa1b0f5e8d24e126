// The NNA dynamic backend as the tests see it: its three C exports and the backend object type.
#pragma once

#include <cstdint>

namespace velmor {

// The object BackendFactory returns. Its virtual destructor is its first virtual
// function, so deleting through this type runs the object's own destructor.
class IBackend {
 public:
  virtual ~IBackend() = default;

 protected:
  IBackend() = default;
  IBackend(const IBackend&) = default;
  IBackend& operator=(const IBackend&) = default;
};

}  // namespace velmor

extern "C" {
// NUL-terminated backend id, valid while the shared object is loaded.
const char* GetBackendId();
// Writes the major and minor version; a null pointer is skipped.
void GetVersion(std::uint32_t* outMajor, std::uint32_t* outMinor);
// A new velmor::IBackend; the caller deletes it before unloading the shared object.
void* BackendFactory();
}

// Test double of libkaltrex.so whose factory hands out no framework object.
#include <kaltrex/IKaltrex.h>

namespace velmor {

IKaltrexPtr IKaltrex::Create(const char*) { return IKaltrexPtr(nullptr, &IKaltrex::Destroy); }

void IKaltrex::Destroy(IKaltrex*) {}

}  // namespace velmor

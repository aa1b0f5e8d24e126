// Work run on a thread whose stack size is the caller's, not the process's stack limit.
#pragma once

#include <cstddef>
#include <functional>

namespace common {

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it;
// what `work` throws is thrown here. Throws std::system_error when the thread
// cannot start (no memory for its stack).
void RunOnOwnStack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace common

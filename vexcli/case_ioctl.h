// Kernel device open/close case (33).
#pragma once

#include <cstdint>

int32_t test_kernel_open_close(void* args);

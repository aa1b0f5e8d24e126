// Firmware debug cases (4, 5).
#pragma once

#include <cstdint>

int32_t test_firmware_debug(void* args);
int32_t test_firmware_debug_unified(void* args);

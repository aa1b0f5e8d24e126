// Demo file case (37).
#pragma once

#include <cstdint>

int32_t test_demo_file(void* args);

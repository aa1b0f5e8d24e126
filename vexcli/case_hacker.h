// Robustness case (36).
#pragma once

#include <cstdint>

int32_t test_hacker_case(void* args);

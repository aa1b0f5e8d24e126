// Three-library switch case (35).
#pragma once

#include <cstdint>

int32_t test_3lib_switch(void* args);

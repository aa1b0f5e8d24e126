// IEEE 754 half precision to single precision, by the three-table method.
#pragma once

#include <cstdint>

// The single-precision bits of the half-precision pattern h, exact for every
// pattern (signed zeros, subnormals, infinities, NaNs).
uint32_t HalfToFloatBits(uint16_t h);

float HalfToFloat(uint16_t h);

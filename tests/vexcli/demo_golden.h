// Golden data of the stand-in's "gen" operation, for the demo-algorithm fixtures.
#pragma once

#include <cstdint>
#include <string>

namespace vexcli_test {

// Byte j of the buffer at position k: (seed + 29 k + j + j / 256) mod 256; `spoil` adds 1 to the last byte.
inline std::string GenBytes(size_t size, uint8_t seed, unsigned position, bool spoil = false) {
  std::string bytes(size, '\0');
  for (size_t j = 0; j < size; ++j)
    bytes[j] = static_cast<char>(static_cast<uint8_t>(seed + 29u * position + j + (j >> 8)));
  if (spoil && size > 0) bytes[size - 1] = static_cast<char>(static_cast<uint8_t>(bytes[size - 1] + 1));
  return bytes;
}

}  // namespace vexcli_test

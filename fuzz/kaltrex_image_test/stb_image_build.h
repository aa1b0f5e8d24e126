// The second stb_image build of the image fuzz target: a decode whose fresh memory is filled unlike
// the first's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzstb {

struct Decoded {
  int width = 0, height = 0, channels = 0;
  unsigned char* pixels = nullptr;  // owned; freed by FreeDecoded
};

// stbi_load_from_memory at the file's own channel count, by a build of stb_image
// whose stack is left as it is and whose allocations are filled with another byte.
Decoded DecodeAgain(const uint8_t* data, std::size_t size);
void FreeDecoded(unsigned char* pixels);

}  // namespace fuzzstb

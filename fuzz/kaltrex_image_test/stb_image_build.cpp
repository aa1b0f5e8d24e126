// stb_image compiled from the packaged header for the image fuzz target, with its fresh memory
// filled. Built twice: the build that the program's code calls (STB_BUILD_PROGRAM, stack and
// allocations filled with patterns) and a static one behind DecodeAgain (stack left
// as it is, allocations filled with another byte). Bytes that stb_image copies from
// memory it never set differ between the two decodes.
#include <cstdlib>
#include <cstring>

namespace {

#ifdef STB_BUILD_PROGRAM
constexpr unsigned char kFill = 0xA5;
#else
constexpr unsigned char kFill = 0x3C;
#endif

void* FilledMalloc(std::size_t size) {
  void* p = std::malloc(size);
  if (p != nullptr) std::memset(p, kFill, size);
  return p;
}

void* FilledRealloc(void* old, std::size_t oldSize, std::size_t newSize) {
  void* p = std::realloc(old, newSize);
  if (p != nullptr && newSize > oldSize) {
    std::memset(static_cast<unsigned char*>(p) + oldSize, kFill, newSize - oldSize);
  }
  return p;
}

}  // namespace

#define STBI_MALLOC(size) FilledMalloc(size)
#define STBI_REALLOC_SIZED(p, oldSize, newSize) FilledRealloc(p, oldSize, newSize)
#define STBI_FREE(p) std::free(p)
#ifndef STB_BUILD_PROGRAM
#define STB_IMAGE_STATIC
#endif
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#ifndef STB_BUILD_PROGRAM
#include "stb_image_build.h"

namespace fuzzstb {

Decoded DecodeAgain(const uint8_t* data, std::size_t size) {
  Decoded d;
  d.pixels =
      stbi_load_from_memory(data, static_cast<int>(size), &d.width, &d.height, &d.channels, 0);
  return d;
}

void FreeDecoded(unsigned char* pixels) { stbi_image_free(pixels); }

}  // namespace fuzzstb
#endif

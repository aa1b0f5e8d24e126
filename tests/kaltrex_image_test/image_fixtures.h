// Small image files for the image test's tests, written with stb_image_write or as PPM bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// A width x height image with interleaved channels.
struct Pixels {
  uint32_t width;
  uint32_t height;
  uint32_t channels;
  std::vector<uint8_t> data;
};

// A deterministic pattern that varies along rows, columns and channels.
Pixels Pattern(uint32_t width, uint32_t height, uint32_t channels);

// Writes the image as PNG (any channel count) or binary PPM (3 channels).
void WritePng(const std::string& path, const Pixels& pixels);
void WritePpm(const std::string& path, const Pixels& pixels);

}  // namespace kit

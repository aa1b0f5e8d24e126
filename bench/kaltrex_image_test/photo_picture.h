// The photo-like picture of the image test's benchmarks: gradients, soft rings, a little noise.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// Interleaved channels: red, green and blue, and for a fourth an alpha of the rings.
inline std::vector<uint8_t> PhotoPicture(uint32_t width, uint32_t height, uint32_t channels) {
  std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * channels);
  uint32_t noise = 12345;
  std::size_t i = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const double dx = x - width * 0.4, dy = y - height * 0.6;
      const double ring = 0.5 + 0.5 * std::sin(std::sqrt(dx * dx + dy * dy) / 23.0);
      for (uint32_t c = 0; c < channels; ++c) {
        noise = noise * 1664525u + 1013904223u;
        const double v = c == 3 ? 255.0 * (0.6 + 0.4 * ring)
                                : 255.0 * (0.35 * x / width + 0.25 * y / height + 0.3 * ring) +
                                      c * 20.0 + static_cast<double>(noise >> 28);
        pixels[i++] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return pixels;
}

}  // namespace bench

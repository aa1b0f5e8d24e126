// Small image files for the image test's tests, written with stb_image_write or as PPM bytes.
#include "image_fixtures.h"

#include <stb_image_write.h>

#include <temp_dir.h>

#include <stdexcept>

namespace kit {

// Fills data in interleaved order (row, then pixel, then channel). The x*y term makes each row
// differ from the one above by an amount that depends on x, so rows are not shifted copies of each
// other. For example, x=1, y=1, c=0 gives 37+91+0+7 = 135.
Pixels Pattern(uint32_t width, uint32_t height, uint32_t channels) {
  Pixels p{width, height, channels, {}};
  p.data.resize(static_cast<std::size_t>(width) * height * channels);
  std::size_t i = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t c = 0; c < channels; ++c) {
        p.data[i++] = static_cast<uint8_t>((x * 37 + y * 91 + c * 53 + x * y * 7) & 0xFF);
      }
    }
  }
  return p;
}

void WritePng(const std::string& path, const Pixels& p) {
  // The stride argument is width*channels bytes, so rows are tightly packed with no padding.
  // stbi_write_png returns 0 when it fails, which becomes the exception.
  if (stbi_write_png(path.c_str(), static_cast<int>(p.width), static_cast<int>(p.height),
                     static_cast<int>(p.channels), p.data.data(),
                     static_cast<int>(p.width * p.channels)) == 0) {
    throw std::runtime_error("cannot write " + path);
  }
}

void WritePpm(const std::string& path, const Pixels& p) {
  if (p.channels != 3) throw std::invalid_argument("PPM holds three channels");
  // The P6 header gives width, height and a maximum value of 255, so each sample is one raw byte.
  // The data bytes follow directly, in the same interleaved RGB order as Pixels.
  std::string bytes = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  bytes.append(p.data.begin(), p.data.end());
  testsupport::WriteFile(path, bytes);
}

}  // namespace kit

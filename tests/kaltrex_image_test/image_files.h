// Image files of every format stb_image reads, made byte by byte: valid ones and hostile ones.
#pragma once

#include "image_writers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// A valid file and what stb_image decodes from it.
struct ImageFile {
  std::string name;  // a file name with the format's extension
  std::string bytes;
  uint32_t width;
  uint32_t height;
  uint32_t channels;
  std::vector<uint8_t> pixels;
  // False for lossy files: the pixels are those of the picture the file was made
  // from, and the decoded ones are compared with stb_image's own decode.
  bool exact;
};

// The formats and variants that the tests of the plain decode do not make
// otherwise: JPEG, GIF, BMP, TGA, PNG of every colour type, deflate block kind and
// IDAT layout, 16-bit PGM, HDR, PSD, PIC.
std::vector<ImageFile> ValidImageFiles();

// A file that the packaged stb_image crashes on, loops on for ever, decodes into
// pixels that the file does not hold, or decodes for far more time or memory than
// the file's data backs.
struct HostileFile {
  std::string name;
  std::string bytes;
};
std::vector<HostileFile> HostileImageFiles();

// A file name as a googletest parameter name: its dots become underscores.
std::string TestNameOf(std::string fileName);


}  // namespace kit

// Image files of every format stb_image reads, made byte by byte: valid ones and hostile ones.
#include "image_files.h"

#include "jpeg_fixtures.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace kit {
namespace {

void Le16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Le32(std::string& s, uint32_t v) {
  Le16(s, v & 0xFFFF);
  Le16(s, v >> 16);
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (const int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Palette indices as PNG image data, pass by pass when interlaced, the rows of each
// pass filtered in turn with each of the five filters.
template <typename F>
std::string PaletteRows(uint32_t width, uint32_t height, uint32_t depth, bool interlaced, F index) {
  return PackedPngRows(width, height, depth, interlaced, index,
                       [](uint32_t y, std::vector<uint8_t>&, uint32_t) {
                         return static_cast<uint8_t>(y % 5);
                       });
}

// A palette PNG of a pattern of indices below the palette's entry count, or of
// the index given at one pixel.
struct PalettePng {
  std::string bytes;
  std::vector<uint8_t> pixels;
};
PalettePng PalettePngOf(uint32_t width, uint32_t height, uint8_t depth, uint8_t interlace,
                        const std::string& palette, uint32_t badX = ~0u, uint32_t badIndex = 0) {
  const uint32_t entries = static_cast<uint32_t>(palette.size() / 3);
  const auto index = [&](uint32_t x, uint32_t y) {
    return x == badX && y == height - 1 ? badIndex : (x * 7 + y * 3) % entries;
  };
  PalettePng png{
      PngFile(width, height, depth, 3, PaletteRows(width, height, depth, interlace != 0, index),
              palette, interlace),
      {}};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t at = index(x, y) % entries * 3;
      png.pixels.insert(png.pixels.end(), palette.begin() + at, palette.begin() + at + 3);
    }
  }
  return png;
}

// A BMP with the 40-byte header, no compression; rows as stored, padding included.
std::string BmpFile(int32_t width, int32_t height, uint32_t bpp, const std::string& palette,
                    const std::string& rows) {
  const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size());
  std::string f = "BM";
  Le32(f, offset + static_cast<uint32_t>(rows.size()));
  Le32(f, 0);
  Le32(f, offset);
  Le32(f, 40);
  Le32(f, static_cast<uint32_t>(width));
  Le32(f, static_cast<uint32_t>(height));
  Le16(f, 1);
  Le16(f, bpp);
  Le32(f, 0);
  Le32(f, static_cast<uint32_t>(rows.size()));
  Le32(f, 2835);
  Le32(f, 2835);
  Le32(f, static_cast<uint32_t>(palette.size() / 4));
  Le32(f, 0);
  return f + palette + rows;
}

// An OS/2 BMP (12-byte header) of 3-byte palette entries; rows as stored. stb_image
// 2.27 takes its palette to be four entries shorter than the file's.
std::string Os2BmpFile(uint32_t width, uint32_t height, uint32_t bpp, const std::string& palette,
                       const std::string& rows) {
  const uint32_t offset = 14 + 12 + static_cast<uint32_t>(palette.size());
  std::string f = "BM";
  Le32(f, offset + static_cast<uint32_t>(rows.size()));
  Le32(f, 0);
  Le32(f, offset);
  Le32(f, 12);
  Le16(f, width);
  Le16(f, height);
  Le16(f, 1);
  Le16(f, bpp);
  return f + palette + rows;
}

std::string TgaHeader(uint32_t type, uint32_t width, uint32_t height, uint32_t bpp,
                      uint32_t descriptor) {
  std::string f = Bytes({0, 0, static_cast<int>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Le16(f, width);
  Le16(f, height);
  f.push_back(static_cast<char>(bpp));
  f.push_back(static_cast<char>(descriptor));
  return f;
}

std::string PsdHeader(uint32_t channels, uint32_t width, uint32_t height, uint32_t compression) {
  std::string f = "8BPS";
  Be16(f, 1);
  f.append(6, '\0');
  Be16(f, channels);
  Be32(f, height);
  Be32(f, width);
  Be16(f, 8);
  Be16(f, 3);
  f.append(12, '\0');  // colour mode data, image resources, layers: all empty
  Be16(f, compression);
  return f;
}

std::string PicHeader(uint32_t width, uint32_t height) {
  std::string f = Bytes({0x53, 0x80, 0xF6, 0x34});
  f.append(84, '\0');
  f += "PICT";
  Be16(f, width);
  Be16(f, height);
  Be32(f, 0x3F800000);  // aspect ratio 1.0
  Be16(f, 3);
  Be16(f, 0);
  return f;
}

// A PIC of one mixed run-length packet of the channels given, each row one run of
// the values given: 4 + 1 bytes per channel and row, for any width.
std::string PicOfOneRunPerRow(uint32_t width, uint32_t height, uint32_t channels,
                              const std::string& values) {
  std::string f = PicHeader(width, height) + Bytes({0, 8, 2, static_cast<int>(channels)});
  for (uint32_t y = 0; y < height; ++y) {
    f.push_back('\x80');
    Be16(f, width);
    f += values;
  }
  return f;
}

std::string HdrHeader(uint32_t width, uint32_t height) {
  return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
         std::to_string(width) + "\n";
}

// LZW codes of 3 bits for a 4-colour GIF, a clear code before every two pixels so
// that the code width never grows.
std::string GifFile(uint32_t width, uint32_t height, const std::string& palette,
                    const std::vector<uint8_t>& indices) {
  std::string f = "GIF89a";
  Le16(f, width);
  Le16(f, height);
  f += Bytes({0x81, 0, 0});
  f += palette;
  f.push_back(0x2C);
  Le32(f, 0);
  Le16(f, width);
  Le16(f, height);
  f.push_back(0);
  std::vector<uint32_t> codes;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (i % 2 == 0) codes.push_back(4);
    codes.push_back(indices[i]);
  }
  codes.push_back(5);
  std::string data;
  uint32_t bits = 0, count = 0;
  for (const uint32_t code : codes) {
    bits |= code << count;
    count += 3;
    while (count >= 8) {
      data.push_back(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) data.push_back(static_cast<char>(bits & 0xFF));
  f.push_back(2);
  f.push_back(static_cast<char>(data.size()));
  f += data;
  f.push_back(0);
  f.push_back(0x3B);
  return f;
}

// GIF LZW data as encoders write it: codes from minCodeSize + 1 bits wide up to
// 12, the table cleared when it is full, in sub-blocks of up to 255 bytes.
std::string GifLzw(const std::vector<uint8_t>& indices, uint32_t minCodeSize) {
  const uint32_t clear = 1u << minCodeSize, end = clear + 1;
  std::vector<uint16_t> table(4096 * 256);  // (prefix code, index) to code, 0 for none
  uint32_t codeSize = minCodeSize + 1, next = end + 1;
  std::string data;
  uint32_t bits = 0, count = 0;
  const auto put = [&](uint32_t code) {
    bits |= code << count;
    count += codeSize;
    for (; count >= 8; count -= 8, bits >>= 8) data.push_back(static_cast<char>(bits & 0xFF));
  };
  put(clear);
  uint32_t prefix = indices.at(0);
  for (std::size_t i = 1; i < indices.size(); ++i) {
    uint16_t& entry = table[prefix * 256 + indices[i]];
    if (entry != 0) {
      prefix = entry;
      continue;
    }
    put(prefix);
    if (next < 4096) {
      entry = static_cast<uint16_t>(next);
      if (next == (1u << codeSize) && codeSize < 12) ++codeSize;
      ++next;
    } else {
      put(clear);
      std::fill(table.begin(), table.end(), 0);
      codeSize = minCodeSize + 1;
      next = end + 1;
    }
    prefix = indices[i];
  }
  put(prefix);
  put(end);
  if (count > 0) data.push_back(static_cast<char>(bits & 0xFF));
  std::string blocks(1, static_cast<char>(minCodeSize));
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::string block = data.substr(at, 255);
    blocks.push_back(static_cast<char>(block.size()));
    blocks += block;
  }
  blocks.push_back(0);
  return blocks;
}

struct GifFrame {
  uint32_t left, top, width, height;
  std::vector<uint8_t> indices;
};

// A GIF89a of a global palette of 2 to 256 entries (a power of two) and the frames,
// each after a graphic control extension when there are several, which loop.
std::string GifOfFrames(uint32_t screenWidth, uint32_t screenHeight, const std::string& palette,
                        const std::vector<GifFrame>& frames) {
  uint32_t sizeBits = 1;  // bits per index
  while ((1u << sizeBits) * 3 < palette.size()) ++sizeBits;
  std::string f = "GIF89a";
  Le16(f, screenWidth);
  Le16(f, screenHeight);
  f += Bytes({0x80 | static_cast<int>(sizeBits - 1), 0, 0});
  f += palette;
  if (frames.size() > 1) f += Bytes({0x21, 0xFF, 11}) + "NETSCAPE2.0" + Bytes({3, 1, 0, 0, 0});
  for (const GifFrame& frame : frames) {
    // Shown for 0.1 s, then left in place.
    if (frames.size() > 1) f += Bytes({0x21, 0xF9, 4, 1 << 2, 10, 0, 0, 0});
    f.push_back(0x2C);
    Le16(f, frame.left);
    Le16(f, frame.top);
    Le16(f, frame.width);
    Le16(f, frame.height);
    f.push_back(0);
    f += GifLzw(frame.indices, std::max(2u, sizeBits));
  }
  f.push_back(0x3B);
  return f;
}

// What stb_image decodes from a GIF: the first frame over a transparent black
// screen, its own pixels opaque.
std::vector<uint8_t> GifFirstFrame(uint32_t screenWidth, uint32_t screenHeight,
                                   const std::string& palette, const GifFrame& frame) {
  std::vector<uint8_t> rgba(std::size_t{4} * screenWidth * screenHeight, 0);
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      const std::size_t at = 4 * ((std::size_t{frame.top} + y) * screenWidth + frame.left + x);
      const uint32_t entry = frame.indices[std::size_t{y} * frame.width + x];
      std::copy_n(palette.begin() + entry * 3, 3, rgba.begin() + static_cast<std::ptrdiff_t>(at));
      rgba[at + 3] = 255;
    }
  }
  return rgba;
}

std::string JpegWithStb(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
                        int quality) {
  std::string out;
  const auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
  };
  if (stbi_write_jpg_to_func(append, &out, static_cast<int>(width), static_cast<int>(height), 3,
                             rgb.data(), quality) == 0) {
    throw std::runtime_error("stbi_write_jpg_to_func failed");
  }
  return out;
}

template <typename F>
std::vector<uint8_t> Picture(uint32_t width, uint32_t height, uint32_t channels, F value) {
  std::vector<uint8_t> pixels;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t c = 0; c < channels; ++c) {
        pixels.push_back(static_cast<uint8_t>(std::clamp(value(x, y, c), 0, 255)));
      }
    }
  }
  return pixels;
}

std::vector<ImageFile> JpegFiles() {
  const auto colour = [](int x, int y, uint32_t c) {
    return c == 0 ? 15 * x + 5 * y : c == 1 ? 20 * y + 3 * x : 200 - 8 * x - 6 * y;
  };
  const std::vector<uint8_t> rgb = Picture(16, 8, 3, colour);
  const std::vector<uint8_t> grey =
      Picture(16, 16, 1, [](int x, int y, uint32_t) { return 14 * x + 2 * y; });
  const std::vector<uint8_t> colourProgressive = Picture(24, 20, 3, [](int x, int y, uint32_t c) {
    return c == 0 ? 10 * x + 3 * y : c == 1 ? 12 * y + x : 128 + 4 * x - 5 * y;
  });
  // What stb_image makes of CMYK after an Adobe segment of colour transform 0: C, M
  // and Y each scaled by K.
  const std::vector<uint8_t> cmyk = Picture(16, 16, 3, [](int x, int y, uint32_t c) {
    const int value = c == 0   ? std::min(255, 12 * x + 2 * y)
                      : c == 1 ? std::min(255, 14 * y + x)
                               : 200 - 6 * x - 4 * y;
    const int t = value * (255 - 3 * x - 5 * y) + 128;
    return (t + (t >> 8)) >> 8;
  });
  return {
      {"grey_baseline_restarts.jpg", GreyBaselineJpeg(), 13, 9, 1,
       Picture(13, 9, 1, [](int x, int y, uint32_t) { return 15 * x + 8 * y; }), false},
      {"colour_baseline.jpg", JpegWithStb(16, 8, rgb, 75), 16, 8, 3, rgb, false},
      {"grey_progressive.jpg", GreyProgressiveJpeg(), 16, 16, 1, grey, false},
      {"colour_progressive.jpg", ColourProgressiveJpeg(), 24, 20, 3, colourProgressive, false},
      {"grey_progressive_64_scans.jpg", GreyProgressive64ScansJpeg(), 16, 16, 1, grey, false},
      {"colour_progressive_restarts.jpg", ColourProgressiveRestartsJpeg(), 24, 20, 3,
       colourProgressive, false},
      {"colour_baseline_scan_per_component.jpg", ColourBaselineScanPerComponentJpeg(), 24, 20, 3,
       colourProgressive, false},
      {"cmyk_baseline.jpg", CmykBaselineJpeg(), 16, 16, 3, cmyk, false},
      {"cmyk_progressive.jpg", CmykProgressiveJpeg(), 16, 16, 3, cmyk, false},
  };
}

// Progressive files of the scripts that encoders write, with successive
// approximation of the DC and AC coefficients: a picture with fine texture in
// its brightness, so that bands hold runs of zeros and coefficients of many bits.
std::vector<ImageFile> SuccessiveApproximationJpegFiles() {
  const auto texture = [](int x, int y) {
    return 70.0 * std::sin(0.9 * x) * std::cos(0.6 * y) + 40.0 * ((x / 5 + y / 3) % 2);
  };
  const uint32_t w = 40, h = 28;
  const std::vector<uint8_t> colour = Picture(w, h, 3, [&](int x, int y, uint32_t c) {
    const double base = c == 0 ? 90 + 2 * x : c == 1 ? 70 + 3 * y : 150 - x - y;
    return static_cast<int>(std::lround(base + texture(x, y)));
  });
  const std::vector<uint8_t> grey = Picture(w, h, 1, [&](int x, int y, uint32_t) {
    return static_cast<int>(std::lround(110 + 2 * x + texture(x, y)));
  });
  const std::vector<std::pair<uint32_t, uint32_t>> subsampled = {{2, 2}, {1, 1}, {1, 1}};

  JpegLayout standard{subsampled, StandardProgressiveScans(3)};
  JpegLayout standardRestarts = standard;
  standardRestarts.restartInterval = 2;
  JpegLayout greyStandard{{{1, 1}}, StandardProgressiveScans(1)};
  // The DC coefficients (interleaved), luma AC in two bands and chroma AC, each
  // from 6 bits left out down to none.
  JpegLayout deep{{{1, 1}, {1, 1}, {1, 1}}, {}};
  const std::vector<std::vector<uint32_t>> bands = {{0, 1, 5}, {0, 6, 63}, {1, 1, 63}, {2, 1, 63}};
  for (int al = 6; al >= 0; --al) {
    const uint32_t ah = al == 6 ? 0 : static_cast<uint32_t>(al + 1);
    deep.scans.push_back({{0, 1, 2}, 0, 0, ah, static_cast<uint32_t>(al)});
    for (const std::vector<uint32_t>& band : bands) {
      deep.scans.push_back({{band[0]}, band[1], band[2], ah, static_cast<uint32_t>(al)});
    }
  }
  // The DC coefficients, then each AC coefficient of each component in a scan of
  // its own: 190 scans that cover each block 64 times, the most that the checks
  // let pass.
  JpegLayout singleCoefficients{{{1, 1}, {1, 1}, {1, 1}}, {{{0, 1, 2}, 0, 0, 0, 0}}};
  for (uint32_t c = 0; c < 3; ++c) {
    for (uint32_t k = 1; k < 64; ++k) singleCoefficients.scans.push_back({{c}, k, k, 0, 0});
  }
  return {
      {"colour_progressive_64_scans_of_each_block.jpg",
       ProgressiveJpeg(colour, w, h, 3, singleCoefficients), w, h, 3, colour, false},
      {"colour_progressive_standard_script.jpg", ProgressiveJpeg(colour, w, h, 3, standard), w, h,
       3, colour, false},
      {"colour_progressive_standard_script_restarts.jpg",
       ProgressiveJpeg(colour, w, h, 3, standardRestarts), w, h, 3, colour, false},
      {"grey_progressive_standard_script.jpg", ProgressiveJpeg(grey, w, h, 1, greyStandard), w, h,
       1, grey, false},
      {"colour_progressive_approximation_from_6_bits.jpg", ProgressiveJpeg(colour, w, h, 3, deep),
       w, h, 3, colour, false},
  };
}

// A Huffman table segment whose counts declare 2041 codes: seven lengths of none,
// one of one, eight of 255.
std::string HuffmanTableOf2041Codes(int tableClass) {
  std::string body = Bytes({tableClass << 4, 0, 0, 0, 0, 0, 0, 0, 1});
  body.append(8, static_cast<char>(255));
  for (int i = 0; i < 1 + 8 * 255; ++i) body.push_back(static_cast<char>(i));
  std::string segment = "\xff\xc4";
  Be16(segment, static_cast<uint32_t>(body.size() + 2));
  return segment + body;
}

// Scan data that ends stb_image 2.27 in a segment fault after such tables.
std::string ScanBytes() {
  std::string data;
  uint32_t x = 1;
  while (data.size() < 64) {
    x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
    const uint32_t byte = (x >> 16) & 0xFF;
    if (byte != 0xFF) data.push_back(static_cast<char>(byte));
  }
  return data;
}

// Deflate data bit by bit: values from their lowest bit, Huffman codes from their highest.
class DeflateBits {
 public:
  void Put(uint32_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) Bit((value >> i) & 1);
  }
  void Code(uint32_t code, uint32_t length) {
    for (uint32_t i = length; i-- > 0;) Bit((code >> i) & 1);
  }
  // A literal or length symbol of the fixed code.
  void Fixed(uint32_t symbol) {
    if (symbol < 144) {
      Code(0x30 + symbol, 8);
    } else if (symbol < 256) {
      Code(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
      Code(symbol - 256, 7);
    } else {
      Code(0xC0 + symbol - 280, 8);
    }
  }
  // The zlib stream: a header, the bits so far, and a checksum (stb_image does not check it).
  std::string Zlib() const {
    return "\x78\x01" + bytes_ + (used_ ? std::string(1, static_cast<char>(acc_)) : "") +
           Bytes({0, 0, 0, 1});
  }

 private:
  void Bit(uint32_t bit) {
    acc_ |= bit << used_;
    if (++used_ == 8) {
      bytes_.push_back(static_cast<char>(acc_));
      acc_ = 0;
      used_ = 0;
    }
  }

  std::string bytes_;
  uint32_t acc_ = 0, used_ = 0;
};

// A match length as its symbol (257 on) and extra bits.
struct MatchLength {
  uint32_t symbol, extraBits, extra;
};
MatchLength MatchLengthOf(uint32_t length) {
  static const uint32_t base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  uint32_t i = 28;
  while (base[i] > length) --i;
  const uint32_t extraBits = i < 8 || i == 28 ? 0 : (i - 4) / 4;
  return {257 + i, extraBits, length - base[i]};
}

// Rows of a literal 0 (filter none) and a match of the rest of the row at the
// distance code given, in one fixed-Huffman block. Deflate has distance codes 0
// to 29; stb_image takes 30 and 31 as distance 0 and copies its own unset output
// buffer onto itself.
std::string RowsOfMatchesAtDistanceCode(uint32_t height, uint32_t rowBytes, uint32_t code) {
  DeflateBits b;
  b.Put(1, 1);  // final
  b.Put(1, 2);  // fixed codes
  const MatchLength length = MatchLengthOf(rowBytes);
  for (uint32_t y = 0; y < height; ++y) {
    b.Fixed(0);
    b.Fixed(length.symbol);
    b.Put(length.extra, length.extraBits);
    b.Code(code, 5);
  }
  b.Fixed(256);
  return b.Zlib();
}

// The same rows in a dynamic block that uses distance codes 30 and 31 alone: its
// header declares 32 distance codes, which zlib refuses past 30.
std::string RowsOfMatchesInADynamicBlock(uint32_t height, uint32_t rowBytes) {
  const MatchLength length = MatchLengthOf(rowBytes);
  DeflateBits b;
  b.Put(1, 1);
  b.Put(2, 2);  // dynamic codes
  b.Put(length.symbol + 1 - 257, 5);
  b.Put(32 - 1, 5);
  // Code-length codes of 2 bits for lengths 0, 1 and 2 and runs of zeros (18), in
  // the order deflate lists them: 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1.
  b.Put(18 - 4, 4);
  for (const uint32_t l : {0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2}) b.Put(l, 3);
  const auto lengthOf = [&b](uint32_t l) { b.Code(l, 2); };  // 0 1 2: codes 00 01 10
  const auto zeros = [&b](uint32_t n) {
    for (; n >= 11; n -= std::min(n, 138u)) {
      b.Code(3, 2);
      b.Put(std::min(n, 138u) - 11, 7);
    }
    for (; n > 0; --n) b.Code(0, 2);
  };
  lengthOf(2);  // literal 0: code 10
  zeros(255);
  lengthOf(2);  // end of block: code 11
  zeros(length.symbol - 257);
  lengthOf(1);  // the match length: code 0
  zeros(30);
  lengthOf(1);  // distance code 30: code 0
  lengthOf(1);  // 31: code 1
  for (uint32_t y = 0; y < height; ++y) {
    b.Code(2, 2);
    b.Code(0, 1);
    b.Put(length.extra, length.extraBits);
    b.Code(0, 1);
  }
  b.Code(3, 2);
  return b.Zlib();
}

// The bytes as literals of a final fixed-Huffman block that the data ends in,
// before its end code: stb_image decodes the zero bits that it reads past the
// end of the data, the end code among them.
std::string LiteralsWithoutTheEndOfTheBlock(const std::string& raw) {
  DeflateBits b;
  b.Put(1, 1);
  b.Put(1, 2);
  for (const char byte : raw) b.Fixed(static_cast<uint8_t>(byte));
  const std::string stream = b.Zlib();
  return stream.substr(0, stream.size() - 4);
}

// A scan of AC coefficients, 1 to 63 unless a band is given: its approximation
// (Ah << 4 | Al), the one symbol of its table's one code, and its data.
struct AcScan {
  uint8_t approximation;
  uint8_t symbol;
  std::string data;
  uint8_t ss = 1, se = 63;
};

// A side x side grey progressive JPEG: its DC coefficients at one bit per block,
// then the AC scans given, a table defined before each whose symbol is new.
std::string AcScansJpeg(uint32_t side, const std::vector<AcScan>& scans) {
  const auto oneCodeTable = [](int tableClass, int symbol) {
    return Bytes({0xFF, 0xC4, 0, 20, tableClass << 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                  0, symbol});
  };
  std::string f = "\xff\xd8" + Bytes({0xFF, 0xDB, 0, 67, 0}) + std::string(64, '\x01');
  f += Bytes({0xFF, 0xC2, 0, 11, 8});
  Be16(f, side);
  Be16(f, side);
  f += Bytes({1, 1, 0x11, 0});
  f += oneCodeTable(0, 0);
  f += Bytes({0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 0, 0}) + std::string((side / 8) * (side / 8) / 8, '\0');
  int symbol = -1;
  for (const AcScan& scan : scans) {
    if (scan.symbol != symbol) f += oneCodeTable(1, symbol = scan.symbol);
    f += Bytes({0xFF, 0xDA, 0, 8, 1, 1, 0, scan.ss, scan.se, scan.approximation}) + scan.data;
  }
  return f + "\xff\xd9";
}

// End-of-band runs of 16384 blocks over the blocks given: the run symbol 0xE0 of
// a 1-bit code 0 and 14 bits of 0 each, the last byte filled with 1 bits.
std::string EndOfBandRuns(uint32_t blocks) {
  const uint32_t bits = blocks / 16384 * 15;
  std::string data(bits / 8, '\0');
  if (bits % 8 != 0) data.push_back(static_cast<char>((1u << (8 - bits % 8)) - 1));
  return data;
}

// A side x side progressive JPEG of four components at 1 x 1 sampling whose
// tables each have the one code "0": DC category 0, AC run 0 and size 1. The DC
// coefficients of all four come first, at Al 13, in the zero bytes given; with
// refinements, each component then has an AC first scan of the whole band at Al
// 13 and its 13 refinements, and the DC coefficients their 13, each scan of one
// zero byte. stb_image reads zero bits past the data, which the AC code decodes
// as coefficients of size 1: every coefficient is set, and every refinement
// reads a bit for each.
std::string FourComponentJpeg(uint32_t side, std::size_t dcBytes, bool refinements) {
  const auto scan = [](std::initializer_list<int> ids, int ss, int se, int ah, int al) {
    std::string s = "\xff\xda";
    Be16(s, static_cast<uint32_t>(6 + 2 * ids.size()));
    s.push_back(static_cast<char>(ids.size()));
    for (const int id : ids) s += Bytes({id, 0});
    return s + Bytes({ss, se, ah << 4 | al});
  };
  std::string f = "\xff\xd8" + Bytes({0xFF, 0xDB, 0, 67, 0}) + std::string(64, '\x01');
  f += Bytes({0xFF, 0xC2, 0, 20, 8});
  Be16(f, side);
  Be16(f, side);
  f += Bytes({4, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 4, 0x11, 0});
  for (const int tableClass : {0, 1}) {
    f += Bytes({0xFF, 0xC4, 0, 20, tableClass << 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                0, tableClass});
  }
  f += scan({1, 2, 3, 4}, 0, 0, 0, 13) + std::string(dcBytes, '\0');
  if (refinements) {
    for (const int id : {1, 2, 3, 4}) {
      f += scan({id}, 1, 63, 0, 13) + std::string(1, '\0');
      for (int al = 12; al >= 0; --al) f += scan({id}, 1, 63, al + 1, al) + std::string(1, '\0');
    }
    for (int al = 12; al >= 0; --al) {
      f += scan({1, 2, 3, 4}, 0, 0, al + 1, al) + std::string(1, '\0');
    }
  }
  return f + "\xff\xd9";
}

}  // namespace

std::string TestNameOf(std::string fileName) {
  std::replace(fileName.begin(), fileName.end(), '.', '_');
  return fileName;
}

std::vector<ImageFile> ValidImageFiles() {
  std::vector<ImageFile> files = JpegFiles();
  for (ImageFile& file : SuccessiveApproximationJpegFiles()) files.push_back(std::move(file));
  const auto add = [&files](const char* name, std::string bytes, uint32_t width, uint32_t height,
                            uint32_t channels, std::vector<uint8_t> pixels) {
    files.push_back({name, std::move(bytes), width, height, channels, std::move(pixels), true});
  };

  add("gif_four_colours.gif",
      GifFile(3, 2, Bytes({10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 150, 100}), {0, 1, 2, 3, 3, 0}),
      3, 2, 4,
      {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255,
       200, 150, 100, 255, 200, 150, 100, 255, 10, 20, 30, 255});
  // 256 x 256 grey, flat: the DC coefficients, then 63 scans of one AC coefficient
  // each, of one byte: 64 scans of every block, the most that the checks let pass.
  {
    std::vector<AcScan> scans;
    for (uint8_t k = 1; k < 64; ++k) scans.push_back({0x00, 0xE0, std::string(1, '\0'), k, k});
    add("jpeg_63_near_empty_ac_scans.jpg", AcScansJpeg(256, scans), 256, 256, 1,
        std::vector<uint8_t>(256 * 256, 128));
  }
  // 256 x 256 of four components, flat: one DC scan of one bit per block of each,
  // the least data that the checks let pass. Without an Adobe segment stb_image
  // takes the first three for YCbCr.
  add("jpeg_4_components_of_a_bit_per_block.jpg", FourComponentJpeg(256, 4 * 32 * 32 / 8, false),
      256, 256, 3, std::vector<uint8_t>(256 * 256 * 3, 128));
  // A 1x1 frame on the largest screen that 35 bytes pass with, a flat picture as
  // encoders compress it (about 1050 pixels per byte), and an animation, whose
  // first frame stb_image decodes.
  {
    const std::string twoColours = Bytes({10, 20, 30, 200, 150, 100});
    const GifFrame onePixel = {0, 0, 1, 1, {1}};
    add("gif_448x320_screen_of_a_1x1_frame.gif", GifOfFrames(448, 320, twoColours, {onePixel}),
        448, 320, 4, GifFirstFrame(448, 320, twoColours, onePixel));
    const GifFrame flat = {0, 0, 2000, 2000, std::vector<uint8_t>(2000 * 2000, 1)};
    add("gif_flat_2000x2000.gif", GifOfFrames(2000, 2000, twoColours, {flat}), 2000, 2000, 4,
        GifFirstFrame(2000, 2000, twoColours, flat));
    const std::string fourColours = Bytes({10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 150, 100});
    const GifFrame whole = {0, 0, 6, 4, {0, 1, 2, 3, 2, 1, 1, 1, 1, 0, 0, 0,
                                         3, 3, 2, 2, 1, 1, 0, 1, 2, 3, 0, 1}};
    const GifFrame part = {2, 1, 3, 2, {3, 3, 3, 0, 0, 0}};
    add("gif_animation_of_2_frames.gif", GifOfFrames(6, 4, fourColours, {whole, part}), 6, 4, 4,
        GifFirstFrame(6, 4, fourColours, whole));
  }

  // 1-bit: pixel (x, y) is palette entry 1 where (x + y) % 3 == 0; rows bottom-up.
  {
    std::string rows;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 10; ++x) {
        const bool one = (x + y) % 3 == 0;
        pixels.push_back(one ? 200 : 10);
        pixels.push_back(one ? 150 : 20);
        pixels.push_back(one ? 100 : 30);
      }
    }
    for (int y = 2; y >= 0; --y) {
      uint32_t bits = 0;
      for (int x = 0; x < 10; ++x) bits |= ((x + y) % 3 == 0 ? 1u : 0u) << (15 - x);
      Be16(rows, bits);
      rows.append(2, '\0');
    }
    add("bmp_1bit.bmp", BmpFile(10, 3, 1, Bytes({30, 20, 10, 0, 100, 150, 200, 0}), rows), 10, 3,
        3, pixels);
  }
  // 24-bit, bottom-up, rows of 9 bytes padded to 12; also without the last row's padding.
  {
    const std::vector<uint8_t> rgb = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                      11, 12, 13, 14, 15, 16, 17, 18, 19};
    std::string rows;
    for (int y = 1; y >= 0; --y) {
      for (int x = 0; x < 3; ++x) {
        const uint8_t* p = &rgb[(y * 3 + x) * 3];
        rows += Bytes({p[2], p[1], p[0]});
      }
      rows.append(3, '\0');
    }
    const std::string bmp = BmpFile(3, 2, 24, "", rows);
    add("bmp_24bit.bmp", bmp, 3, 2, 3, rgb);
    add("bmp_24bit_last_row_unpadded.bmp", bmp.substr(0, bmp.size() - 3), 3, 2, 3, rgb);
  }
  // OS/2 8-bit, bottom-up: 8 palette entries in the file, of which stb_image reads 4.
  add("bmp_os2_8bit.bmp",
      Os2BmpFile(3, 2, 8,
                 Bytes({30, 20, 10, 60, 50, 40, 90, 80, 70, 120, 110, 100, 1, 2, 3, 4, 5, 6, 7, 8,
                        9, 10, 11, 12}),
                 Bytes({3, 2, 1, 0, 0, 1, 2, 0})),
      3, 2, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 70, 80, 90, 40, 50, 60});
  // 32-bit with alpha, top-down (negative height).
  add("bmp_32bit_top_down.bmp",
      BmpFile(2, -2, 32, "", Bytes({3, 2, 1, 200, 6, 5, 4, 100, 9, 8, 7, 255, 12, 11, 10, 1})), 2,
      2, 4, {1, 2, 3, 200, 4, 5, 6, 100, 7, 8, 9, 255, 10, 11, 12, 1});

  const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  const std::string bottomRow = Bytes({12, 11, 10, 15, 14, 13, 18, 17, 16});
  const std::string topRow = Bytes({3, 2, 1, 6, 5, 4, 9, 8, 7});
  add("tga_bottom_up.tga", TgaHeader(2, 3, 2, 24, 0) + bottomRow + topRow, 3, 2, 3, rgb);
  add("tga_top_down.tga", TgaHeader(2, 3, 2, 24, 0x20) + topRow + bottomRow, 3, 2, 3, rgb);
  // Run-length: three of one colour, three literal pixels, two of another.
  add("tga_run_length.tga",
      TgaHeader(10, 4, 2, 24, 0x20) +
          Bytes({0x82, 30, 20, 10, 0x02, 3, 2, 1, 6, 5, 4, 9, 8, 7, 0x81, 60, 50, 40}),
      4, 2, 3,
      {10, 20, 30, 10, 20, 30, 10, 20, 30, 1, 2, 3, 4, 5, 6, 7, 8, 9, 40, 50, 60, 40, 50, 60});

  // 16-bit colour: the 8-bit values are the high bytes.
  add("png_16bit.png",
      PngFile(2, 1, 16, 2,
              Bytes({0, 0x12, 0xAB, 0x34, 0xCD, 0x56, 0xEF, 0xFF, 0xFF, 0, 0, 0x80, 1})),
      2, 1, 3, {0x12, 0x34, 0x56, 0xFF, 0x00, 0x80});
  // 4-bit palette indices 0 1 2 / 2 2 0.
  add("png_palette.png",
      PngFile(3, 2, 4, 3, Bytes({0, 0x01, 0x20, 0, 0x22, 0x00}),
              Bytes({10, 20, 30, 40, 50, 60, 70, 80, 90})),
      3, 2, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90, 70, 80, 90, 70, 80, 90, 10, 20, 30});
  // Two PLTE chunks, of 200 entries and then of 10: the second sets the first 10
  // entries again, and the first's others stay set, which the indices reach.
  {
    std::string first, second;
    for (int i = 0; i < 200; ++i) first += Bytes({i, 200 - i, 7});
    for (int i = 0; i < 10; ++i) second += Bytes({250, i, 250 - i});
    PngLayout layout;
    layout.secondPalette = second;
    std::vector<uint8_t> rgb(second.begin(), second.begin() + 3);
    for (const int i : {50, 100, 199}) {
      rgb.insert(rgb.end(), first.begin() + 3 * i, first.begin() + 3 * i + 3);
    }
    add("png_palette_of_200_entries_then_of_10.png",
        PngFile(4, 1, 8, 3, Bytes({0, 0, 50, 100, 199}), first, 0, layout), 4, 1, 3, rgb);
  }
  // Palette images of every depth, rows with every filter; one interlaced.
  {
    const std::string palette =
        Bytes({10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 150, 100, 0, 0, 0, 255, 255, 255, 1, 2, 3});
    const struct {
      const char* name;
      uint32_t width, height;
      uint8_t depth, interlace;
      std::size_t entries;
    } palettes[] = {{"png_palette_1bit.png", 10, 3, 1, 0, 2},
                    {"png_palette_2bit.png", 7, 6, 2, 0, 3},
                    {"png_palette_8bit.png", 5, 6, 8, 0, 7},
                    {"png_palette_interlaced_2bit.png", 11, 9, 2, 1, 4},
                    // Image data of more than two windows of the inflater, rows across them.
                    {"png_palette_8bit_70_kb.png", 300, 230, 8, 0, 7},
                    {"png_palette_interlaced_4bit_70_kb.png", 333, 410, 4, 1, 5}};
    for (const auto& p : palettes) {
      PalettePng png =
          PalettePngOf(p.width, p.height, p.depth, p.interlace, palette.substr(0, 3 * p.entries));
      add(p.name, std::move(png.bytes), p.width, p.height, 3, std::move(png.pixels));
    }
  }
  // zlib's block kinds and the IDAT layouts that stb_image reads, of one picture
  // filtered as encoders filter it.
  {
    const uint32_t w = 24, h = 10;
    const std::vector<uint8_t> rgb = Picture(w, h, 3, [](int x, int y, uint32_t c) {
      return c == 0 ? 9 * x + y : c == 1 ? 20 * y + (x % 4) * 30 : 255 - 7 * x - 11 * y;
    });
    const std::string rows = FilteredPngRows(rgb, w, h, 3, false);
    const auto compressed = [](auto change) {
      PngLayout layout;
      layout.level = 6;
      change(layout);
      return layout;
    };
    const std::pair<const char*, PngLayout> layouts[] = {
        {"png_fixed_huffman_codes.png", compressed([](PngLayout& l) { l.fixedCodes = true; })},
        {"png_idat_in_1_byte_chunks.png", compressed([](PngLayout& l) { l.chunkSize = 1; })},
        {"png_wrong_adler32.png", compressed([](PngLayout& l) { l.wrongChecksum = true; })},
        {"png_bytes_after_the_stream.png",
         compressed([](PngLayout& l) { l.trailing = std::string("\0\1after", 7); })},
        // stb_image reads a code only with 16 bits at hand or data left, so
        // bytes follow the raw stream, as the checksum follows a zlib stream.
        {"png_cgbi_raw_deflate.png", compressed([](PngLayout& l) {
           l.cgbi = true;
           l.trailing = std::string(4, '\0');
         })},
    };
    for (const auto& [name, layout] : layouts) {
      add(name, PngFile(w, h, 8, 2, rows, "", 0, layout), w, h, 3, rgb);
    }
    const std::vector<uint8_t> interlaced = Picture(13, 11, 3, [](int x, int y, uint32_t c) {
      return c == 0 ? 19 * x : c == 1 ? 23 * y : 120 + 5 * x - 7 * y;
    });
    add("png_interlaced_rgb.png",
        PngFile(13, 11, 8, 2, FilteredPngRows(interlaced, 13, 11, 3, true), "", 1,
                compressed([](PngLayout&) {})),
        13, 11, 3, interlaced);
  }
  // Noise whose rows repeat 64 rows on: level 9 codes them as matches of 258 bytes
  // at distances past 24576 (distance code 29).
  {
    const uint32_t w = 128, h = 80, period = 64 * w * 3;
    std::vector<uint8_t> rgb(w * h * 3);
    uint32_t noise = 7;
    for (uint32_t i = 0; i < rgb.size(); ++i) {
      noise = noise * 1103515245u + 12345u;
      rgb[i] = i < period ? static_cast<uint8_t>(noise >> 24) : rgb[i - period];
    }
    std::string rows;
    for (uint32_t y = 0; y < h; ++y) {
      rows.push_back('\0');
      rows.append(reinterpret_cast<const char*>(rgb.data()) + y * w * 3, w * 3);
    }
    PngLayout level9;
    level9.level = 9;
    add("png_level_9_far_matches.png", PngFile(w, h, 8, 2, rows, "", 0, level9), w, h, 3, rgb);
  }
  // Transparency: palette alphas (the last entry has none, so 255), and an RGB
  // colour key (alpha 0 on the pixels of that colour).
  {
    const std::string palette = Bytes({10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 150, 100});
    const auto index = [](uint32_t x, uint32_t y) { return (x * 7 + y * 3) % 4; };
    PngLayout alphas;
    alphas.transparency = Bytes({0, 128, 255});
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t x = 0; x < 5; ++x) {
        const uint32_t i = index(x, y);
        rgba.insert(rgba.end(), palette.begin() + i * 3, palette.begin() + i * 3 + 3);
        rgba.push_back(static_cast<uint8_t>(i < 3 ? alphas.transparency[i] : 255));
      }
    }
    add("png_palette_transparency.png",
        PngFile(5, 4, 8, 3, PaletteRows(5, 4, 8, false, index), palette, 0, alphas), 5, 4, 4,
        rgba);

    PngLayout key;
    key.transparency = Bytes({0, 10, 0, 20, 0, 30});
    std::string rows;
    std::vector<uint8_t> keyed;
    for (uint32_t y = 0; y < 3; ++y) {
      rows.push_back('\0');
      for (uint32_t x = 0; x < 6; ++x) {
        const bool transparent = (x + y) % 3 == 0;
        const std::string rgb = transparent ? Bytes({10, 20, 30}) : Bytes({10, 20, int(40 + x)});
        rows += rgb;
        keyed.insert(keyed.end(), rgb.begin(), rgb.end());
        keyed.push_back(transparent ? 0 : 255);
      }
    }
    add("png_rgb_colour_key.png", PngFile(6, 3, 8, 2, rows, "", 0, key), 6, 3, 4, keyed);
  }
  // Equal high and low bytes: the 8-bit value does not depend on the byte kept.
  add("pgm_16bit.pgm", "P5\n2 1\n65535\n" + Bytes({0x12, 0x12, 0xAB, 0xAB}), 2, 1, 1, {0x12, 0xAB});

  // Run-length scanlines of 8 pixels: 1.0 is 255, 0.5 is 186 after the gamma, 0 is 0.
  {
    std::string hdr = HdrHeader(8, 2);
    hdr += Bytes({2, 2, 0, 8, 0x88, 128, 0x84, 128, 0x84, 0, 0x84, 128, 0x84, 0});
    hdr += Bytes({0x84, 129, 0x84, 128, 2, 2, 0, 8});
    for (int component = 0; component < 4; ++component) {
      const int on = component == 3 ? 129 : 128;
      hdr += Bytes({8, 0, on, 0, on, 0, on, 0, on});
    }
    std::vector<uint8_t> pixels;
    for (int x = 0; x < 8; ++x) {
      pixels.push_back(x < 4 ? 255 : 186);
      pixels.insert(pixels.end(), 2, x < 4 ? 255 : 0);
    }
    for (int x = 0; x < 8; ++x) pixels.insert(pixels.end(), 3, x % 2 ? 255 : 0);
    add("hdr_run_length.hdr", hdr, 8, 2, 3, pixels);
  }

  // PSD is always decoded into four channels, alpha 255 where the file has none.
  add("psd_raw.psd", PsdHeader(3, 2, 2, 0) + Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 2, 2,
      4, {1, 5, 9, 255, 2, 6, 10, 255, 3, 7, 11, 255, 4, 8, 12, 255});
  {
    std::string psd = PsdHeader(3, 2, 2, 1);
    for (int row = 0; row < 2 * 3; ++row) Be16(psd, 2);
    psd += Bytes({253, 50, 3, 1, 2, 3, 4, 255, 9, 1, 7, 8});
    add("psd_run_length.psd", psd, 2, 2, 4,
        {50, 1, 9, 255, 50, 2, 9, 255, 50, 3, 7, 255, 50, 4, 8, 255});
  }
  // One mixed run-length packet of red, green and blue: a run of two, then two literals.
  add("pic_mixed_run_length.pic",
      PicHeader(2, 2) + Bytes({0, 8, 2, 0xE0, 129, 10, 20, 30, 1, 40, 50, 60, 70, 80, 90}), 2, 2,
      3, {10, 20, 30, 10, 20, 30, 40, 50, 60, 70, 80, 90});
  // Flat, one run of red, green and blue per row: 180 bytes of 61440 x 12 pixels,
  // 4096 per byte, the most that the checks let pass.
  {
    std::vector<uint8_t> flat;
    for (uint32_t i = 0; i < 61440 * 12; ++i) flat.insert(flat.end(), {10, 20, 30});
    add("pic_61440x12_of_4096_pixels_per_byte.pic",
        PicOfOneRunPerRow(61440, 12, 0xE0, Bytes({10, 20, 30})), 61440, 12, 3, std::move(flat));
  }
  return files;
}

std::vector<HostileFile> HostileImageFiles() {
  // Before the third scan, the second of the progressive file's AC scans.
  std::string progressive = GreyProgressiveJpeg();
  std::size_t scan = 0;
  for (int i = 0; i < 3; ++i) scan = progressive.find("\xff\xda", scan + (i > 0 ? 2 : 0));
  progressive.insert(scan, HuffmanTableOf2041Codes(1));
  // A 20000 x 20000 grey frame, its tables and a scan header, and no scan data.
  std::string bigFrame = "\xff\xd8";
  bigFrame += Bytes({0xFF, 0xC0, 0, 11, 8, 0x4E, 0x20, 0x4E, 0x20, 1, 1, 0x11, 0});
  bigFrame += Bytes({0xFF, 0xDB, 0, 67, 0}) + std::string(64, '\x01');
  bigFrame += Bytes({0xFF, 0xC4, 0, 20, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  bigFrame += Bytes({0xFF, 0xC4, 0, 20, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  bigFrame += Bytes({0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 0xFF, 0xD9});

  // Without the AC Huffman table that the scan uses.
  std::string noAcTable = GreyBaselineJpeg();
  const std::size_t acTable = noAcTable.find("\xff\xc4", noAcTable.find("\xff\xc4") + 2);
  const auto byteAt = [](const std::string& s, std::size_t i) {
    return static_cast<uint8_t>(s[i]);
  };
  noAcTable.erase(acTable,
                  2 + (byteAt(noAcTable, acTable + 2) << 8 | byteAt(noAcTable, acTable + 3)));
  // A colour file whose one scan names the first component only.
  std::string greyScan = JpegWithStb(16, 8, std::vector<uint8_t>(16 * 8 * 3, 100), 75);
  const std::size_t sos = greyScan.find("\xff\xda");
  greyScan.replace(
      sos, 2 + byteAt(greyScan, sos + 3),
      Bytes({0xFF, 0xDA, 0, 8, 1, byteAt(greyScan, sos + 5), byteAt(greyScan, sos + 6), 0, 63, 0}));

  // A colour baseline file whose first component is coded again in 2000 scans of
  // one byte each.
  std::string manyScans = JpegWithStb(16, 8, std::vector<uint8_t>(16 * 8 * 3, 100), 75);
  const std::size_t firstScan = manyScans.find("\xff\xda");
  const std::string oneComponentScan = Bytes({0xFF, 0xDA, 0, 8, 1, byteAt(manyScans, firstScan + 5),
                                              byteAt(manyScans, firstScan + 6), 0, 63, 0, 0x5A});
  std::string extraScans;
  for (int i = 0; i < 2000; ++i) extraScans += oneComponentScan;
  manyScans.insert(manyScans.size() - 2, extraScans);

  // The progressive file's scans as segments: before the first, its Huffman table
  // and scan header with data, then the rest up to the end marker.
  const std::string prog = GreyProgressiveJpeg();
  const std::size_t firstTable = prog.find("\xff\xc4");
  const std::size_t secondTable = prog.find("\xff\xc4", firstTable + 2);
  const std::size_t thirdTable = prog.find("\xff\xc4", secondTable + 2);
  const std::size_t lastScan = prog.rfind("\xff\xda");
  const std::string refinement = prog.substr(lastScan, prog.size() - 2 - lastScan);
  std::string refinementFirst = prog;
  refinementFirst.erase(lastScan, refinement.size());
  refinementFirst.insert(firstTable, refinement);
  std::string acFirst = prog;
  acFirst.erase(secondTable, thirdTable - secondTable);
  acFirst.insert(firstTable, prog.substr(secondTable, thirdTable - secondTable));
  std::string scans501 = prog;
  for (int i = 0; i < 497; ++i) scans501.insert(scans501.size() - 2, refinement);

  // The baseline file of a restart interval of one block, its restart markers taken out.
  std::string noRestarts = GreyBaselineJpeg();
  for (std::size_t at = noRestarts.find("\xff\xd0"); at != std::string::npos;
       at = noRestarts.find('\xff', at + 1)) {
    if (byteAt(noRestarts, at + 1) >= 0xD0 && byteAt(noRestarts, at + 1) <= 0xD7) {
      noRestarts.erase(at, 2);
    }
  }

  const std::string onePaletteColour = Bytes({200, 100, 50});
  const std::string threePaletteColours = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9});

  std::string psdNoChannels = PsdHeader(0, 23170, 23170, 0);
  std::string gifNoImage = "GIF89a";
  Le16(gifNoImage, 16000);
  Le16(gifNoImage, 16000);
  gifNoImage += Bytes({0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x3B});

  // 16 x 4 rows of matches: RGB rows of 48 bytes, palette ones of 16.
  std::string palette256;
  for (int i = 0; i < 256; ++i) palette256 += Bytes({i, 255 - i, i / 2});
  // 10 x 3 RGB, literals whose codes leave stb_image enough zero bits past the
  // data to read the end code from.
  std::string literalRows;
  for (int y = 0; y < 3; ++y) {
    literalRows.push_back('\0');
    for (int x = 0; x < 30; ++x) literalRows.push_back(static_cast<char>(x * 5 + y * 7));
  }
  // 1024 x 1024, AC refinements of the whole band that are end-of-band runs over
  // every block: 499 of a band that no scan coded before, and 498 after a first
  // scan without data, whose one code then sets every coefficient, of its last bit.
  const std::vector<AcScan> refinements(499, {0x10, 0xE0, EndOfBandRuns(128 * 128)});
  std::vector<AcScan> pastTheLastBit = {{0x01, 0x01, ""}};
  pastTheLastBit.insert(pastTheLastBit.end(), refinements.begin() + 1, refinements.end());
  // 498 after a first scan with Al = 1, each of the same bit again (Ah = Al = 1).
  std::vector<AcScan> sameBit = {{0x01, 0xE0, EndOfBandRuns(128 * 128)}};
  sameBit.insert(sameBit.end(), 498, {0x11, 0xE0, EndOfBandRuns(128 * 128)});
  // Each way out of successive-approximation order once, in a few scans.
  const AcScan first = {0x01, 0xE0, EndOfBandRuns(128 * 128)};
  const AcScan lastBit = {0x10, 0xE0, EndOfBandRuns(128 * 128)};
  const AcScan again = {0x11, 0xE0, EndOfBandRuns(128 * 128)};
  // 5000 x 5000: coefficients 1 to 35, each in the 14 scans of successive
  // approximation (Al 13, then 13 to 12, ..., 1 to 0), each scan of one byte, past
  // which stb_image reads zero bits as end-of-band runs: 491 passes over the image.
  std::vector<AcScan> nearEmpty;
  for (uint8_t k = 1; k <= 35; ++k) {
    for (int scan = 0; scan < 14; ++scan) {
      const int approximation = scan == 0 ? 13 : (14 - scan) << 4 | (13 - scan);
      nearEmpty.push_back({static_cast<uint8_t>(approximation), 0xE0, std::string(1, '\0'), k, k});
    }
  }
  // 16 x 16 grey: the DC coefficients in two scans and each AC coefficient in one,
  // 65 scans of all 4 blocks.
  JpegLayout sixtyFive{{{1, 1}}, {{{0}, 0, 0, 0, 1}}};
  for (uint32_t k = 1; k < 64; ++k) sixtyFive.scans.push_back({{0}, k, k, 0, 0});
  sixtyFive.scans.push_back({{0}, 0, 0, 1, 0});
  const std::vector<uint8_t> grey = Picture(16, 16, 1, [](int x, int y, uint32_t) {
    return 14 * x + 2 * y;
  });

  // 32 x 32 colour, luma sampled 4 x 4: the DC coefficients, then 500 AC scans of
  // the one block of the blue chroma, in successive-approximation order: 501 scans
  // that cover each block 29 times.
  JpegLayout chromaScans{{{4, 4}, {1, 1}, {1, 1}}, {{{0, 1, 2}, 0, 0, 0, 0}}};
  for (uint32_t k = 1; chromaScans.scans.size() < 501; ++k) {
    for (uint32_t scan = 0; scan < 14 && chromaScans.scans.size() < 501; ++scan) {
      const uint32_t ah = scan == 0 ? 0 : 14 - scan, al = scan == 0 ? 13 : 13 - scan;
      chromaScans.scans.push_back({{1}, k, k, ah, al});
    }
  }
  const std::vector<uint8_t> colour = Picture(32, 32, 3, [](int x, int y, uint32_t c) {
    return c == 0 ? 7 * x + y : c == 1 ? 8 * y : 250 - 5 * x - 3 * y;
  });

  // 16 x 16 colour: the DC coefficients of all three components in 14 scans, then
  // 160 scans of one AC coefficient of one component: each block covered 67 times.
  JpegLayout interleaved{{{1, 1}, {1, 1}, {1, 1}}, {}};
  for (uint32_t scan = 0; scan < 14; ++scan) {
    const uint32_t ah = scan == 0 ? 0 : 14 - scan, al = scan == 0 ? 13 : 13 - scan;
    interleaved.scans.push_back({{0, 1, 2}, 0, 0, ah, al});
  }
  for (uint32_t i = 0; i < 160; ++i) {
    interleaved.scans.push_back({{i % 3}, 1 + i / 3, 1 + i / 3, 0, 0});
  }
  const std::vector<uint8_t> colour16 = Picture(16, 16, 3, [](int x, int y, uint32_t c) {
    return c == 0 ? 12 * x + y : c == 1 ? 14 * y : 240 - 6 * x - 5 * y;
  });

  // A screen of more pixels than 35 bytes of LZW data can fill.
  const std::string twoColours = Bytes({10, 20, 30, 200, 150, 100});
  const GifFrame onePixel = {0, 0, 1, 1, {1}};

  return {
      {"huffman_table_of_2041_codes.jpg",
       "\xff\xd8" + HuffmanTableOf2041Codes(0) + HuffmanTableOf2041Codes(1) +
           Bytes({0xFF, 0xC0, 0, 11, 8, 0, 16, 0, 16, 1, 1, 0x11, 0}) +
           Bytes({0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0}) + ScanBytes() + "\xff\xd9"},
      {"huffman_table_between_scans.jpg", progressive},
      {"jpeg_frame_without_scan_data.jpg", bigFrame},
      {"jpeg_scan_with_undefined_huffman_table.jpg", noAcTable},
      {"jpeg_component_in_no_scan.jpg", greyScan},
      {"jpeg_component_in_2001_scans.jpg", manyScans},
      {"jpeg_progressive_501_scans.jpg", scans501},
      {"jpeg_501_progressive_scans_in_order.jpg", ProgressiveJpeg(colour, 32, 32, 3, chromaScans)},
      {"jpeg_dc_refinement_before_first_dc_scan.jpg", refinementFirst},
      {"jpeg_ac_scan_before_first_dc_scan.jpg", acFirst},
      {"jpeg_restart_interval_without_markers.jpg", noRestarts},
      {"jpeg_499_ac_refinements_of_no_first_scan.jpg", AcScansJpeg(1024, refinements)},
      {"jpeg_498_ac_refinements_past_the_last_bit.jpg", AcScansJpeg(1024, pastTheLastBit)},
      {"jpeg_498_ac_refinements_of_the_same_bit.jpg", AcScansJpeg(1024, sameBit)},
      {"jpeg_ac_refinement_of_no_first_scan.jpg", AcScansJpeg(1024, {lastBit})},
      {"jpeg_second_ac_refinement_past_the_last_bit.jpg",
       AcScansJpeg(1024, {first, lastBit, lastBit})},
      {"jpeg_ac_refinement_of_the_same_bit.jpg", AcScansJpeg(1024, {first, again})},
      {"jpeg_490_near_empty_ac_scans_of_5000x5000.jpg", AcScansJpeg(5000, nearEmpty)},
      {"jpeg_scans_covering_each_block_65_times.jpg", ProgressiveJpeg(grey, 16, 16, 1, sixtyFive)},
      {"jpeg_colour_scans_covering_each_block_67_times.jpg",
       ProgressiveJpeg(colour16, 16, 16, 3, interleaved)},
      // The DC scan of the four components of 1024 blocks each holds a bit per block
      // of one of them.
      {"jpeg_4_components_of_one_components_bits.jpg",
       FourComponentJpeg(256, 32 * 32 / 8, true)},
      {"png_distance_code_30.png",
       PngFileOfIdat(16, 4, 8, 2, RowsOfMatchesAtDistanceCode(4, 48, 30))},
      {"png_palette_distance_code_31.png",
       PngFileOfIdat(16, 4, 8, 3, RowsOfMatchesAtDistanceCode(4, 16, 31), palette256)},
      {"png_dynamic_block_using_distance_codes_30_and_31.png",
       PngFileOfIdat(16, 4, 8, 2, RowsOfMatchesInADynamicBlock(4, 48))},
      {"png_final_deflate_block_without_its_end_code.png",
       PngFileOfIdat(10, 3, 8, 2, LiteralsWithoutTheEndOfTheBlock(literalRows))},
      {"png_palette_index_past_the_palette.png",
       PngFile(4, 1, 8, 3, Bytes({0, 0, 1, 2, 3}), onePaletteColour)},
      {"png_interlaced_palette_index_past_the_palette.png",
       PalettePngOf(11, 9, 2, 1, threePaletteColours, 5, 3).bytes},
      {"png_palette_index_past_the_palette_in_the_third_window.png",
       PalettePngOf(300, 230, 8, 0, threePaletteColours, 299, 3).bytes},
      {"pgm_maximum_past_65535.pgm", "P5\n4 1\n4294967295\n" + Bytes({1, 2, 3, 4})},
      {"hdr_scanline_cut_short.hdr", HdrHeader(16, 2) + Bytes({2, 2, 0, 16})},
      {"hdr_runs_of_length_zero.hdr", HdrHeader(16, 2) + Bytes({2, 2, 0, 16, 0x90, 1, 0, 0, 0, 0})},
      {"pgm_8bit_header_only.pgm", "P5\n20000 20000\n255\n"},
      {"pgm_16bit_header_only.pgm", "P5\n20000 20000\n65535\n"},
      {"ppm_8bit_header_only.ppm", "P6\n20000 20000\n255\n"},
      {"ppm_16bit_header_only.ppm", "P6\n20000 20000\n65535\n"},
      {"bmp_24bit_header_only.bmp", BmpFile(16000, 16000, 24, "", "")},
      {"bmp_index_past_the_palette.bmp",
       BmpFile(2, 1, 8, Bytes({1, 2, 3, 0, 4, 5, 6, 0}), Bytes({1, 200, 0, 0}))},
      {"bmp_os2_index_in_the_last_four_palette_entries.bmp",
       Os2BmpFile(3, 2, 8,
                  Bytes({30, 20, 10, 60, 50, 40, 90, 80, 70, 120, 110, 100, 1, 2, 3, 4, 5, 6, 7, 8,
                         9, 10, 11, 12}),
                  Bytes({3, 2, 4, 0, 0, 1, 2, 0}))},
      {"tga_raw_header_only.tga", TgaHeader(2, 16000, 16000, 24, 0)},
      {"psd_raw_header_only.psd", PsdHeader(3, 23170, 23170, 0)},
      {"tga_run_length_header_only.tga", TgaHeader(10, 16000, 16000, 24, 0)},
      {"psd_run_length_header_only.psd", PsdHeader(3, 16000, 16000, 1)},
      {"psd_without_channels.psd", psdNoChannels},
      {"pic_cut_short.pic", PicHeader(2, 2) + Bytes({0, 8, 2, 0xE0, 129})},
      {"pic_61441x12_past_4096_pixels_per_byte.pic",
       PicOfOneRunPerRow(61441, 12, 0xE0, Bytes({10, 20, 30}))},
      // One run of a value of one channel per row: 16384 pixels per byte of the rows.
      {"pic_65535x10_of_one_run_per_row.pic", PicOfOneRunPerRow(65535, 10, 0x10, Bytes({0x7F}))},
      {"gif_without_image.gif", gifNoImage},
      {"gif_8192x8192_screen_of_a_1x1_frame.gif", GifOfFrames(8192, 8192, twoColours, {onePixel})},
      {"gif_449x320_screen_of_a_1x1_frame.gif", GifOfFrames(449, 320, twoColours, {onePixel})},
  };
}

}  // namespace kit

// Image file checks of BMP, GIF, PSD, PIC, PNM, HDR and TGA: the pixel data against the header.
//
// Refused: raw BMP, TGA, PSD, PNM or HDR pixel data that the file does not
// hold, a BMP colour index past the palette, a PNM maximum past 65535 or a
// header number past INT_MAX, TGA, PSD and PIC run-length data that does not
// cover the declared size, a PSD without channels, a PIC packet without one, an
// HDR run-length scanline that is cut short or holds an empty run, a GIF with
// no image, a GIF screen or a PIC image of more than 4096 pixels per byte of
// the file.
#include "image_file_formats.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace imagefile {
namespace {

bool IsTgaDepth(uint32_t bits) {
  return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

bool IsPnmSpace(uint32_t ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

void SkipPnmSpace(Cursor& c, uint32_t& ch) {
  for (;;) {
    while (!c.AtEnd() && IsPnmSpace(ch)) ch = c.Get8();
    if (c.AtEnd() || ch != '#') break;
    while (!c.AtEnd() && ch != '\n' && ch != '\r') ch = c.Get8();
  }
}

// A header number, its value held at INT_MAX + 1 once past INT_MAX.
uint64_t PnmInteger(Cursor& c, uint32_t& ch) {
  uint64_t value = 0;
  while (!c.AtEnd() && ch >= '0' && ch <= '9') {
    value = std::min(value * 10 + (ch - '0'), kIntMax + 1);
    ch = c.Get8();
  }
  return value;
}

struct PnmHeader {
  uint64_t channels, width, height, maxValue;
};

// The header, read when stb_image reads the file's size: its int numbers wrap
// past INT_MAX, and a maximum past 65535 wraps into one that it decodes.
bool ReadPnmHeader(Cursor& c, PnmHeader& header) {
  c.Get8();
  header.channels = c.Get8() == '6' ? 3 : 1;
  uint32_t ch = c.Get8();
  SkipPnmSpace(c, ch);
  header.width = PnmInteger(c, ch);
  SkipPnmSpace(c, ch);
  header.height = PnmInteger(c, ch);
  SkipPnmSpace(c, ch);
  header.maxValue = PnmInteger(c, ch);
  return header.width <= kIntMax && header.height <= kIntMax && header.maxValue <= 65535;
}

// One header line as stb_image keeps it: at most 1023 bytes, up to a NUL.
std::string HdrToken(Cursor& c) {
  std::string token;
  uint32_t ch = c.Get8();
  while (!c.AtEnd() && ch != '\n') {
    token.push_back(static_cast<char>(ch));
    if (token.size() == 1023) {
      while (!c.AtEnd() && c.Get8() != '\n') {
      }
      break;
    }
    ch = c.Get8();
  }
  return token.substr(0, token.find('\0'));
}

int32_t HdrNumber(const char* text, const char** end) {
  char* stop = nullptr;
  const long value = std::strtol(text, &stop, 10);
  *end = stop;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(value)));
}

// Channels of a TGA pixel, 0 for a depth stb_image does not read; 15- and 16-bit
// colour is read as 2-byte RGB.
uint64_t TgaChannels(uint32_t bits, bool grey, bool& rgb16) {
  rgb16 = false;
  switch (bits) {
    case 8:
      return 1;
    case 16:
      if (grey) return 2;
      rgb16 = true;
      return 3;
    case 15:
      rgb16 = true;
      return 3;
    case 24:
    case 32:
      return bits / 8;
    default:
      return 0;
  }
}

// A GIF screen and a PIC image are allocated and set whole, whatever the file's
// data holds: the pixels they declare stay within this many per byte of the
// file. LZW of 12-bit codes from tables of 4096 entries gives at most about 2730
// pixels per byte of data; a PIC run of one value can give 16384.
constexpr uint64_t kMaxPixelsPerFileByte = 4096;

}  // namespace

bool IsBmp(Cursor c) {
  if (!Expect(c, "BM", 2)) return false;
  c.Discard(12);
  const uint32_t header = c.Get32Le();
  return header == 12 || header == 40 || header == 56 || header == 108 || header == 124;
}

bool IsGif(Cursor c) {
  if (!Expect(c, "GIF8", 4)) return false;
  const uint32_t version = c.Get8();
  return (version == '9' || version == '7') && c.Get8() == 'a';
}

bool IsPsd(Cursor c) { return c.Get32Be() == 0x38425053; }

bool IsPic(Cursor c) {
  if (!Expect(c, "\x53\x80\xF6\x34", 4)) return false;
  c.Discard(84);
  return Expect(c, "PICT", 4);
}

bool IsPnm(Cursor c) {
  if (c.Get8() != 'P') return false;
  const uint32_t type = c.Get8();
  return type == '5' || type == '6';
}

bool IsHdr(Cursor c) {
  Cursor again = c;
  return Expect(c, "#?RADIANCE\n", 11) || Expect(again, "#?RGBE\n", 7);
}

bool IsTga(Cursor c) {
  c.Get8();
  const uint32_t colourMap = c.Get8();
  if (colourMap > 1) return false;
  const uint32_t type = c.Get8();
  if (colourMap == 1) {
    if (type != 1 && type != 9) return false;
    c.Skip(4);
    if (!IsTgaDepth(c.Get8())) return false;
    c.Skip(4);
  } else {
    if (type != 2 && type != 3 && type != 10 && type != 11) return false;
    c.Skip(9);
  }
  if (c.Get16Le() < 1 || c.Get16Le() < 1) return false;
  const uint32_t bits = c.Get8();
  if (colourMap == 1 && bits != 8 && bits != 16) return false;
  return IsTgaDepth(bits);
}

bool CheckBmp(Cursor c) {
  c.Discard(10);  // signature, file size, reserved words
  const int32_t offset = AsInt(c.Get32Le());
  const int32_t header = AsInt(c.Get32Le());
  int64_t extraRead = 14;
  if (offset < 0) return false;
  uint64_t width = 0;
  uint32_t rawHeight = 0;
  if (header == 12) {
    width = c.Get16Le();
    rawHeight = c.Get16Le();
  } else {
    width = c.Get32Le();
    rawHeight = c.Get32Le();
  }
  if (c.Get16Le() != 1) return false;
  const uint32_t bpp = c.Get16Le();
  if (header != 12) {
    const int32_t compression = AsInt(c.Get32Le());
    if (compression == 1 || compression == 2 || compression >= 4) return false;
    if (compression == 3 && bpp != 16 && bpp != 32) return false;
    c.Discard(20);
    if (header == 40 || header == 56) {
      if (header == 56) c.Discard(16);
      if (bpp == 16 || bpp == 32) {
        if (compression == 3) {
          const uint32_t r = c.Get32Le(), g = c.Get32Le(), b = c.Get32Le();
          extraRead += 12;
          if (r == g && g == b) return false;
        } else if (compression != 0) {
          return false;
        }
      }
    } else {
      c.Discard(16 + 4 + 48 + (header == 124 ? 16 : 0));
    }
  }
  const int32_t signedHeight = AsInt(rawHeight);
  const uint64_t height = signedHeight < 0 ? static_cast<uint64_t>(-int64_t{signedHeight})
                                           : static_cast<uint64_t>(signedHeight);
  if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) return false;

  const int64_t gap = int64_t{offset} - extraRead - header;
  int64_t paletteSize = 0;
  if (header == 12) {
    if (bpp < 24) paletteSize = (int64_t{offset} - extraRead - 24) / 3;
  } else if (bpp < 16) {
    paletteSize = gap >= 0 ? gap / 4 : -((-gap + 3) / 4);
  }
  if (paletteSize == 0 && static_cast<uint64_t>(offset) != c.Pos()) return false;

  uint64_t rowBytes = 0;
  uint64_t stride = 0;
  if (bpp < 16) {
    if (paletteSize <= 0 || paletteSize > 256) return false;
    const int64_t entry = header == 12 ? 3 : 4;
    c.Discard(static_cast<uint64_t>(paletteSize * entry));
    c.Skip(gap - paletteSize * entry);
    if (bpp == 1) {
      rowBytes = (width + 7) / 8;
    } else if (bpp == 4) {
      rowBytes = (width + 1) / 2;
    } else if (bpp == 8) {
      rowBytes = width;
    } else {
      return false;
    }
    stride = (rowBytes + 3) / 4 * 4;
  } else {
    c.Skip(gap);
    rowBytes = width * (bpp == 24 ? 3 : bpp == 16 ? 2 : 4);
    stride = bpp == 24 || bpp == 16 ? (rowBytes + 3) / 4 * 4 : rowBytes;
  }
  // The last row may lack its padding.
  if (!c.Has((height - 1) * stride + rowBytes)) return false;
  if (bpp >= 16 || paletteSize >= (int64_t{1} << bpp)) return true;
  // stb_image takes a colour past the palette from uninitialised memory.
  const uint8_t* pixels = c.Here();
  for (uint64_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + y * stride;
    for (uint64_t x = 0; x < width; ++x) {
      const uint32_t index = bpp == 8   ? row[x]
                             : bpp == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                        : (row[x / 8] >> (7 - x % 8)) & 1;
      if (index >= paletteSize) return false;
    }
  }
  return true;
}

bool CheckGif(Cursor c) {
  const uint64_t fileBytes = c.Left();
  c.Discard(6);
  const uint32_t width = c.Get16Le();
  const uint32_t height = c.Get16Le();
  const uint32_t flags = c.Get8();
  c.Discard(2);
  if (width == 0 || height == 0) return false;
  // stb_image allocates and clears the whole screen, whatever its frames hold.
  if (uint64_t{width} * height > kMaxPixelsPerFileByte * fileBytes) return false;
  if (flags & 0x80) c.Discard(3 * (2u << (flags & 7)));
  // stb_image sizes its buffers by the screen before it reads a frame: a file
  // without an image descriptor is refused first.
  for (;;) {
    const uint32_t tag = c.Get8();
    if (tag == 0x2C) return true;
    if (tag != 0x21) return false;
    if (c.Get8() == 0xF9) {
      const uint32_t length = c.Get8();
      if (length != 4) {
        c.Skip(length);
        continue;
      }
      c.Discard(4);
    }
    for (uint32_t length = c.Get8(); length != 0; length = c.Get8()) c.Skip(length);
  }
}

bool CheckPsd(Cursor c) {
  c.Discard(4);
  if (c.Get16Be() != 1) return false;
  c.Skip(6);
  const uint64_t channels = c.Get16Be();
  const int32_t height = AsInt(c.Get32Be());
  const int32_t width = AsInt(c.Get32Be());
  if (channels < 1 || channels > 16) return false;
  if (height < 1 || width < 1 || uint64_t(height) > kMaxDimension ||
      uint64_t(width) > kMaxDimension) {
    return false;
  }
  const uint32_t depth = c.Get16Be();
  if ((depth != 8 && depth != 16) || c.Get16Be() != 3) return false;
  for (int section = 0; section < 3; ++section) c.Skip(AsInt(c.Get32Be()));
  const uint32_t compression = c.Get16Be();
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  if (compression > 1 || 4 * pixels > kIntMax) return false;
  const uint64_t read = std::min<uint64_t>(channels, 4);
  if (compression == 0) return c.Has(read * pixels * (depth / 8));

  c.Skip(int64_t{height} * int64_t(channels) * 2);
  for (uint64_t channel = 0; channel < read; ++channel) {
    uint64_t done = 0;
    while (done < pixels) {
      if (c.AtEnd()) return false;
      uint64_t length = c.Get8();
      if (length == 128) continue;
      if (length < 128) {
        length += 1;
        if (length > pixels - done || !c.Take(length)) return false;
      } else {
        length = 257 - length;
        if (length > pixels - done || !c.Take(1)) return false;
      }
      done += length;
    }
  }
  return true;
}

bool CheckPic(Cursor c) {
  const uint64_t fileBytes = c.Left();
  c.Discard(92);
  const uint64_t width = c.Get16Be();
  const uint64_t height = c.Get16Be();
  if (c.AtEnd()) return false;
  if (width == 0 || height == 0 || width * height * 4 > kIntMax) return false;
  // stb_image allocates and sets the whole image before it reads a packet.
  if (width * height > kMaxPixelsPerFileByte * fileBytes) return false;
  c.Discard(8);
  struct Packet {
    uint32_t type;
    uint64_t bytes;  // per value
  };
  Packet packets[10];
  int count = 0;
  uint32_t chained = 0;
  do {
    if (count == 10) return false;
    chained = c.Get8();
    const uint32_t size = c.Get8();
    const uint32_t type = c.Get8();
    const uint32_t channel = c.Get8();
    // A packet of no channel would give every pixel without data.
    if (c.AtEnd() || size != 8 || type > 2 || (channel & 0xF0) == 0) return false;
    uint64_t bytes = 0;
    for (uint32_t mask = 0x80; mask >= 0x10; mask >>= 1) bytes += (channel & mask) ? 1 : 0;
    packets[count++] = {type, bytes};
  } while (chained);

  // Any failure of stb_image's reader here ends in a crash, not a refusal.
  for (uint64_t y = 0; y < height; ++y) {
    for (int p = 0; p < count; ++p) {
      const Packet& packet = packets[p];
      if (packet.type == 0) {
        if (!c.Take(width * packet.bytes)) return false;
        continue;
      }
      uint64_t left = width;
      while (left > 0) {
        uint64_t run = c.Get8();
        if (c.AtEnd()) return false;
        if (packet.type == 1) {
          run = std::min(run, left);
          if (!c.Take(packet.bytes)) return false;
        } else if (run >= 128) {
          run = run == 128 ? c.Get16Be() : run - 127;
          if (run > left || !c.Take(packet.bytes)) return false;
        } else {
          run += 1;
          if (run > left || !c.Take(run * packet.bytes)) return false;
        }
        left -= run;
      }
    }
  }
  return true;
}

bool PnmHeaderIsSafe(Cursor c) {
  PnmHeader header{};
  return ReadPnmHeader(c, header);
}

bool CheckPnm(Cursor c) {
  PnmHeader header{};
  if (!ReadPnmHeader(c, header)) return false;
  const uint64_t width = header.width, height = header.height;
  if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) return false;
  const uint64_t sampleBytes = header.maxValue > 255 ? 2 : 1;
  return c.Has(header.channels * width * height * sampleBytes);
}

bool CheckHdr(Cursor c) {
  HdrToken(c);
  bool rgbe = false;
  for (std::string token = HdrToken(c); !token.empty(); token = HdrToken(c)) {
    if (token == "FORMAT=32-bit_rle_rgbe") rgbe = true;
  }
  if (!rgbe) return false;
  const std::string size = HdrToken(c);
  if (size.compare(0, 3, "-Y ") != 0) return false;
  const char* at = nullptr;
  const int32_t height = HdrNumber(size.c_str() + 3, &at);
  while (*at == ' ') ++at;
  if (std::strncmp(at, "+X ", 3) != 0) return false;
  const int32_t width = HdrNumber(at + 3, &at);
  if (width < 1 || height < 1 || uint64_t(width) > kMaxDimension ||
      uint64_t(height) > kMaxDimension) {
    return false;
  }
  const uint64_t w = static_cast<uint64_t>(width);
  const uint64_t h = static_cast<uint64_t>(height);
  if (w < 8 || w >= 32768) return c.Has(w * h * 4);

  // stb_image loops for ever on a run-length scanline that ends early or holds a
  // run of length 0, so every scanline is walked here first.
  for (uint64_t row = 0; row < h; ++row) {
    const uint64_t rowLeft = c.Left();
    const uint32_t c1 = c.Get8();
    const uint32_t c2 = c.Get8();
    const uint32_t high = c.Get8();
    if (c1 != 2 || c2 != 2 || (high & 0x80)) {
      // Not run-length coded: stb_image reads the whole image flat from here.
      return rowLeft >= w * h * 4;
    }
    if (((high << 8) | c.Get8()) != w) return false;
    for (int component = 0; component < 4; ++component) {
      uint64_t x = 0;
      while (x < w) {
        if (c.AtEnd()) return false;
        uint64_t count = c.Get8();
        if (count > 128) {
          count -= 128;
          if (count > w - x || !c.Take(1)) return false;
        } else if (count == 0 || count > w - x || !c.Take(count)) {
          return false;
        }
        x += count;
      }
    }
  }
  return true;
}

bool CheckTga(Cursor c) {
  const uint32_t idLength = c.Get8();
  const bool indexed = c.Get8() != 0;
  uint32_t type = c.Get8();
  const uint32_t paletteStart = c.Get16Le();
  const uint64_t paletteLength = c.Get16Le();
  const uint32_t paletteBits = c.Get8();
  c.Discard(4);
  const uint64_t width = c.Get16Le();
  const uint64_t height = c.Get16Le();
  const uint32_t bits = c.Get8();
  c.Get8();
  const bool rle = type >= 8;
  if (rle) type -= 8;
  bool rgb16 = false;
  const uint64_t channels =
      indexed ? TgaChannels(paletteBits, false, rgb16) : TgaChannels(bits, type == 3, rgb16);
  if (channels == 0 || width * height * channels > kIntMax) return false;
  c.Skip(idLength);
  if (!indexed && !rle && !rgb16) return c.Has(width * height * channels);
  if (indexed) {
    if (paletteLength == 0) return false;
    c.Skip(paletteStart);
    if (!c.Take(paletteLength * (rgb16 ? 2 : channels))) return false;
  }
  const uint64_t pixelBytes = indexed ? (bits == 8 ? 1 : 2) : rgb16 ? 2 : channels;
  uint64_t left = width * height;
  if (!rle) return c.Has(left * pixelBytes);
  while (left > 0) {
    if (c.AtEnd()) return false;
    const uint32_t command = c.Get8();
    const uint64_t count = std::min<uint64_t>(1 + (command & 127), left);
    if (!c.Take((command & 0x80) ? pixelBytes : count * pixelBytes)) return false;
    left -= count;
  }
  return true;
}

}  // namespace imagefile

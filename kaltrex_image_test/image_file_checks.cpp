// Image file checks: each format's header and data read the way stb_image 2.27 reads them.
#include "image_file_checks.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t kMaxDimension = uint64_t{1} << 24;  // stb_image's own limit
constexpr uint64_t kIntMax = INT_MAX;

// The bytes as stb_image reads them from memory: a read past the end gives 0 and
// stays there, a skip may go past the end, and a negative skip goes to the end.
class Cursor {
 public:
  Cursor(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return pos_ >= size_; }
  const uint8_t* Here() const { return data_ + pos_; }
  uint64_t Pos() const { return pos_; }
  uint64_t Left() const { return pos_ < size_ ? size_ - pos_ : 0; }
  bool Has(uint64_t n) const { return n <= Left(); }

  uint32_t Get8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t Get16Be() {
    const uint32_t high = Get8();
    return (high << 8) | Get8();
  }
  uint32_t Get16Le() {
    const uint32_t low = Get8();
    return low | (Get8() << 8);
  }
  uint32_t Get32Be() {
    const uint32_t high = Get16Be();
    return (high << 16) | Get16Be();
  }
  uint32_t Get32Le() {
    const uint32_t low = Get16Le();
    return low | (Get16Le() << 16);
  }

  // n reads of a byte.
  void Discard(uint64_t n) { pos_ = std::max<uint64_t>(pos_, std::min<uint64_t>(pos_ + n, size_)); }
  // stb_image's skip of an int count.
  void Skip(int64_t n) {
    if (n < 0) {
      pos_ = size_;
    } else {
      pos_ += static_cast<uint64_t>(n);
    }
  }
  // Steps over n bytes when the file holds them.
  bool Take(uint64_t n) {
    if (!Has(n)) return false;
    pos_ += n;
    return true;
  }
  // Steps to the next byte of the value, or to the end.
  void SeekByte(uint8_t value) {
    if (AtEnd()) return;
    const void* at = std::memchr(data_ + pos_, value, size_ - pos_);
    pos_ = at ? static_cast<uint64_t>(static_cast<const uint8_t*>(at) - data_) : size_;
  }

 private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t pos_ = 0;
};

int32_t AsInt(uint32_t value) { return static_cast<int32_t>(value); }

bool Expect(Cursor& c, const char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (c.Get8() != static_cast<uint8_t>(bytes[i])) return false;
  }
  return true;
}

// Format tests, each on a fresh cursor, as stb_image's.

bool IsPng(Cursor c) { return Expect(c, "\x89PNG\r\n\x1a\n", 8); }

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

// A JPEG marker: 0xFF, fill bytes of 0xFF, then the marker's code.
constexpr uint32_t kNoMarker = 0xFF;

uint32_t GetMarker(Cursor& c) {
  uint32_t x = c.Get8();
  if (x != 0xFF) return kNoMarker;
  while (x == 0xFF) x = c.Get8();
  return x;
}

bool IsJpeg(Cursor c) { return GetMarker(c) == 0xD8; }

bool IsPnm(Cursor c) {
  if (c.Get8() != 'P') return false;
  const uint32_t type = c.Get8();
  return type == '5' || type == '6';
}

bool IsHdr(Cursor c) {
  Cursor again = c;
  return Expect(c, "#?RADIANCE\n", 11) || Expect(again, "#?RGBE\n", 7);
}

bool IsTgaDepth(uint32_t bits) {
  return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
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

// JPEG: every marker segment, in the frame and between its scans.

struct JpegComponent {
  uint32_t id, h, v, quantisation;
  bool coded;  // its DC coefficients, in a scan
  uint64_t blocks;  // of its own plane, the MCUs of a scan of it alone
};

// The tables defined so far, one bit per table id: stb_image decodes a scan with
// a table that no segment has defined from uninitialised memory. The restart
// interval is the last one set, 0 for none.
struct JpegTables {
  uint32_t quantisation = 0;
  uint32_t dc = 0;
  uint32_t ac = 0;
  uint32_t restartInterval = 0;
};

// stb_image decodes the whole image again for every scan: more scans than JPEG
// decoders allow a progressive file take it minutes.
constexpr uint32_t kMaxProgressiveScans = 500;

// A segment other than a frame, a scan or a line count, where stb_image reads one.
bool ReadJpegSegment(Cursor& c, uint32_t marker, JpegTables& tables) {
  if (marker == 0xDD) {  // restart interval
    if (c.Get16Be() != 4) return false;
    tables.restartInterval = c.Get16Be();
    return true;
  }
  if (marker == 0xDB) {  // quantisation tables
    int64_t length = static_cast<int64_t>(c.Get16Be()) - 2;
    while (length > 0) {
      const uint32_t q = c.Get8();
      const uint32_t precision = q >> 4;
      if (precision > 1 || (q & 15) > 3) return false;
      tables.quantisation |= 1u << (q & 15);
      c.Discard(precision ? 128 : 64);
      length -= precision ? 129 : 65;
    }
    return length == 0;
  }
  if (marker == 0xC4) {  // Huffman tables
    int64_t length = static_cast<int64_t>(c.Get16Be()) - 2;
    while (length > 0) {
      const uint32_t q = c.Get8();
      if ((q >> 4) > 1 || (q & 15) > 3) return false;
      ((q >> 4) ? tables.ac : tables.dc) |= 1u << (q & 15);
      uint32_t codes = 0;
      for (int i = 0; i < 16; ++i) codes += c.Get8();
      // stb_image 2.27 writes a larger table past the end of its own.
      if (codes > 256) return false;
      c.Discard(codes);
      length -= 17 + static_cast<int64_t>(codes);
    }
    return length == 0;
  }
  if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) {  // application data, comment
    const uint32_t length = c.Get16Be();
    if (length < 2) return false;
    c.Skip(length - 2);
    return true;
  }
  return false;
}

// The segments up to the frame header, which stb_image reads for the header alone.
bool CheckJpegHeader(Cursor& c, uint32_t& m, JpegTables& tables) {
  GetMarker(c);  // start of image
  m = GetMarker(c);
  while (m != 0xC0 && m != 0xC1 && m != 0xC2) {
    if (!ReadJpegSegment(c, m, tables)) return false;
    m = GetMarker(c);
    while (m == kNoMarker) {
      if (c.AtEnd()) return false;
      m = GetMarker(c);
    }
  }
  return true;
}

bool CheckJpeg(Cursor c) {
  uint32_t m = 0;
  JpegTables tables;
  if (!CheckJpegHeader(c, m, tables)) return false;
  const bool progressive = m == 0xC2;

  const uint32_t frameLength = c.Get16Be();
  if (frameLength < 11 || c.Get8() != 8) return false;
  const uint64_t height = c.Get16Be();
  const uint64_t width = c.Get16Be();
  const uint32_t count = c.Get8();
  if (height == 0 || width == 0 || (count != 1 && count != 3 && count != 4)) return false;
  if (frameLength != 8 + 3 * count) return false;
  JpegComponent components[4];
  uint32_t hMax = 1, vMax = 1;
  for (uint32_t i = 0; i < count; ++i) {
    components[i].id = c.Get8();
    const uint32_t q = c.Get8();
    components[i].h = q >> 4;
    components[i].v = q & 15;
    components[i].quantisation = c.Get8();
    components[i].coded = false;
    if (components[i].h < 1 || components[i].h > 4 || components[i].v < 1 || components[i].v > 4 ||
        components[i].quantisation > 3) {
      return false;
    }
    hMax = std::max(hMax, components[i].h);
    vMax = std::max(vMax, components[i].v);
  }
  // Every block of a component has its DC coefficient coded in at least one bit:
  // scan data shorter than that is no image, only a declared size.
  uint64_t blocks = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (hMax % components[i].h != 0 || vMax % components[i].v != 0) return false;
    const uint64_t w = (width * components[i].h + hMax - 1) / hMax;
    const uint64_t h = (height * components[i].v + vMax - 1) / vMax;
    components[i].blocks = ((w + 7) / 8) * ((h + 7) / 8);
    blocks = std::max(blocks, components[i].blocks);
  }
  const uint64_t interleavedMcus =
      ((width + 8 * hMax - 1) / (8 * hMax)) * ((height + 8 * vMax - 1) / (8 * vMax));

  uint64_t scanBytes = 0;
  uint32_t scans = 0;
  m = GetMarker(c);
  while (m != 0xD9) {
    if (m == 0xDA) {
      if (progressive && ++scans > kMaxProgressiveScans) return false;
      const uint32_t scanLength = c.Get16Be();
      const uint32_t scanCount = c.Get8();
      if (scanCount < 1 || scanCount > 4 || scanCount > count) return false;
      if (scanLength != 6 + 2 * scanCount) return false;
      JpegComponent* scanned[4] = {};
      uint32_t huffman[4] = {};
      for (uint32_t i = 0; i < scanCount; ++i) {
        const uint32_t id = c.Get8();
        huffman[i] = c.Get8();
        JpegComponent* found = std::find_if(components, components + count,
                                            [id](const JpegComponent& k) { return k.id == id; });
        if (found == components + count || (huffman[i] >> 4) > 3 || (huffman[i] & 15) > 3) {
          return false;
        }
        scanned[i] = found;
      }
      const uint32_t start = c.Get8();
      const uint32_t end = c.Get8();
      const uint32_t approximation = c.Get8();
      if (progressive) {
        if (start > 63 || end > 63 || start > end || (approximation >> 4) > 13 ||
            (approximation & 15) > 13) {
          return false;
        }
      } else if (start != 0 || approximation != 0) {
        return false;
      }
      // A progressive scan codes the first DC bits, refines them without a table,
      // or codes AC coefficients.
      const bool dcFirst = !progressive || (start == 0 && (approximation >> 4) == 0);
      const bool ac = !progressive || start > 0;
      for (uint32_t i = 0; i < scanCount; ++i) {
        if (!(tables.quantisation & (1u << scanned[i]->quantisation))) return false;
        if (dcFirst && !(tables.dc & (1u << (huffman[i] >> 4)))) return false;
        if (ac && !(tables.ac & (1u << (huffman[i] & 15)))) return false;
        // A sequential file codes each component in one scan; a progressive one
        // refines the first DC bits of a component, not coefficients before them.
        if (!progressive && scanned[i]->coded) return false;
        if (progressive && !dcFirst && !scanned[i]->coded) return false;
        if (dcFirst) scanned[i]->coded = true;
      }
      // stb_image ends a scan at the first restart marker missing and leaves the
      // rest of the image unset: one is due after every interval but the last.
      const uint64_t mcus = scanCount == 1 ? scanned[0]->blocks : interleavedMcus;
      const uint64_t restartsDue =
          tables.restartInterval == 0 ? 0 : (mcus - 1) / tables.restartInterval;
      uint64_t restarts = 0;
      // Entropy-coded data up to the next marker; restart markers belong to it.
      m = 0;
      while (m == 0) {
        const uint64_t from = c.Pos();
        c.SeekByte(0xFF);
        scanBytes += c.Pos() - from;
        if (c.AtEnd()) return false;
        c.Get8();
        uint32_t next = c.Get8();
        while (next == 0xFF) next = c.Get8();
        if (next == 0) {
          ++scanBytes;
        } else if (next >= 0xD0 && next <= 0xD7) {
          ++restarts;
        } else {
          m = next;
        }
      }
      if (restarts < restartsDue) return false;
      continue;
    }
    if (m == 0xDC) {  // line count
      if (c.Get16Be() != 4 || c.Get16Be() != height) return false;
    } else if (!ReadJpegSegment(c, m, tables)) {
      return false;
    }
    m = GetMarker(c);
  }
  // A component that no scan codes is decoded from uninitialised memory.
  const bool allCoded =
      std::all_of(components, components + count, [](const JpegComponent& k) { return k.coded; });
  return allCoded && scanBytes * 8 >= blocks;
}

// Raw and run-length formats: the data that the header declares must be there.

struct PngHeader {
  uint64_t width = 0, height = 0;
  uint32_t depth = 0, colour = 0, interlace = 0;
};

struct ZlibFree {
  void operator()(char* bytes) const { stbi_image_free(bytes); }
};

uint32_t PngFilterByte(uint32_t filter, uint32_t raw, uint32_t left, uint32_t up, uint32_t upLeft) {
  switch (filter) {
    case 1:
      return raw + left;
    case 2:
      return raw + up;
    case 3:
      return raw + ((left + up) >> 1);
    case 4: {
      const int p = int(left) + int(up) - int(upLeft);
      const int pa = std::abs(p - int(left)), pb = std::abs(p - int(up)),
                pc = std::abs(p - int(upLeft));
      return raw + (pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft);
    }
    default:
      return raw;
  }
}

// Whether every palette index lies within the entries that PLTE chunks set: stb_image
// expands the indices through a 256-entry palette on its stack. The image data
// is inflated by stb_image's own zlib decoder and its rows unfiltered, pass by
// pass when interlaced, as stb_image does; data that it refuses itself passes.
bool PngIndicesWithinPalette(const PngHeader& header, const std::vector<char>& data,
                             bool zlibHeader, uint64_t entries) {
  const uint32_t depth = header.depth;
  // Depths and sizes that stb_image refuses itself (its own bound of 2^30 bytes at
  // 4 channels), and palettes that every index of the depth lies within.
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return true;
  if (header.width == 0 || header.height == 0 ||
      (uint64_t{1} << 30) / header.width / 4 < header.height) {
    return true;
  }
  if (entries >= (uint64_t{1} << depth)) return true;
  const uint64_t rowBytes = (header.width * depth + 7) / 8;
  int length = 0;
  const std::unique_ptr<char, ZlibFree> inflated(stbi_zlib_decode_malloc_guesssize_headerflag(
      data.data(), static_cast<int>(data.size()),
      static_cast<int>(rowBytes * header.height + header.height), &length, zlibHeader ? 1 : 0));
  if (!inflated) return true;
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(inflated.get());
  uint64_t left = static_cast<uint64_t>(length);

  struct Pass {
    uint64_t x, y, dx, dy;
  };
  static constexpr Pass kWhole[] = {{0, 0, 1, 1}};
  static constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  const Pass* passes = header.interlace ? kAdam7 : kWhole;
  const int passCount = header.interlace ? 7 : 1;
  std::vector<uint8_t> prior, row;
  for (int p = 0; p < passCount; ++p) {
    const Pass& pass = passes[p];
    const uint64_t width = (header.width + pass.dx - 1 - pass.x) / pass.dx;
    const uint64_t height = (header.height + pass.dy - 1 - pass.y) / pass.dy;
    if (width == 0 || height == 0) continue;
    const uint64_t bytes = (width * depth + 7) / 8;
    if (left < (bytes + 1) * height) return true;
    left -= (bytes + 1) * height;
    prior.assign(bytes, 0);
    row.resize(bytes);
    for (uint64_t y = 0; y < height; ++y) {
      const uint32_t filter = *raw++;
      if (filter > 4) return true;
      for (uint64_t k = 0; k < bytes; ++k) {
        row[k] = static_cast<uint8_t>(
            PngFilterByte(filter, raw[k], k ? row[k - 1] : 0, prior[k], k ? prior[k - 1] : 0));
      }
      raw += bytes;
      for (uint64_t x = 0; x < width; ++x) {
        const uint64_t bit = x * depth;
        const uint32_t index = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
        if (index >= entries) return false;
      }
      std::swap(prior, row);
    }
  }
  return true;
}

// stb_image refuses short or corrupt image data itself, but sizes its buffer by a
// chunk's declared length before it reads the chunk.
bool CheckPng(Cursor c) {
  c.Discard(8);
  PngHeader header;
  bool zlibHeader = true;  // none after a CgBI chunk
  uint64_t entries = 0;    // palette entries ever set
  std::vector<char> data;  // a palette image's IDAT chunks, joined
  while (c.Has(8)) {
    const uint32_t length = c.Get32Be();
    const uint32_t type = c.Get32Be();
    const uint8_t* body = c.Here();
    if (!c.Take(length)) return false;
    if (type == 0x49454E44) {  // IEND
      return header.colour != 3 || PngIndicesWithinPalette(header, data, zlibHeader, entries);
    }
    if (type == 0x43674249) {  // CgBI
      zlibHeader = false;
    } else if (type == 0x49484452 && length == 13) {  // IHDR
      Cursor h(body, length);
      header.width = h.Get32Be();
      header.height = h.Get32Be();
      header.depth = h.Get8();
      header.colour = h.Get8();
      h.Discard(2);
      header.interlace = h.Get8();
    } else if (type == 0x504C5445 && length <= 768) {  // PLTE
      entries = std::max<uint64_t>(entries, length / 3);
    } else if (type == 0x49444154 && header.colour == 3) {  // IDAT
      data.insert(data.end(), body, body + length);
    }
    c.Discard(4);  // CRC
  }
  return true;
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
  c.Discard(6);
  const uint32_t width = c.Get16Le();
  const uint32_t height = c.Get16Le();
  const uint32_t flags = c.Get8();
  c.Discard(2);
  if (width == 0 || height == 0) return false;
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
  c.Discard(92);
  const uint64_t width = c.Get16Be();
  const uint64_t height = c.Get16Be();
  if (c.AtEnd()) return false;
  if (width == 0 || height == 0 || width * height * 4 > kIntMax) return false;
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

bool CheckPnm(Cursor c) {
  PnmHeader header{};
  if (!ReadPnmHeader(c, header)) return false;
  const uint64_t width = header.width, height = header.height;
  if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) return false;
  const uint64_t sampleBytes = header.maxValue > 255 ? 2 : 1;
  return c.Has(header.channels * width * height * sampleBytes);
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

}  // namespace

ImageFileFormat DetectImageFileFormat(const uint8_t* data, std::size_t size) {
  const Cursor c(data, size);
  if (IsPng(c)) return ImageFileFormat::kPng;
  if (IsBmp(c)) return ImageFileFormat::kBmp;
  if (IsGif(c)) return ImageFileFormat::kGif;
  if (IsPsd(c)) return ImageFileFormat::kPsd;
  if (IsPic(c)) return ImageFileFormat::kPic;
  if (IsJpeg(c)) return ImageFileFormat::kJpeg;
  if (IsPnm(c)) return ImageFileFormat::kPnm;
  if (IsHdr(c)) return ImageFileFormat::kHdr;
  if (IsTga(c)) return ImageFileFormat::kTga;
  return ImageFileFormat::kUnknown;
}

bool ImageFileHeaderIsSafe(const uint8_t* data, std::size_t size) {
  if (size > kIntMax) return false;
  Cursor c(data, size);
  switch (DetectImageFileFormat(data, size)) {
    case ImageFileFormat::kJpeg: {
      uint32_t frame = 0;
      JpegTables tables;
      return CheckJpegHeader(c, frame, tables);
    }
    case ImageFileFormat::kPnm: {
      PnmHeader header{};
      return ReadPnmHeader(c, header);
    }
    default:
      return true;
  }
}

bool ImageFileBytesAreSafe(const uint8_t* data, std::size_t size) {
  if (size > kIntMax) return false;
  const Cursor c(data, size);
  switch (DetectImageFileFormat(data, size)) {
    case ImageFileFormat::kPng:
      return CheckPng(c);
    case ImageFileFormat::kBmp:
      return CheckBmp(c);
    case ImageFileFormat::kGif:
      return CheckGif(c);
    case ImageFileFormat::kPsd:
      return CheckPsd(c);
    case ImageFileFormat::kPic:
      return CheckPic(c);
    case ImageFileFormat::kJpeg:
      return CheckJpeg(c);
    case ImageFileFormat::kPnm:
      return CheckPnm(c);
    case ImageFileFormat::kHdr:
      return CheckHdr(c);
    case ImageFileFormat::kTga:
      return CheckTga(c);
    case ImageFileFormat::kUnknown:
      break;
  }
  return false;
}

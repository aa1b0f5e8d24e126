// Image file checks: each format's header and data read the way stb_image 2.27 reads them.
#include "image_file_checks.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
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
  // Per coefficient, in zigzag order, the Al of the last progressive scan of it;
  // -1 before its first.
  int8_t approximation[64];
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

// Whether a progressive scan codes the component's coefficients in successive-
// approximation order: a coefficient's first scan has Ah = 0, each later one Ah =
// the previous scan's Al and Al = Ah - 1. stb_image walks every coefficient of the
// band in every block for a refinement scan, so refinements without this order
// cost it the image's size again for each scan. A DC scan codes the DC
// coefficient alone.
bool InSuccessiveApproximationOrder(JpegComponent& component, uint32_t start, uint32_t end,
                                    uint32_t approximation) {
  const int high = static_cast<int>(approximation >> 4);
  const int low = static_cast<int>(approximation & 15);
  for (uint32_t k = start; k <= (start == 0 ? 0 : end); ++k) {
    int8_t& last = component.approximation[k];
    if (last < 0 ? high != 0 : high != last || low != high - 1) return false;
    last = static_cast<int8_t>(low);
  }
  return true;
}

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
    std::fill(std::begin(components[i].approximation), std::end(components[i].approximation), -1);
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
        if (progressive &&
            !InSuccessiveApproximationOrder(*scanned[i], start, end, approximation)) {
          return false;
        }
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

// PNG: the chunks, and the image data inflated by zlib.

struct PngHeader {
  uint64_t width = 0, height = 0;
  uint32_t depth = 0, colour = 0, interlace = 0;
};

// Unfilters a row of bytes in place, one byte per pixel for the filters as for
// palette indices; a pass's first row has a prior row of zeros.
void UnfilterRow(uint32_t filter, uint8_t* row, const uint8_t* prior, std::size_t bytes) {
  switch (filter) {
    case 1:
      for (std::size_t k = 1; k < bytes; ++k) row[k] = static_cast<uint8_t>(row[k] + row[k - 1]);
      break;
    case 2:
      for (std::size_t k = 0; k < bytes; ++k) row[k] = static_cast<uint8_t>(row[k] + prior[k]);
      break;
    case 3: {
      uint32_t left = 0;
      for (std::size_t k = 0; k < bytes; ++k) {
        left = (row[k] + ((left + prior[k]) >> 1)) & 0xFF;
        row[k] = static_cast<uint8_t>(left);
      }
      break;
    }
    case 4: {
      int left = 0, upLeft = 0;
      for (std::size_t k = 0; k < bytes; ++k) {
        const int up = prior[k];
        const int pa = std::abs(up - upLeft), pb = std::abs(left - upLeft),
                  pc = std::abs(left + up - 2 * upLeft);
        const int predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
        left = (row[k] + predicted) & 0xFF;
        row[k] = static_cast<uint8_t>(left);
        upLeft = up;
      }
      break;
    }
    default:
      break;
  }
}

// Whether every palette index of the inflated image data lies within the entries
// that PLTE chunks set: stb_image expands the indices through a 256-entry palette
// of which only those are set. The rows are unfiltered as stb_image unfilters
// them, pass by pass when interlaced, two rows held at a time; data that stb_image
// refuses itself (a filter past 4, too few rows) ends the check without a verdict.
class PaletteIndexCheck {
 public:
  PaletteIndexCheck(const PngHeader& header, uint64_t entries)
      : width_(header.width), height_(header.height), depth_(header.depth), entries_(entries) {
    // Depths and sizes that stb_image refuses itself (its own bound of 2^30 bytes at
    // 4 channels), and palettes that every index of the depth lies within.
    const bool checked = header.colour == 3 &&
                         (depth_ == 1 || depth_ == 2 || depth_ == 4 || depth_ == 8) &&
                         width_ != 0 && height_ != 0 &&
                         (uint64_t{1} << 30) / width_ / 4 >= height_ &&
                         entries_ < (uint64_t{1} << depth_);
    if (!checked) return;
    passes_ = header.interlace ? kAdam7 : kWhole;
    passCount_ = header.interlace ? 7 : 1;
    // Bytes of sub-byte indices with one past the palette.
    const uint32_t mask = (1u << depth_) - 1;
    for (uint32_t byte = 0; byte < 256; ++byte) {
      for (uint32_t shift = 0; shift < 8; shift += depth_) {
        if (((byte >> shift) & mask) >= entries_) pastPalette_[byte] = true;
      }
    }
    const uint64_t widest = (width_ * depth_ + 7) / 8 + 1;  // with the filter byte
    row_.resize(widest);
    prior_.resize(widest);
    active_ = NextPass();
  }

  // Takes the next inflated bytes; false once an index lies past the palette.
  bool Take(const uint8_t* data, std::size_t size) {
    while (active_ && size > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(size, rowSize_ - filled_));
      std::memcpy(row_.data() + filled_, data, n);
      filled_ += n;
      data += n;
      size -= n;
      if (filled_ < rowSize_) break;
      filled_ = 0;
      const uint32_t filter = row_[0];
      if (filter > 4) {
        active_ = false;
        break;
      }
      UnfilterRow(filter, row_.data() + 1, prior_.data() + 1, rowSize_ - 1);
      if (!RowWithinPalette()) return false;
      std::swap(row_, prior_);
      if (++rowIndex_ == passHeight_) active_ = NextPass();
    }
    return true;
  }

 private:
  struct Pass {
    uint64_t x, y, dx, dy;
  };
  static constexpr Pass kWhole[] = {{0, 0, 1, 1}};
  static constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

  // Steps to the next pass that holds pixels; false when none is left.
  bool NextPass() {
    while (++pass_ < passCount_) {
      const Pass& p = passes_[pass_];
      passWidth_ = (width_ + p.dx - 1 - p.x) / p.dx;
      passHeight_ = (height_ + p.dy - 1 - p.y) / p.dy;
      if (passWidth_ == 0 || passHeight_ == 0) continue;
      rowSize_ = (passWidth_ * depth_ + 7) / 8 + 1;
      std::fill(prior_.begin(), prior_.begin() + static_cast<std::ptrdiff_t>(rowSize_), 0);
      rowIndex_ = 0;
      return true;
    }
    return false;
  }

  bool RowWithinPalette() const {
    const uint8_t* row = row_.data() + 1;
    if (depth_ == 8) {
      uint8_t highest = 0;
      for (uint64_t k = 0; k < passWidth_; ++k) highest = std::max(highest, row[k]);
      return highest < entries_;
    }
    const uint64_t perByte = 8 / depth_;
    const uint64_t whole = passWidth_ / perByte;
    bool past = false;
    for (uint64_t k = 0; k < whole; ++k) past |= pastPalette_[row[k]];
    // The last byte's bits past the row's pixels are padding.
    for (uint64_t x = whole * perByte; x < passWidth_; ++x) {
      const uint64_t bit = x * depth_;
      past |= ((row[bit / 8] >> (8 - depth_ - bit % 8)) & ((1u << depth_) - 1)) >= entries_;
    }
    return !past;
  }

  uint64_t width_, height_;
  uint32_t depth_;
  uint64_t entries_;
  bool active_ = false;
  const Pass* passes_ = kWhole;
  int passCount_ = 0;
  int pass_ = -1;
  uint64_t passWidth_ = 0, passHeight_ = 0, rowIndex_ = 0;
  uint64_t rowSize_ = 0, filled_ = 0;
  std::vector<uint8_t> row_, prior_;  // filter byte first
  bool pastPalette_[256] = {};
};

constexpr uint32_t kPngIhdr = 0x49484452, kPngPlte = 0x504C5445, kPngIdat = 0x49444154,
                   kPngIend = 0x49454E44, kPngCgbi = 0x43674249;

struct PngChunk {
  uint32_t length = 0, type = 0;
  const uint8_t* body = nullptr;
};

enum class PngChunkRead { kChunk, kFileEnd, kTooLong };

PngChunkRead NextPngChunk(Cursor& c, PngChunk& chunk) {
  if (!c.Has(8)) return PngChunkRead::kFileEnd;
  chunk.length = c.Get32Be();
  chunk.type = c.Get32Be();
  chunk.body = c.Here();
  if (!c.Take(chunk.length)) return PngChunkRead::kTooLong;
  c.Discard(4);  // CRC
  return PngChunkRead::kChunk;
}

// The IDAT chunks before IEND as one stream of bytes, as stb_image joins them.
class IdatStream {
 public:
  explicit IdatStream(Cursor chunks) : chunks_(chunks) {}

  bool NextByte(uint8_t& byte) {
    if (!Fill()) return false;
    byte = *at_++;
    --left_;
    return true;
  }
  // The rest of the current chunk, or the next one; 0 at the end.
  std::size_t Next(const uint8_t** data) {
    if (!Fill()) return 0;
    *data = at_;
    const std::size_t n = left_;
    at_ += n;
    left_ = 0;
    return n;
  }

 private:
  bool Fill() {
    PngChunk chunk;
    while (left_ == 0) {
      if (NextPngChunk(chunks_, chunk) != PngChunkRead::kChunk || chunk.type == kPngIend) {
        return false;
      }
      if (chunk.type == kPngIdat) {
        at_ = chunk.body;
        left_ = chunk.length;
      }
    }
    return true;
  }

  Cursor chunks_;
  const uint8_t* at_ = nullptr;
  std::size_t left_ = 0;
};

// zlib's inflater of raw deflate data, which writes into a window of 32 KiB and
// hands out each window full; ended with its owner.
class WindowInflater {
 public:
  static constexpr std::size_t kWindow = std::size_t{1} << MAX_WBITS;

  WindowInflater() : window_(kWindow) {
    ready_ = inflateBackInit(&stream_, MAX_WBITS, window_.data()) == Z_OK;
  }
  ~WindowInflater() {
    if (ready_) inflateBackEnd(&stream_);
  }
  WindowInflater(const WindowInflater&) = delete;
  WindowInflater& operator=(const WindowInflater&) = delete;

  // Whether the stream from the input ends with its final block; the output goes
  // to the sink, whose false stops it.
  template <typename Input, typename Sink>
  bool Inflate(Input& input, Sink& sink) {
    if (!ready_) return false;
    const in_func in = [](void* from, z_const unsigned char** data) -> unsigned {
      const uint8_t* bytes = nullptr;
      const std::size_t n = static_cast<Input*>(from)->Next(&bytes);
      *data = const_cast<z_const unsigned char*>(bytes);
      return static_cast<unsigned>(n);
    };
    const out_func out = [](void* to, unsigned char* data, unsigned n) -> int {
      return static_cast<Sink*>(to)->Take(data, n) ? 0 : 1;
    };
    stream_.next_in = Z_NULL;
    stream_.avail_in = 0;
    return inflateBack(&stream_, in, &input, out, &sink) == Z_STREAM_END;
  }

 private:
  z_stream stream_{};
  std::vector<uint8_t> window_;
  bool ready_ = false;
};

// The joined IDAT data as stb_image inflates it: the two-byte zlib header that it
// checks (none after a CgBI chunk), then deflate blocks up to the final one, which
// must end within the data (past it stb_image decodes zero bits). The Adler-32
// checksum, which stb_image does not check, and any bytes after the stream are
// not read. What zlib inflates goes to the palette index check.
bool PngDataIsSafe(Cursor chunks, bool zlibHeader, PaletteIndexCheck& indices) {
  IdatStream data(chunks);
  if (zlibHeader) {
    uint8_t cmf = 0, flg = 0;
    if (!data.NextByte(cmf) || !data.NextByte(flg)) return false;
    if ((cmf * 256 + flg) % 31 != 0 || (flg & 32) || (cmf & 15) != 8) return false;
  }
  WindowInflater inflater;
  return inflater.Inflate(data, indices);
}

// stb_image sizes its buffer by a chunk's declared length before it reads the
// chunk, and at IEND inflates the IDAT chunks before it, joined; a file without
// IEND it refuses itself.
bool CheckPng(Cursor c) {
  c.Discard(8);
  const Cursor chunks = c;
  PngHeader header;
  bool zlibHeader = true;
  uint64_t entries = 0;  // palette entries ever set
  PngChunk chunk;
  for (;;) {
    const PngChunkRead read = NextPngChunk(c, chunk);
    if (read == PngChunkRead::kTooLong) return false;
    if (read == PngChunkRead::kFileEnd) return true;
    if (chunk.type == kPngIend) break;
    if (chunk.type == kPngCgbi) {
      zlibHeader = false;
    } else if (chunk.type == kPngIhdr && chunk.length == 13) {
      Cursor h(chunk.body, chunk.length);
      header.width = h.Get32Be();
      header.height = h.Get32Be();
      header.depth = h.Get8();
      header.colour = h.Get8();
      h.Discard(2);
      header.interlace = h.Get8();
    } else if (chunk.type == kPngPlte && chunk.length <= 768) {
      entries = std::max<uint64_t>(entries, chunk.length / 3);
    }
  }
  PaletteIndexCheck indices(header, entries);
  return PngDataIsSafe(chunks, zlibHeader, indices);
}

// Raw and run-length formats: the data that the header declares must be there.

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

// Image file checks of PNG: the chunks, the image data inflated by zlib, the palette indices.
//
// Refused: a chunk longer than the file, image data that zlib refuses or that
// ends before its final deflate block, a palette index past the palette.
#include "image_file_formats.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace imagefile {
namespace {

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
// them, pass by pass when interlaced, two rows held at a time in buffers that
// grow as the rows arrive (a declared width backs no memory); data that stb_image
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
    active_ = NextPass();
  }

  // Takes the next inflated bytes; false once an index lies past the palette.
  bool Take(const uint8_t* data, std::size_t size) {
    while (active_ && size > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(size, rowSize_ - filled_));
      // The buffers grow with the data, not with the width the header declares.
      if (row_.size() < filled_ + n) row_.resize(filled_ + n);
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
      if (prior_.size() < rowSize_) prior_.resize(rowSize_, 0);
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
      prior_.clear();  // a row of zeros, once the pass's first row is in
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

}  // namespace

bool IsPng(Cursor c) { return Expect(c, "\x89PNG\r\n\x1a\n", 8); }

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

}  // namespace imagefile

// PNG files compressed with zlib and progressive JPEG files of any scan script, for tests and
// benchmarks.
#include "image_writers.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <utility>

namespace kit {

// Appends only the low 16 bits of v, high byte first; any higher bits are dropped.
void Be16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
  s.push_back(static_cast<char>(v & 0xFF));
}
// Splits the value into two halves and writes the high half first, so the four bytes come out most
// significant first.
void Be32(std::string& s, uint32_t v) {
  Be16(s, v >> 16);
  Be16(s, v & 0xFFFF);
}

namespace {

// PNG.

void PngChunk(std::string& png, const char* type, const std::string& body) {
  // The length field counts only the body, not the type or the CRC.
  Be32(png, static_cast<uint32_t>(body.size()));
  // Remembers where the type starts, because the CRC covers the type and the body but not the
  // length.
  const std::size_t at = png.size();
  png.append(type, 4);
  png += body;
  // Checks body.size() + 4 bytes starting at the type: the 4-byte type plus the body.
  Be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + at),
                                        static_cast<uInt>(body.size() + 4))));
}

std::string Deflated(const std::string& raw, const PngLayout& layout) {
  z_stream z{};
  // Negative window bits make zlib emit raw deflate with no header and no Adler-32, which the CgBI
  // layout needs; memory level 8 is zlib's usual setting.
  if (deflateInit2(&z, layout.level, Z_DEFLATED, layout.cgbi ? -MAX_WBITS : MAX_WBITS, 8,
                   layout.fixedCodes ? Z_FIXED : Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound sizes the buffer so one deflate call with Z_FINISH can finish the stream; the
  // buffer is then cut to total_out.
  std::string out(deflateBound(&z, static_cast<uLong>(raw.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // Checked after deflateEnd, so the stream is released even when this throws.
  if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
  // With a zlib wrapper the last byte is the low byte of the big-endian Adler-32, so flipping bits
  // in it spoils only the checksum.
  if (layout.wrongChecksum) out.back() = static_cast<char>(out.back() ^ 0x5A);
  // Trailing bytes come after the checksum and so end up inside the IDAT data.
  return out + layout.trailing;
}

// The chunks up to the image data.
std::string PngHead(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                    const std::string& palette, uint8_t interlace, const PngLayout& layout) {
  // The fixed 8-byte PNG signature.
  std::string png = "\x89PNG\r\n\x1a\n";
  // The CgBI chunk goes before IHDR, ahead of every other chunk.
  if (layout.cgbi) PngChunk(png, "CgBI", std::string("\x50\x00\x20\x06", 4));
  std::string header;
  Be32(header, width);
  Be32(header, height);
  header += static_cast<char>(depth);
  header += static_cast<char>(colourType);
  // Compression method and filter method, both 0.
  header += std::string(2, '\0');
  header += static_cast<char>(interlace);
  PngChunk(png, "IHDR", header);
  // The chunks follow a fixed order: PLTE, then the optional second PLTE, then tRNS, all before
  // any IDAT.
  if (!palette.empty()) PngChunk(png, "PLTE", palette);
  if (!layout.secondPalette.empty()) PngChunk(png, "PLTE", layout.secondPalette);
  if (!layout.transparency.empty()) PngChunk(png, "tRNS", layout.transparency);
  return png;
}

// Returns whichever neighbour is nearest to left + up - upLeft, and prefers left, then up, on
// ties; e.g. left 10, up 20, upLeft 15 gives p 15 and distances 5, 5, 0, so upLeft.
uint8_t Paeth(int left, int up, int upLeft) {
  const int p = left + up - upLeft;
  const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft);
}

// A pass's first column and row, and its steps across and down.
struct Pass {
  uint32_t x, y, dx, dy;
};
// Adam7 has seven passes; e.g. {4, 0, 8, 8} takes columns 4, 12, … of rows 0, 8, …; a plain image
// is one pass over every pixel.
const std::vector<Pass>& PassesOf(bool interlaced) {
  static const std::vector<Pass> adam7 = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  static const std::vector<Pass> whole = {{0, 0, 1, 1}};
  return interlaced ? adam7 : whole;
}

// JPEG.

// The natural (row-major) index of each zigzag position.
constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The example quantisation tables of the JPEG standard, in natural order.
constexpr uint8_t kLuminance[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                    58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                    22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                    77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                    103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
constexpr uint8_t kChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Entropy-coded bytes, a 0 stuffed after every 0xFF.
class BitWriter {
 public:
  // Keeps a reference to out, so the string must outlive the writer.
  explicit BitWriter(std::string& out) : out_(out) {}

  // Writes the low count bits of bits, most significant first, and emits a byte each time eight
  // bits have gathered.
  void Put(uint32_t bits, uint32_t count) {
    for (uint32_t i = count; i-- > 0;) {
      acc_ = (acc_ << 1) | ((bits >> i) & 1);
      if (++used_ == 8) Emit();
    }
  }
  // Pads the last byte with 1 bits.
  void Align() {
    while (used_ != 0) Put(1, 1);
  }
  // Aligns first so the marker starts on a byte boundary; it is pushed directly, so it is never
  // stuffed.
  void Marker(uint8_t code) {
    Align();
    out_.push_back('\xFF');
    out_.push_back(static_cast<char>(code));
  }

 private:
  // The 0 after a 0xFF keeps a decoder from reading the data byte as the start of a marker.
  void Emit() {
    out_.push_back(static_cast<char>(acc_));
    if (acc_ == 0xFF) out_.push_back('\0');
    acc_ = 0;
    used_ = 0;
  }

  std::string& out_;
  // acc_ holds the bits of the byte in progress and used_ counts them (0 to 7 between calls).
  uint32_t acc_ = 0, used_ = 0;
};

// A Huffman table built from the symbols counted, code lengths at most 16 and no
// code of all 1 bits (the procedure of the JPEG standard's annex K.2).
class HuffmanTable {
 public:
  // The symbol must be below 256, the size of frequency_.
  void Count(uint32_t symbol) { ++frequency_[symbol]; }

  // Both passes over the scan must have counted every symbol later written, because an uncounted
  // symbol gets length 0 and Put writes nothing for it.
  void Build() {
    // A table with no symbols gets a dummy use of symbol 0, so the segment still defines at least
    // one code.
    if (std::all_of(frequency_.begin(), frequency_.end(), [](uint64_t f) { return f == 0; })) {
      frequency_[0] = 1;
    }
    // Entry 256 is an extra symbol with frequency 1; its code is later removed so that no real
    // symbol gets a code of all 1 bits.
    std::array<uint64_t, 257> frequency{};
    std::copy(frequency_.begin(), frequency_.end(), frequency.begin());
    frequency[256] = 1;  // reserves the all-ones code
    std::array<int, 257> size{}, next{};
    next.fill(-1);
    // Each round merges the two least frequent live entries; because of <=, ties go to the highest
    // index.
    for (;;) {
      int first = -1, second = -1;
      for (int i = 0; i < 257; ++i) {
        if (frequency[i] != 0 && (first < 0 || frequency[i] <= frequency[first])) first = i;
      }
      for (int i = 0; i < 257; ++i) {
        if (i != first && frequency[i] != 0 && (second < 0 || frequency[i] <= frequency[second])) {
          second = i;
        }
      }
      // Only one live entry means the tree is complete, and size[] then holds each symbol's code
      // length.
      if (second < 0) break;
      frequency[first] += frequency[second];
      frequency[second] = 0;
      // next[] chains the members of each merged subtree; every member of first's chain gets one
      // bit deeper, and second's chain is linked on at the tail.
      for (int i = first;; i = next[i]) {
        ++size[i];
        if (next[i] < 0) {
          next[i] = second;
          break;
        }
      }
      // Then every member of second's chain gets one bit deeper too.
      for (int i = second; i >= 0; i = next[i]) ++size[i];
    }
    // bits[n] counts the codes of length n; unlimited lengths can reach 256, hence 258 entries.
    std::array<int, 258> bits{};
    for (int i = 0; i < 257; ++i) ++bits[size[i]];
    // Entries never merged have size 0 and are not codes.
    bits[0] = 0;
    // Lengths above 16 are cut down while the Kraft sum stays the same: two codes of length i
    // become one of length i-1, and one shorter code at length j becomes two at j+1.
    for (int i = 257; i > 16; --i) {
      while (bits[i] > 0) {
        // j starts at i - 2 and moves down to the nearest length that still has a code to split.
        int j = i - 2;
        while (bits[j] == 0) --j;
        bits[i] -= 2;
        ++bits[i - 1];
        bits[j + 1] += 2;
        --bits[j];
      }
    }
    // Finds the longest length now in use and drops one code from it, the one held back for entry
    // 256.
    int longest = 16;
    while (bits[longest] == 0) --longest;
    --bits[longest];
    // Symbols are listed in order of their lengths before adjustment; the adjusted counts then
    // hand out lengths in that order, so rarer symbols keep the longer codes.
    values_.clear();
    for (int length = 1; length < 258; ++length) {
      for (int s = 0; s < 256; ++s) {
        if (size[s] == length) values_.push_back(static_cast<uint8_t>(s));
      }
    }
    // Canonical codes count up within each length and shift left at the next; e.g. one code of
    // length 1 and two of length 2 give 0, 10 and 11.
    uint32_t code = 0;
    std::size_t k = 0;
    for (int length = 1; length <= 16; ++length) {
      counts_[length - 1] = static_cast<uint8_t>(bits[length]);
      for (int n = 0; n < bits[length]; ++n, ++k) {
        code_[values_[k]] = code++;
        length_[values_[k]] = static_cast<uint8_t>(length);
      }
      code <<= 1;
    }
  }

  void Put(BitWriter& w, uint32_t symbol) const { w.Put(code_[symbol], length_[symbol]); }

  // The DHT segment's length counts its own 2 bytes, the class byte, the 16 counts and the
  // symbols.
  std::string Segment(uint32_t tableClass) const {
    std::string s = "\xFF\xC4";
    Be16(s, static_cast<uint32_t>(2 + 1 + 16 + values_.size()));
    // Class in the high nibble; the table id in the low nibble is always 0.
    s.push_back(static_cast<char>(tableClass << 4));
    s.append(counts_.begin(), counts_.end());
    s.append(values_.begin(), values_.end());
    return s;
  }

 private:
  std::array<uint64_t, 256> frequency_{};
  // char rather than uint8_t, so the counts can be appended straight into the segment string.
  std::array<char, 16> counts_{};
  std::vector<uint8_t> values_;
  std::array<uint32_t, 256> code_{};
  std::array<uint8_t, 256> length_{};
};

// h and v are the plane's sampling factors, as given in the frame header.
struct JpegPlane {
  uint32_t h, v;
  uint32_t wide, high;                // blocks, padded to whole MCUs
  uint32_t ownWide, ownHigh;          // blocks that a scan of this component alone codes
  std::vector<int16_t> coefficients;  // 64 per block, zigzag order
  // Blocks are stored row by row, wide blocks to a row, 64 coefficients each.
  const int16_t* Block(uint32_t bx, uint32_t by) const {
    return coefficients.data() + (static_cast<std::size_t>(by) * wide + bx) * 64;
  }
};

// Number of significant bits, the JPEG magnitude category: 0 gives 0, 1 gives 1, 5 gives 3, 255
// gives 8.
uint32_t SizeOf(uint32_t magnitude) {
  uint32_t s = 0;
  while (magnitude >> s) ++s;
  return s;
}

// The bits of a value of the given size: negative ones as ones' complement.
uint32_t ValueBits(int value, uint32_t size) {
  // E.g. -5 with size 3 gives 7 - 5 = 2, binary 010, the bitwise complement of 101.
  return value >= 0 ? static_cast<uint32_t>(value) : static_cast<uint32_t>((1 << size) - 1 + value);
}

// Rounds negative values toward minus infinity without relying on how >> treats them: -3 shifted
// by 1 gives -((2) >> 1) - 1 = -2.
int FloorShift(int value, uint32_t shift) {
  return value >= 0 ? value >> shift : -((-value - 1) >> shift) - 1;
}

// One scan, coded twice: once to count the symbols for its table, once to write.
class ScanCoder {
 public:
  // Keeps references to the planes and the scan, so both must outlive the coder.
  ScanCoder(const std::vector<JpegPlane>& planes, const JpegScan& scan, uint32_t mcuWide,
            uint32_t mcuHigh, uint32_t restartInterval)
      : planes_(planes),
        scan_(scan),
        mcuWide_(mcuWide),
        mcuHigh_(mcuHigh),
        restartInterval_(restartInterval) {}

  std::string Code() {
    // A DC refinement scan writes raw bits only, so it gets no Huffman table.
    const bool refineDc = scan_.ss == 0 && scan_.ah != 0;
    std::string out;
    if (!refineDc) {
      // The first pass has no writer and only counts symbols to build the table.
      Run(nullptr);
      table_.Build();
      // Class 0 (DC) for scans of band 0, otherwise class 1 (AC).
      out += table_.Segment(scan_.ss == 0 ? 0 : 1);
    }
    // SOS segment; its length is 6 plus 2 bytes per component.
    out += "\xFF\xDA";
    const uint32_t n = static_cast<uint32_t>(scan_.components.size());
    Be16(out, 6 + 2 * n);
    out.push_back(static_cast<char>(n));
    for (const uint32_t c : scan_.components) {
      // Component ids are 1-based, matching the frame header.
      out.push_back(static_cast<char>(c + 1));
      // Both the DC and the AC table selectors are 0, the table this scan has just defined.
      out.push_back('\0');
    }
    out.push_back(static_cast<char>(scan_.ss));
    out.push_back(static_cast<char>(scan_.se));
    // Ah in the high nibble, Al in the low.
    out.push_back(static_cast<char>(scan_.ah << 4 | scan_.al));
    BitWriter w(out);
    // The second pass repeats the same symbols in the same order, now written with the built
    // table.
    Run(&w);
    return out;
  }

 private:
  // All state is reset so the counting pass and the writing pass follow the same path.
  void Run(BitWriter* w) {
    w_ = w;
    eobRun_ = 0;
    corrections_.clear();
    predictions_.assign(planes_.size(), 0);
    // A scan of one component codes its own blocks; one of several, whole MCUs.
    std::vector<std::vector<std::pair<uint32_t, const int16_t*>>> units;
    // E.g. Y at 2×2 with Cb and Cr at 1×1: a scan of Y alone codes Y's blocks row by row, while an
    // interleaved MCU holds four Y blocks, then Cb, then Cr.
    if (scan_.components.size() == 1) {
      const uint32_t c = scan_.components[0];
      const JpegPlane& p = planes_[c];
      for (uint32_t by = 0; by < p.ownHigh; ++by) {
        for (uint32_t bx = 0; bx < p.ownWide; ++bx) units.push_back({{c, p.Block(bx, by)}});
      }
    } else {
      for (uint32_t my = 0; my < mcuHigh_; ++my) {
        for (uint32_t mx = 0; mx < mcuWide_; ++mx) {
          units.emplace_back();
          for (const uint32_t c : scan_.components) {
            const JpegPlane& p = planes_[c];
            for (uint32_t y = 0; y < p.v; ++y) {
              for (uint32_t x = 0; x < p.h; ++x) {
                units.back().push_back({c, p.Block(mx * p.h + x, my * p.v + y)});
              }
            }
          }
        }
      }
    }
    for (std::size_t u = 0; u < units.size(); ++u) {
      for (const auto& [c, block] : units[u]) CodeBlock(c, block);
      // A restart comes after every restartInterval units, but never after the last one.
      if (restartInterval_ != 0 && (u + 1) % restartInterval_ == 0 && u + 1 < units.size()) {
        // An end-of-band run may not span a restart marker, and the DC predictions start again
        // from 0 after one.
        FlushEobRun();
        predictions_.assign(planes_.size(), 0);
        if (w_ != nullptr)
          w_->Marker(static_cast<uint8_t>(0xD0 + ((u + 1) / restartInterval_ - 1) % 8));
      }
    }
    FlushEobRun();
    if (w_ != nullptr) w_->Align();
  }

  // Counts the symbol while counting and writes its code while writing.
  void Symbol(uint32_t s) {
    if (w_ == nullptr) {
      table_.Count(s);
    } else {
      table_.Put(*w_, s);
    }
  }
  // Raw bits matter only while writing; a count of 0 writes nothing.
  void Bits(uint32_t value, uint32_t count) {
    if (w_ != nullptr && count != 0) w_->Put(value, count);
  }

  // EOBr carries the run in r extra bits; e.g. a run of 5 gives r = 2, symbol 0x20, then 5 - 4 = 1
  // in 2 bits.
  void FlushEobRun() {
    if (eobRun_ == 0) return;
    const uint32_t r = SizeOf(eobRun_) - 1;
    Symbol(r << 4);
    Bits(eobRun_ - (1u << r), r);
    // The correction bits of every block in the run come after the run's symbol.
    for (const uint8_t bit : corrections_) Bits(bit, 1);
    eobRun_ = 0;
    corrections_.clear();
  }

  void CodeBlock(uint32_t component, const int16_t* block) {
    if (scan_.ss == 0) {
      if (scan_.ah == 0) {
        // DC first scan: the point-transformed DC coded as its difference from the previous block
        // of the same component.
        const int value = FloorShift(block[0], scan_.al);
        const int diff = value - predictions_[component];
        predictions_[component] = value;
        const uint32_t s = SizeOf(static_cast<uint32_t>(std::abs(diff)));
        Symbol(s);
        Bits(ValueBits(diff, s), s);
      } else {
        // DC refinement: bit Al of the coefficient's two's-complement value, with no symbol.
        Bits((static_cast<uint32_t>(block[0]) >> scan_.al) & 1, 1);
      }
    } else if (scan_.ah == 0) {
      AcFirst(block);
    } else {
      AcRefinement(block);
    }
  }

  // The absolute value is shifted before the sign is put back, so negative coefficients round
  // toward zero.
  void AcFirst(const int16_t* block) {
    uint32_t run = 0;
    for (uint32_t k = scan_.ss; k <= scan_.se; ++k) {
      const int value = block[k];
      const int magnitude = std::abs(value) >> scan_.al;
      if (magnitude == 0) {
        ++run;
        continue;
      }
      // A waiting end-of-band run must be written before a nonzero coefficient.
      FlushEobRun();
      // Each full 16 zeros before the coefficient costs a ZRL symbol 0xF0.
      for (; run > 15; run -= 16) Symbol(0xF0);
      const uint32_t s = SizeOf(static_cast<uint32_t>(magnitude));
      Symbol(run << 4 | s);
      Bits(ValueBits(value < 0 ? -magnitude : magnitude, s), s);
      run = 0;
    }
    // A block ending in zeros joins the end-of-band run; a block whose last coefficient is nonzero
    // needs no EOB. 0x7FFF is the largest run that EOB14 can carry.
    if (run > 0 && ++eobRun_ == 0x7FFF) FlushEobRun();
  }

  // Newly nonzero coefficients as symbols with a sign bit; the next bit of those
  // already nonzero as correction bits after the symbol that passes them, or after
  // the end-of-band run that ends the block.
  void AcRefinement(const int16_t* block) {
    // Coefficients after the point transform; 1 marks one that becomes nonzero in this scan.
    int magnitude[64] = {};
    int lastNew = -1;
    for (uint32_t k = scan_.ss; k <= scan_.se; ++k) {
      magnitude[k] = std::abs(block[k]) >> scan_.al;
      // A ZRL is worth writing only if a newly nonzero coefficient follows it; zeros after the
      // last one fold into the EOB.
      if (magnitude[k] == 1) lastNew = static_cast<int>(k);
    }
    std::vector<uint8_t> pending;
    uint32_t run = 0;
    for (uint32_t k = scan_.ss; k <= scan_.se; ++k) {
      if (magnitude[k] == 0) {
        ++run;
        continue;
      }
      // Correction bits already gathered go out right after the ZRL that passes them.
      while (run > 15 && static_cast<int>(k) <= lastNew) {
        FlushEobRun();
        Symbol(0xF0);
        run -= 16;
        for (const uint8_t bit : pending) Bits(bit, 1);
        pending.clear();
      }
      // Coefficients already nonzero don't count toward the zero run; they only add their next bit
      // as a correction.
      if (magnitude[k] > 1) {
        pending.push_back(static_cast<uint8_t>(magnitude[k] & 1));
        continue;
      }
      FlushEobRun();
      // The run of zeros with size 1, then the sign: 1 for positive, 0 for negative.
      Symbol(run << 4 | 1);
      Bits(block[k] < 0 ? 0 : 1, 1);
      for (const uint8_t bit : pending) Bits(bit, 1);
      pending.clear();
      run = 0;
    }
    // Trailing zeros or correction bits not yet written make the block end in the run; its
    // corrections wait with the run.
    if (run > 0 || !pending.empty()) {
      ++eobRun_;
      corrections_.insert(corrections_.end(), pending.begin(), pending.end());
      // The run is flushed when it reaches the largest EOB14 run or its saved correction bits pass
      // 937.
      if (eobRun_ == 0x7FFF || corrections_.size() > 937) FlushEobRun();
    }
  }

  const std::vector<JpegPlane>& planes_;
  const JpegScan& scan_;
  uint32_t mcuWide_, mcuHigh_, restartInterval_;
  HuffmanTable table_;
  BitWriter* w_ = nullptr;
  uint32_t eobRun_ = 0;
  std::vector<uint8_t> corrections_;  // of the blocks in the end-of-band run
  // One DC prediction per plane, indexed by component.
  std::vector<int> predictions_;
};

std::array<uint8_t, 64> ScaledTable(const uint8_t (&base)[64], int quality) {
  // E.g. quality 90 gives scale 20, so 16 becomes (320 + 50) / 100 = 3; quality 25 gives scale
  // 200.
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  std::array<uint8_t, 64> table{};
  for (int i = 0; i < 64; ++i)
    table[i] = static_cast<uint8_t>(std::clamp((base[i] * scale + 50) / 100, 1, 255));
  return table;
}

// The coefficients of one plane of samples (level-shifted), quantised.
void TransformPlane(const std::vector<float>& samples, const std::array<uint8_t, 64>& table,
                    JpegPlane& plane) {
  // Orthonormal 8-point DCT basis, row u holding frequency u: sqrt(1/8) for u = 0, 1/2 for the
  // rest.
  static const auto cosines = [] {
    std::array<float, 64> c{};
    for (int u = 0; u < 8; ++u) {
      for (int x = 0; x < 8; ++x) {
        c[u * 8 + x] = static_cast<float>((u == 0 ? std::sqrt(0.125) : 0.5) *
                                          std::cos((2 * x + 1) * u * 3.14159265358979323846 / 16));
      }
    }
    return c;
  }();
  // plane.wide and plane.high must be set beforehand; samples must hold stride × high × 8 values.
  const std::size_t stride = static_cast<std::size_t>(plane.wide) * 8;
  plane.coefficients.assign(static_cast<std::size_t>(plane.wide) * plane.high * 64, 0);
  for (uint32_t by = 0; by < plane.high; ++by) {
    for (uint32_t bx = 0; bx < plane.wide; ++bx) {
      float rows[64];
      // Separable transform: each sample row first becomes horizontal frequencies in rows[y * 8 +
      // u].
      for (int y = 0; y < 8; ++y) {
        const float* s = samples.data() + (by * 8 + y) * stride + bx * 8;
        for (int u = 0; u < 8; ++u) {
          float sum = 0;
          for (int x = 0; x < 8; ++x) sum += s[x] * cosines[u * 8 + x];
          rows[y * 8 + u] = sum;
        }
      }
      int16_t* out =
          plane.coefficients.data() + (static_cast<std::size_t>(by) * plane.wide + bx) * 64;
      for (int k = 0; k < 64; ++k) {
        const int u = kZigzag[k] % 8, v = kZigzag[k] / 8;
        float sum = 0;
        for (int y = 0; y < 8; ++y) sum += rows[y * 8 + u] * cosines[v * 8 + y];
        // The column transform, divided by the table entry at the natural index, rounded to
        // nearest, and stored in zigzag order.
        out[k] = static_cast<int16_t>(std::lround(sum / table[kZigzag[k]]));
      }
    }
  }
}

}  // namespace

std::string PngFile(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                    const std::string& rows, const std::string& palette, uint8_t interlace,
                    const PngLayout& layout) {
  std::string png = PngHead(width, height, depth, colourType, palette, interlace, layout);
  const std::string data = Deflated(rows, layout);
  // A chunk size of 0 puts all the data in one IDAT.
  const std::size_t chunk = layout.chunkSize != 0 ? layout.chunkSize : data.size();
  for (std::size_t at = 0; at < data.size(); at += chunk) {
    PngChunk(png, "IDAT", data.substr(at, chunk));
  }
  PngChunk(png, "IEND", "");
  return png;
}

std::string PngFileOfIdat(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                          const std::string& idat, const std::string& palette) {
  // Never interlaced and with the default layout, so no CgBI, tRNS or second PLTE.
  std::string png = PngHead(width, height, depth, colourType, palette, 0, PngLayout());
  PngChunk(png, "IDAT", idat);
  PngChunk(png, "IEND", "");
  return png;
}

std::string FilterPngRow(uint8_t filter, const std::vector<uint8_t>& row,
                         const std::vector<uint8_t>& prior, uint32_t bytesPerPixel) {
  // One filter byte, then one byte per input byte; differences wrap modulo 256.
  std::string out(row.size() + 1, '\0');
  out[0] = static_cast<char>(filter);
  for (std::size_t k = 0; k < row.size(); ++k) {
    // The first bytesPerPixel bytes have no left neighbour and use 0.
    const int left = k >= bytesPerPixel ? row[k - bytesPerPixel] : 0;
    const int up = prior[k];
    const int upLeft = k >= bytesPerPixel ? prior[k - bytesPerPixel] : 0;
    // Average rounds down; a filter number above 4 predicts 0 but is still written in the filter
    // byte.
    const int predicted = filter == 1   ? left
                          : filter == 2 ? up
                          : filter == 3 ? (left + up) / 2
                          : filter == 4 ? Paeth(left, up, upLeft)
                                        : 0;
    out[k + 1] = static_cast<char>(row[k] - predicted);
  }
  return out;
}

std::string PackedPngRows(
    uint32_t width, uint32_t height, uint32_t depth, bool interlaced,
    const std::function<uint32_t(uint32_t x, uint32_t y)>& sample,
    const std::function<uint8_t(uint32_t rowInPass, std::vector<uint8_t>& row,
                                uint32_t paddingBits)>& finish) {
  std::string data;
  for (const Pass& pass : PassesOf(interlaced)) {
    // Pixels in the pass across: ceil((width - x) / dx), e.g. width 10 and pass {4, 0, 8, 8} gives
    // (10 - 4 + 7) / 8 = 1.
    const uint32_t w = width > pass.x ? (width - pass.x + pass.dx - 1) / pass.dx : 0;
    const uint32_t h = height > pass.y ? (height - pass.y + pass.dy - 1) / pass.dy : 0;
    // Small images leave some Adam7 passes empty; those add no rows at all.
    if (w == 0 || h == 0) continue;
    // Each pass starts filtering against a row of zeros.
    std::vector<uint8_t> prior((w * depth + 7) / 8, 0);
    for (uint32_t y = 0; y < h; ++y) {
      std::vector<uint8_t> row(prior.size(), 0);
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t bit = x * depth;
        // Packs from the most significant bits; e.g. depth 2 and x = 3 give bit 6, shift 0, the
        // low two bits of byte 0. A value wider than depth bits would spill into the pixels beside
        // it.
        row[bit / 8] = static_cast<uint8_t>(
            row[bit / 8] | sample(pass.x + x * pass.dx, pass.y + y * pass.dy)
                               << (8 - depth - bit % 8));
      }
      const uint32_t padding = static_cast<uint32_t>(row.size() * 8 - w * depth);
      const uint8_t filter = finish(y, row, padding);
      // For depths below 8 a pixel counts as one byte for filtering.
      data += FilterPngRow(filter, row, prior, 1);
      // The prior row is the row as finish left it, so the next row predicts from the same bytes a
      // decoder would see.
      prior = row;
    }
  }
  return data;
}

std::string FilteredPngRows(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                            uint32_t channels, bool interlaced) {
  std::string data;
  for (const Pass& pass : PassesOf(interlaced)) {
    const uint32_t w = width > pass.x ? (width - pass.x + pass.dx - 1) / pass.dx : 0;
    const uint32_t h = height > pass.y ? (height - pass.y + pass.dy - 1) / pass.dy : 0;
    if (w == 0 || h == 0) continue;
    // row is refilled in full for every line, so it can be reused.
    std::vector<uint8_t> prior(static_cast<std::size_t>(w) * channels, 0), row(prior.size());
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const std::size_t from =
            ((static_cast<std::size_t>(pass.y) + y * pass.dy) * width + pass.x + x * pass.dx) *
            channels;
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(from), channels,
                    row.begin() + static_cast<std::ptrdiff_t>(x) * channels);
      }
      // Cost sums the filtered bytes read as signed values; a strict < keeps the lowest filter
      // number on ties.
      std::string best;
      uint64_t bestCost = std::numeric_limits<uint64_t>::max();
      for (uint8_t filter = 0; filter <= 4; ++filter) {
        std::string filtered = FilterPngRow(filter, row, prior, channels);
        uint64_t cost = 0;
        for (std::size_t k = 1; k < filtered.size(); ++k) {
          cost +=
              static_cast<uint64_t>(std::abs(static_cast<int>(static_cast<int8_t>(filtered[k]))));
        }
        if (cost < bestCost) {
          bestCost = cost;
          best = std::move(filtered);
        }
      }
      data += best;
      // The row just filtered becomes the prior one; swapping reuses its storage.
      std::swap(prior, row);
    }
  }
  return data;
}

// Each entry gives the components, Ss, Se, Ah and Al; e.g. {{0}, 1, 5, 0, 2} codes Y's
// coefficients 1 to 5 with two low bits held back, which the scans with Ah 2, then Ah 1, add
// later.
std::vector<JpegScan> StandardProgressiveScans(uint32_t components) {
  if (components == 1) {
    return {{{0}, 0, 0, 0, 1},  {{0}, 1, 5, 0, 2}, {{0}, 6, 63, 0, 2},
            {{0}, 1, 63, 2, 1}, {{0}, 0, 0, 1, 0}, {{0}, 1, 63, 1, 0}};
  }
  return {{{0, 1, 2}, 0, 0, 0, 1}, {{0}, 1, 5, 0, 2},  {{2}, 1, 63, 0, 1},      {{1}, 1, 63, 0, 1},
          {{0}, 6, 63, 0, 2},      {{0}, 1, 63, 2, 1}, {{0, 1, 2}, 0, 0, 1, 0}, {{2}, 1, 63, 1, 0},
          {{1}, 1, 63, 1, 0},      {{0}, 1, 63, 1, 0}};
}

std::string ProgressiveJpeg(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                            uint32_t channels, const JpegLayout& layout) {
  // Only grey or RGB input is accepted, with one sampling pair per channel.
  if ((channels != 1 && channels != 3) || layout.sampling.size() != channels) {
    throw std::invalid_argument("a progressive JPEG of 1 or 3 components");
  }
  uint32_t hMax = 1, vMax = 1;
  for (const auto& [h, v] : layout.sampling) {
    hMax = std::max(hMax, h);
    vMax = std::max(vMax, v);
  }
  // An MCU spans 8 × hMax pixels across; e.g. width 100 and hMax 2 give (100 + 15) / 16 = 7 MCUs.
  const uint32_t mcuWide = (width + 8 * hMax - 1) / (8 * hMax);
  const uint32_t mcuHigh = (height + 8 * vMax - 1) / (8 * vMax);

  // Full-size planes of Y, Cb and Cr (or grey).
  const std::size_t count = static_cast<std::size_t>(width) * height;
  std::vector<std::vector<float>> full(channels, std::vector<float>(count));
  for (std::size_t i = 0; i < count; ++i) {
    if (channels == 1) {
      full[0][i] = pixels[i];
      continue;
    }
    const float r = pixels[i * 3], g = pixels[i * 3 + 1], b = pixels[i * 3 + 2];
    // RGB to YCbCr, with Cb and Cr centred on 128.
    full[0][i] = 0.299f * r + 0.587f * g + 0.114f * b;
    full[1][i] = -0.168736f * r - 0.331264f * g + 0.5f * b + 128.0f;
    full[2][i] = 0.5f * r - 0.418688f * g - 0.081312f * b + 128.0f;
  }
  std::vector<JpegPlane> planes(channels);
  for (uint32_t c = 0; c < channels; ++c) {
    JpegPlane& p = planes[c];
    p.h = layout.sampling[c].first;
    p.v = layout.sampling[c].second;
    // Blocks padded to whole MCUs; own sizes cover only the plane's samples, e.g. width 100, h 1,
    // hMax 2 gives 50 samples, so 7 blocks.
    p.wide = mcuWide * p.h;
    p.high = mcuHigh * p.v;
    const uint32_t planeWidth = (width * p.h + hMax - 1) / hMax;
    const uint32_t planeHeight = (height * p.v + vMax - 1) / vMax;
    p.ownWide = (planeWidth + 7) / 8;
    p.ownHigh = (planeHeight + 7) / 8;
    // Box-filtered to the component's sampling, edges repeated to whole blocks.
    const uint32_t fx = hMax / p.h, fy = vMax / p.v;
    const std::size_t stride = static_cast<std::size_t>(p.wide) * 8;
    std::vector<float> samples(stride * p.high * 8);
    for (uint32_t y = 0; y < p.high * 8; ++y) {
      for (uint32_t x = 0; x < p.wide * 8; ++x) {
        // Positions past the plane reuse its last row or column, and the box is clamped to the
        // picture as well.
        const uint32_t sx = std::min(x, planeWidth - 1) * fx,
                       sy = std::min(y, planeHeight - 1) * fy;
        float sum = 0;
        for (uint32_t j = 0; j < fy; ++j) {
          for (uint32_t i = 0; i < fx; ++i) {
            sum += full[c][std::min(sy + j, height - 1) * static_cast<std::size_t>(width) +
                           std::min(sx + i, width - 1)];
          }
        }
        // Level shift by 128 before the DCT.
        samples[y * stride + x] = sum / static_cast<float>(fx * fy) - 128.0f;
      }
    }
    // Y uses the luminance table; Cb and Cr share the chrominance one.
    TransformPlane(samples, ScaledTable(c == 0 ? kLuminance : kChrominance, layout.quality), p);
  }

  std::string out = "\xFF\xD8";
  // One DQT for grey, two for colour; 67 is the 2 length bytes, 1 byte of precision 0 and id t,
  // and 64 values in zigzag order.
  for (uint32_t t = 0; t < std::min(channels, 2u); ++t) {
    const std::array<uint8_t, 64> table =
        ScaledTable(t == 0 ? kLuminance : kChrominance, layout.quality);
    out += "\xFF\xDB";
    Be16(out, 67);
    out.push_back(static_cast<char>(t));
    for (int k = 0; k < 64; ++k) out.push_back(static_cast<char>(table[kZigzag[k]]));
  }
  // SOF2, progressive Huffman: 8-bit precision, then height, width and 3 bytes per component.
  out += "\xFF\xC2";
  Be16(out, 8 + 3 * channels);
  out.push_back(8);
  Be16(out, height);
  Be16(out, width);
  out.push_back(static_cast<char>(channels));
  for (uint32_t c = 0; c < channels; ++c) {
    out.push_back(static_cast<char>(c + 1));
    out.push_back(static_cast<char>(planes[c].h << 4 | planes[c].v));
    // Quantisation table 0 for Y, 1 for Cb and Cr, matching the DQT ids above.
    out.push_back(static_cast<char>(c == 0 ? 0 : 1));
  }
  if (layout.restartInterval != 0) {
    // DRI segment of length 4; restarts count MCUs in interleaved scans and blocks in scans of a
    // single component.
    out += std::string("\xFF\xDD\x00\x04", 4);
    Be16(out, layout.restartInterval);
  }
  for (const JpegScan& scan : layout.scans) {
    // Scans are written in the order given, each with its own DHT ahead of its SOS, except DC
    // refinement scans.
    out += ScanCoder(planes, scan, mcuWide, mcuHigh, layout.restartInterval).Code();
  }
  return out + "\xFF\xD9";
}

}  // namespace kit

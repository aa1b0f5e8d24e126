// Image file checks of JPEG: every marker segment, in the frame and between its scans.
//
// Refused: a Huffman table of more than 256 codes, a scan with a Huffman or
// quantisation table that no segment defines, a component that no scan codes,
// scan data of less than one bit per block of each component, a sequential
// component in a second scan, a progressive file of more than 500 scans, a
// progressive scan of a component before its first DC scan or out of
// successive-approximation order,
// scans that cover more than 64 times the image's blocks, a scan with fewer
// restart markers than its restart interval needs.
#include "image_file_formats.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace imagefile {
namespace {

// A JPEG marker: 0xFF, fill bytes of 0xFF, then the marker's code.
constexpr uint32_t kNoMarker = 0xFF;

uint32_t GetMarker(Cursor& c) {
  uint32_t x = c.Get8();
  if (x != 0xFF) return kNoMarker;
  while (x == 0xFF) x = c.Get8();
  return x;
}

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

// stb_image walks every block of a scan's components, whatever the scan's data
// holds: past the data it reads zero bits, which an AC table may decode as
// end-of-band runs. The blocks of all scans together stay within this many
// times the image's blocks; encoders' scripts cover each block 4 to 6 times
// (cjpeg's), about 20 with deep successive approximation.
constexpr uint64_t kMaxScanBlocksPerBlock = 64;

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

}  // namespace

bool IsJpeg(Cursor c) { return GetMarker(c) == 0xD8; }

bool JpegHeaderIsSafe(Cursor c) {
  uint32_t frame = 0;
  JpegTables tables;
  return CheckJpegHeader(c, frame, tables);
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
  // Every block of every component has its DC coefficient coded in at least one
  // bit: scan data shorter than that is no image, only a declared size. Each
  // component counts, as stb_image walks the blocks of each in its scans.
  uint64_t imageBlocks = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (hMax % components[i].h != 0 || vMax % components[i].v != 0) return false;
    const uint64_t w = (width * components[i].h + hMax - 1) / hMax;
    const uint64_t h = (height * components[i].v + vMax - 1) / vMax;
    components[i].blocks = ((w + 7) / 8) * ((h + 7) / 8);
    imageBlocks += components[i].blocks;
  }
  const uint64_t interleavedMcus =
      ((width + 8 * hMax - 1) / (8 * hMax)) * ((height + 8 * vMax - 1) / (8 * vMax));

  uint64_t scanBytes = 0, scanBlocks = 0;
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
        scanBlocks += found->blocks;
      }
      if (scanBlocks > kMaxScanBlocksPerBlock * imageBlocks) return false;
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
  return allCoded && scanBytes * 8 >= imageBlocks;
}

}  // namespace imagefile

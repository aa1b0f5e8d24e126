// PNG files compressed with zlib and progressive JPEG files of any scan script, for tests and
// benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kit {

// Appends a value's bytes, the most significant first.
void Be16(std::string& s, uint32_t v);
void Be32(std::string& s, uint32_t v);

// How a PNG file holds its image data.
struct PngLayout {
  int level = 0;               // zlib's compression level; 0 gives stored blocks
  bool fixedCodes = false;     // fixed-Huffman blocks only
  std::size_t chunkSize = 0;   // bytes per IDAT chunk; 0 for a single chunk
  bool wrongChecksum = false;  // an Adler-32 that does not match the data
  std::string trailing;        // bytes after the zlib stream, in its last IDAT chunk
  // A CgBI chunk first, and raw deflate data without the zlib header and checksum.
  bool cgbi = false;
  std::string transparency;  // the body of a tRNS chunk after PLTE; none when empty
  std::string secondPalette;  // the body of a second PLTE chunk after the first; none when empty
};

// A PNG file of the given rows, each with its filter byte, pass by pass when
// interlace is 1 (Adam7).
std::string PngFile(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                    const std::string& rows, const std::string& palette = std::string(),
                    uint8_t interlace = 0, const PngLayout& layout = PngLayout());

// A PNG file whose one IDAT chunk holds the bytes given, as they are.
std::string PngFileOfIdat(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                          const std::string& idat, const std::string& palette = std::string());

// A row of bytes with the filter given, its byte first; the prior row is the
// row before it unfiltered, zeros for a pass's first.
std::string FilterPngRow(uint8_t filter, const std::vector<uint8_t>& row,
                         const std::vector<uint8_t>& prior, uint32_t bytesPerPixel);

// The rows of an image of 8-bit samples, pass by pass when interlaced, each with
// the filter that gives the least sum of absolute differences, as PNG encoders
// choose them.
std::string FilteredPngRows(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                            uint32_t channels, bool interlaced);

// The rows of an image of one `depth`-bit sample per pixel (1, 2, 4 or 8), pass by
// pass when interlaced, packed from the left: `sample(x, y)` gives each pixel's
// value; `finish(rowInPass, row, paddingBits)` may set the unused low bits of the
// row's last byte and returns the row's filter.
std::string PackedPngRows(
    uint32_t width, uint32_t height, uint32_t depth, bool interlaced,
    const std::function<uint32_t(uint32_t x, uint32_t y)>& sample,
    const std::function<uint8_t(uint32_t rowInPass, std::vector<uint8_t>& row,
                                uint32_t paddingBits)>& finish);

// One scan of a progressive JPEG: the components it codes (indices into the
// frame's), the band Ss..Se in zigzag order, and the successive approximation.
struct JpegScan {
  std::vector<uint32_t> components;
  uint32_t ss, se, ah, al;
};

// How a progressive JPEG file is made from a picture of 1 (grey) or 3 (RGB,
// coded as YCbCr) channels.
struct JpegLayout {
  // Horizontal and vertical sampling factors, one pair per component.
  std::vector<std::pair<uint32_t, uint32_t>> sampling;
  std::vector<JpegScan> scans;
  uint32_t restartInterval = 0;  // MCUs, or blocks in a scan of one component; 0 for none
  int quality = 90;              // scales the example quantisation tables of the JPEG standard
};

// The scan script of `cjpeg -progressive` for 1 or 3 components.
std::vector<JpegScan> StandardProgressiveScans(uint32_t components);

// A progressive JPEG file of the picture, a Huffman table optimised for each scan
// defined before it.
std::string ProgressiveJpeg(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                            uint32_t channels, const JpegLayout& layout);

}  // namespace kit

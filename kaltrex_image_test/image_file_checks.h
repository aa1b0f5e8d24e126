// Checks of an image file's bytes before stb_image decodes them.
#pragma once

#include <cstddef>
#include <cstdint>

// The formats that stb_image reads, in the order its loader tries them.
enum class ImageFileFormat { kUnknown, kPng, kBmp, kGif, kPsd, kPic, kJpeg, kPnm, kHdr, kTga };

// The format that stb_image's loader takes the bytes for, by the same tests.
ImageFileFormat DetectImageFileFormat(const uint8_t* data, std::size_t size);

// Whether stb_image may read the header of these bytes (stbi_info_from_memory):
// it reads a JPEG's segments up to the frame header, Huffman tables among them,
// and a PNM's numbers into ints that overflow.
bool ImageFileHeaderIsSafe(const uint8_t* data, std::size_t size);

// Whether the bytes may be handed to the packaged stb_image (2.27), which is not
// safe on crafted files. False for an unknown format and for files that it would
// crash on, loop on for ever or for minutes, or decode into an image of invented
// pixels: a JPEG Huffman table of more than 256 codes, a JPEG scan with a table
// that no segment defines, a JPEG component that no scan codes, JPEG scan data of
// less than one bit per block of each component, a sequential JPEG component in
// a second scan, a progressive JPEG of more than 500 scans or with a scan of a
// component before its first DC scan, a progressive JPEG scan out of successive-
// approximation order, JPEG scans that cover more than 64 times the image's
// blocks, a JPEG scan with fewer restart markers than its restart interval needs,
// an HDR run-length scanline that is cut short or holds an empty run, raw BMP,
// TGA, PSD, PNM or HDR pixel data that the file does not hold, a BMP colour index
// or a PNG palette index past the palette, a PNM maximum past 65535, TGA, PSD and
// PIC run-length data that does not cover the declared size, a PNG chunk longer
// than the file, PNG image data that zlib refuses or that ends before its final
// deflate block, a GIF with no image, a GIF screen or a PIC image of more than
// 4096 pixels per byte of the file.
// Truncated or corrupt JPEG scans and GIF LZW data, which stb_image fills in, pass.
bool ImageFileBytesAreSafe(const uint8_t* data, std::size_t size);

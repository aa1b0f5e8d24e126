// Image file checks: the format by stb_image's own tests, in its order, and each format's checks.
#include "image_file_checks.h"

#include "image_file_formats.h"

#include <cstddef>
#include <cstdint>

using imagefile::Cursor;

// Each test runs on the same bytes and the first one that passes wins, so a file that passes two
// tests counts as the earlier format; the order of these tests sets which checks run later.
ImageFileFormat DetectImageFileFormat(const uint8_t* data, std::size_t size) {
  const Cursor c(data, size);
  if (imagefile::IsPng(c)) return ImageFileFormat::kPng;
  if (imagefile::IsBmp(c)) return ImageFileFormat::kBmp;
  if (imagefile::IsGif(c)) return ImageFileFormat::kGif;
  if (imagefile::IsPsd(c)) return ImageFileFormat::kPsd;
  if (imagefile::IsPic(c)) return ImageFileFormat::kPic;
  if (imagefile::IsJpeg(c)) return ImageFileFormat::kJpeg;
  if (imagefile::IsPnm(c)) return ImageFileFormat::kPnm;
  if (imagefile::IsHdr(c)) return ImageFileFormat::kHdr;
  if (imagefile::IsTga(c)) return ImageFileFormat::kTga;
  return ImageFileFormat::kUnknown;
}

bool ImageFileHeaderIsSafe(const uint8_t* data, std::size_t size) {
  // A larger file is refused before any format test, since stb_image takes a memory buffer's
  // length as an int.
  if (size > imagefile::kIntMax) return false;
  const Cursor c(data, size);
  // Only JPEG and PNM need a header check here; every other detected format, and an unknown one,
  // passes.
  switch (DetectImageFileFormat(data, size)) {
    case ImageFileFormat::kJpeg:
      return imagefile::JpegHeaderIsSafe(c);
    case ImageFileFormat::kPnm:
      return imagefile::PnmHeaderIsSafe(c);
    default:
      return true;
  }
}

bool ImageFileBytesAreSafe(const uint8_t* data, std::size_t size) {
  if (size > imagefile::kIntMax) return false;
  const Cursor c(data, size);
  // Every format is listed with no default case, so the compiler can warn when a new enumerator is
  // left unhandled.
  switch (DetectImageFileFormat(data, size)) {
    case ImageFileFormat::kPng:
      return imagefile::CheckPng(c);
    case ImageFileFormat::kBmp:
      return imagefile::CheckBmp(c);
    case ImageFileFormat::kGif:
      return imagefile::CheckGif(c);
    case ImageFileFormat::kPsd:
      return imagefile::CheckPsd(c);
    case ImageFileFormat::kPic:
      return imagefile::CheckPic(c);
    case ImageFileFormat::kJpeg:
      return imagefile::CheckJpeg(c);
    case ImageFileFormat::kPnm:
      return imagefile::CheckPnm(c);
    case ImageFileFormat::kHdr:
      return imagefile::CheckHdr(c);
    case ImageFileFormat::kTga:
      return imagefile::CheckTga(c);
    // An unknown format leaves the switch and is refused below.
    case ImageFileFormat::kUnknown:
      break;
  }
  return false;
}

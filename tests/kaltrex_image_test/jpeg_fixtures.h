// JPEG files that stb_image_write cannot make, kept as bytes (see make_jpeg_fixtures.py).
#pragma once

#include <string>

namespace kit {

// 13 x 9 grey, baseline, one block per restart interval; pixels near 15x + 8y.
std::string GreyBaselineJpeg();
// 16 x 16 grey, progressive; pixels near min(255, 14x + 2y).
std::string GreyProgressiveJpeg();
// 24 x 20 colour, progressive, chroma subsampled 2 x 2; pixels near
// (min(255, 10x + 3y), min(255, 12y + x), 128 + 4x - 5y).
std::string ColourProgressiveJpeg();
// 16 x 16 grey, progressive: DC, then 63 scans of one AC coefficient each; pixels as
// GreyProgressiveJpeg's.
std::string GreyProgressive64ScansJpeg();
// As ColourProgressiveJpeg, with a restart interval of one MCU or block.
std::string ColourProgressiveRestartsJpeg();
// As ColourProgressiveJpeg's picture, baseline, each component in a scan of its own,
// a restart interval of two blocks.
std::string ColourBaselineScanPerComponentJpeg();
// 16 x 16 CMYK (an Adobe segment of colour transform 0), baseline, the four components
// in one scan; channels near (min(255, 12x + 2y), min(255, 14y + x), 200 - 6x - 4y,
// 255 - 3x - 5y).
std::string CmykBaselineJpeg();
// As CmykBaselineJpeg's picture, progressive.
std::string CmykProgressiveJpeg();

}  // namespace kit

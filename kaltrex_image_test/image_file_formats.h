// The checks of each format family behind image_file_checks.h, on a cursor at the file's start.
#pragma once

#include "image_file_cursor.h"

namespace imagefile {

// Whether the bytes are of the format, by stb_image's own test.
bool IsPng(Cursor c);
bool IsBmp(Cursor c);
bool IsGif(Cursor c);
bool IsPsd(Cursor c);
bool IsPic(Cursor c);
bool IsJpeg(Cursor c);
bool IsPnm(Cursor c);
bool IsHdr(Cursor c);
bool IsTga(Cursor c);

// Whether stb_image may read the header (stbi_info_from_memory).
bool JpegHeaderIsSafe(Cursor c);
bool PnmHeaderIsSafe(Cursor c);

// Whether stb_image may decode the bytes of a file of the format.
bool CheckPng(Cursor c);
bool CheckJpeg(Cursor c);
bool CheckBmp(Cursor c);
bool CheckGif(Cursor c);
bool CheckPsd(Cursor c);
bool CheckPic(Cursor c);
bool CheckPnm(Cursor c);
bool CheckHdr(Cursor c);
bool CheckTga(Cursor c);

}  // namespace imagefile

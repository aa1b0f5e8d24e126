// Image decoding with stb_image, pixel access and bilinear resampling with normalisation.
#include "inference_test_image.h"

#include "image_file_checks.h"

#include <common/whole_file.h>
#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

constexpr uint64_t kElementLimit = uint64_t{1} << 32;
// stb_image's memory loaders take an int length.
constexpr uint64_t kMaxFileSize = INT_MAX;
// A pipe, FIFO or device is held whole before it is checked: far above any
// real image, and far below what stb_image's length would let it take.
constexpr uint64_t kMaxStreamSize = uint64_t{64} << 20;
// Enough to tell every format by its first bytes.
constexpr std::size_t kFirstRead = 64 * 1024;

// The file read once, whole, and closed again: decoding from memory reads pipes
// and FIFOs as well as regular files. One whose first bytes are no image is
// refused without reading on.
common::WholeFile ReadImageFile(const char* path) {
  const common::PrefixCheck check{kFirstRead, [](const unsigned char* data, std::size_t size) {
    // A run of 0xFF may still be the fill bytes before a JPEG's first marker.
    return DetectImageFileFormat(data, size) != ImageFileFormat::kUnknown ||
           std::all_of(data, data + size, [](unsigned char b) { return b == 0xFF; });
  }};
  common::WholeFileRead read = common::ReadWholeFile(path, {kMaxFileSize, kMaxStreamSize}, &check);
  if (!read) throw std::exception();
  return std::move(read.file);
}

struct PixelsFree {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

uint64_t Magnitude(int value) {
  return static_cast<uint64_t>(value < 0 ? -int64_t{value} : int64_t{value});
}

// The size a header declares; stb_image gives a top-down BMP's height negative.
void CheckDeclaredSize(int width, int height, int channels) {
  if (Magnitude(width) * Magnitude(height) * Magnitude(channels) >= kElementLimit) {
    throw std::length_error("[InferenceTestImage::InferenceTestImage] image size out of range");
  }
}

void CheckImageSize(int width, int height, int channels) {
  if (width <= 0 || height <= 0) throw std::exception();
  CheckDeclaredSize(width, height, channels);
}

[[noreturn]] void ThrowOutOfImage() {
  throw std::invalid_argument("[InferenceTestImage::GetPixelAs3Channels] out of width or height");
}

// Truncated sample position and its fraction; refuses a position past the last pixel.
struct Sample {
  uint32_t first;
  uint32_t second;
  float weight;
};

Sample SampleAt(uint32_t index, float step, uint32_t limit) {
  const float position = static_cast<float>(index) * step;
  if (!(position < 4294967296.0f)) ThrowOutOfImage();
  const uint32_t first = static_cast<uint32_t>(position);
  if (first >= limit) ThrowOutOfImage();
  return {first, std::min(first + 1, limit - 1), position - std::trunc(position)};
}

}  // namespace

InferenceTestImage::InferenceTestImage(const char* filePath) {
  if (filePath == nullptr) throw std::exception();
  int width = 0;
  int height = 0;
  int channels = 0;
  std::unique_ptr<stbi_uc, PixelsFree> pixels;
  {
    const common::WholeFile bytes = ReadImageFile(filePath);
    if (!ImageFileHeaderIsSafe(bytes.data(), bytes.size())) throw std::exception();
    const int length = static_cast<int>(bytes.size());
    // The header alone first, so that an oversized image is refused before decoding.
    if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0) {
      throw std::exception();
    }
    CheckDeclaredSize(width, height, channels);
    if (!ImageFileBytesAreSafe(bytes.data(), bytes.size())) throw std::exception();
    pixels.reset(stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 0));
  }
  if (!pixels) throw std::exception();
  CheckImageSize(width, height, channels);
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                           static_cast<std::size_t>(channels);
  m_Data.assign(pixels.get(), pixels.get() + size);
  m_Width = static_cast<uint32_t>(width);
  m_Height = static_cast<uint32_t>(height);
  m_NumChannels = static_cast<uint32_t>(channels);
}

std::array<uint8_t, 3> InferenceTestImage::GetPixelAs3Channels(uint32_t x, uint32_t y) const {
  if (x >= m_Width || y >= m_Height) ThrowOutOfImage();
  const uint32_t offset = (m_Width * y + x) * m_NumChannels;
  const uint32_t end = m_Width * m_Height * m_NumChannels;
  if (offset > end) {
    throw std::out_of_range("[InferenceTestImage::GetPixelAs3Channels] pixelData out of range");
  }
  std::array<uint8_t, 3> pixel = {0, 0, 0};
  const uint32_t count = std::min<uint32_t>(m_NumChannels, 3);
  for (uint32_t c = 0; c < count && offset + c < m_Data.size(); ++c) {
    pixel[c] = m_Data[offset + c];
  }
  return pixel;
}

std::vector<float> InferenceTestImage::Resize(uint32_t newWidth, uint32_t newHeight,
                                              const std::array<float, 3>& mean,
                                              const std::array<float, 3>& stddev,
                                              float scale) const {
  if (newWidth == 0 || newHeight == 0) {
    throw std::invalid_argument("[InferenceTestImage::Resize] invalid width or height size");
  }
  return ResizeBilinearAndNormalize(*this, newWidth, newHeight, scale, mean, stddev);
}

std::vector<float> ResizeBilinearAndNormalize(const InferenceTestImage& image, uint32_t W,
                                              uint32_t H, float scale,
                                              const std::array<float, 3>& mean,
                                              const std::array<float, 3>& stddev) {
  const uint64_t count = uint64_t{3} * W * H;
  if (count >= kElementLimit) {
    throw std::length_error("[ResizeBilinearAndNormalize] output size out of range");
  }
  std::vector<float> out(static_cast<std::size_t>(count), 0.0f);
  if (count == 0) return out;

  const uint32_t width = image.GetWidth();
  const uint32_t height = image.GetHeight();
  const uint32_t channels = image.GetNumChannels();
  if (width == 0 || height == 0) ThrowOutOfImage();
  const float sx = static_cast<float>(width) / static_cast<float>(W);
  const float sy = static_cast<float>(height) / static_cast<float>(H);

  // Every column samples the same two image columns in every row: work them out once.
  std::vector<Sample> columns(W);
  for (uint32_t x = 0; x < W; ++x) columns[x] = SampleAt(x, sx, width);

  const uint8_t* pixels = image.GetPixelData().data();
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  const uint32_t used = std::min<uint32_t>(channels, 3);
  float* dst = out.data();
  for (uint32_t y = 0; y < H; ++y) {
    const Sample row = SampleAt(y, sy, height);
    const uint8_t* row0 = pixels + row.first * stride;
    const uint8_t* row1 = pixels + row.second * stride;
    const float yw = row.weight;
    for (uint32_t x = 0; x < W; ++x) {
      const Sample& col = columns[x];
      const std::size_t o0 = static_cast<std::size_t>(col.first) * channels;
      const std::size_t o1 = static_cast<std::size_t>(col.second) * channels;
      const float xw = col.weight;
      for (uint32_t c = 0; c < 3; ++c) {
        float p00 = 0.0f, p10 = 0.0f, p01 = 0.0f, p11 = 0.0f;
        if (c < used) {
          p00 = row0[o0 + c];
          p10 = row0[o1 + c];
          p01 = row1[o0 + c];
          p11 = row1[o1 + c];
        }
        const float top = (1.0f - xw) * p00 + xw * p10;
        const float bottom = (1.0f - xw) * p01 + xw * p11;
        const float v = (1.0f - yw) * top + yw * bottom;
        dst[c] = (v / scale - mean[c]) / stddev[c];
      }
      dst += 3;
    }
  }
  return out;
}

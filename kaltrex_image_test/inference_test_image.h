// A decoded image and its bilinear resampling with per-channel normalisation.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Normalisation applied while resampling: (v / scale - mean[c]) / stddev[c].
struct NormalizationParameters {
  float scale = 1.0f;
  std::array<float, 3> mean = {0.0f, 0.0f, 0.0f};
  std::array<float, 3> stddev = {1.0f, 1.0f, 1.0f};
};

// One image decoded into 8-bit channels, interleaved, rows from the top.
class InferenceTestImage {
 public:
  // Throws a plain std::exception when the file cannot be opened or decoded, and
  // std::length_error when its element count would not fit in 32 bits.
  explicit InferenceTestImage(const char* filePath);

  uint32_t GetWidth() const { return m_Width; }
  uint32_t GetHeight() const { return m_Height; }
  uint32_t GetNumChannels() const { return m_NumChannels; }
  const std::vector<uint8_t>& GetPixelData() const { return m_Data; }

  // Channels 0 to 2 of pixel (x, y); channels the image lacks are 0.
  std::array<uint8_t, 3> GetPixelAs3Channels(uint32_t x, uint32_t y) const;

  // 3 x newWidth x newHeight normalised floats, interleaved.
  std::vector<float> Resize(uint32_t newWidth, uint32_t newHeight,
                            const std::array<float, 3>& mean,
                            const std::array<float, 3>& stddev, float scale) const;

 private:
  std::vector<uint8_t> m_Data;
  uint32_t m_Width = 0;
  uint32_t m_Height = 0;
  uint32_t m_NumChannels = 0;
};

// Bilinear resampling of the image to W x H (samples at x * width / W, no
// half-pixel offset) with every value normalised; empty when W or H is 0.
std::vector<float> ResizeBilinearAndNormalize(const InferenceTestImage& image, uint32_t W,
                                              uint32_t H, float scale,
                                              const std::array<float, 3>& mean,
                                              const std::array<float, 3>& stddev);

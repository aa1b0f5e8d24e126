// Fuzz target: an image file through InferenceTestImage, the resampling, normalisation and bytes.
// stb_image is compiled into the target (stb_image_build.cpp) under its sanitizers;
// what the checks accept is decoded a second time with fresh memory filled
// otherwise, and the two decodes must agree byte for byte. An input of less than
// 64 KB is checked and decoded, or refused, within a second, measured twice.
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "image_file_checks.h"
#include "inference_test_image.h"
#include "multiple_input_multiple_output.h"
#include "stb_image_build.h"

namespace {

using fuzzsupport::Check;

// Valid images larger than this are skipped before decoding, so that a campaign
// does not end at the memory limit on a large picture.
constexpr uint64_t kMaxPixels = uint64_t{1} << 20;

// The checks bound the work of a decode by the file's data, and the images
// larger than kMaxPixels are skipped: a small input that takes longer than this
// holds work that the checks miss.
constexpr size_t kSmallInput = 64 * 1024;
constexpr std::chrono::milliseconds kMaxCheckAndDecode{1000};

using Duration = std::chrono::steady_clock::duration;

long long Milliseconds(Duration d) {
  return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// The time of the checks and the decode, or of the refusal; the image, when decoded.
Duration TimeDecode(const std::string& path, std::unique_ptr<InferenceTestImage>& image) {
  const auto start = std::chrono::steady_clock::now();
  try {
    image = std::make_unique<InferenceTestImage>(path.c_str());
  } catch (const std::exception&) {
    // Refused or undecodable: what the program reports as such.
    image.reset();
  }
  return std::chrono::steady_clock::now() - start;
}

// Other work on the machine can slow one run down: a small input over the limit
// is measured again, and fails when it is over it again.
void CheckTime(Duration took, const std::string& path, size_t size) {
  if (size >= kSmallInput || took <= kMaxCheckAndDecode) return;
  std::unique_ptr<InferenceTestImage> again;
  const Duration retook = TimeDecode(path, again);
  if (retook <= kMaxCheckAndDecode) return;
  std::fprintf(stderr, "check and decode of %zu bytes took %lld ms, then %lld ms\n", size,
               Milliseconds(took), Milliseconds(retook));
  std::abort();
}

uint64_t Magnitude(int value) { return static_cast<uint64_t>(value < 0 ? -int64_t{value} : value); }

struct DecodedFree {
  void operator()(unsigned char* pixels) const { fuzzstb::FreeDecoded(pixels); }
};

// The second decode gives the image's size and every byte of its pixels.
void CheckSecondDecode(const uint8_t* data, size_t size, const InferenceTestImage& image) {
  const fuzzstb::Decoded again = fuzzstb::DecodeAgain(data, size);
  const std::unique_ptr<unsigned char, DecodedFree> pixels(again.pixels);
  Check(pixels != nullptr);
  Check(uint64_t(again.width) == image.GetWidth() && uint64_t(again.height) == image.GetHeight() &&
        uint64_t(again.channels) == image.GetNumChannels());
  const std::vector<uint8_t>& own = image.GetPixelData();
  Check(std::equal(own.begin(), own.end(), pixels.get()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsupport::MemoryFile file;
  int width = 0, height = 0, channels = 0;
  if (ImageFileHeaderIsSafe(data, size) &&
      stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels) != 0 &&
      Magnitude(width) * Magnitude(height) > kMaxPixels) {
    return 0;
  }
  const std::string& path = file.Hold(data, size);
  std::unique_ptr<InferenceTestImage> decoded;
  CheckTime(TimeDecode(path, decoded), path, size);
  if (!decoded) return 0;
  const InferenceTestImage& image = *decoded;
  const uint32_t w = image.GetWidth(), h = image.GetHeight(), c = image.GetNumChannels();
  Check(w > 0 && h > 0 && c >= 1 && c <= 4);
  Check(image.GetPixelData().size() == uint64_t{w} * h * c);
  CheckSecondDecode(data, size, image);

  // At its own size with the default normalisation the image comes out unchanged.
  const std::array<float, 3> zero = {0.0f, 0.0f, 0.0f}, one = {1.0f, 1.0f, 1.0f};
  const std::vector<float> own = ResizeBilinearAndNormalize(image, w, h, 1.0f, zero, one);
  Check(own.size() == uint64_t{3} * w * h);
  for (uint32_t y = 0; y < h; y += 1 + h / 7) {
    for (uint32_t x = 0; x < w; x += 1 + w / 7) {
      const std::array<uint8_t, 3> pixel = image.GetPixelAs3Channels(x, y);
      for (uint32_t k = 0; k < 3; ++k) Check(own[(uint64_t{y} * w + x) * 3 + k] == pixel[k]);
    }
  }

  const std::array<float, 3> mean = {123.675f, 116.28f, 103.53f};
  const std::array<float, 3> stddev = {58.395f, 57.12f, 57.375f};
  const std::vector<float> tensor = image.Resize(7, 5, mean, stddev, 1.0f);
  Check(tensor.size() == 3u * 7 * 5);
  uint32_t sum = 0;
  for (const float value : tensor) sum += velmor::ToByte(value);
  Check(sum <= 255u * 3 * 7 * 5);
  return 0;
}

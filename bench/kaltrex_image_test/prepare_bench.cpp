// Input tensor preparation for a 1920x1080 quality-90 JPEG: decode against resize and normalise.
#include "inference_test_image.h"
#include "multiple_input_multiple_output.h"
#include "photo_picture.h"

#include <stb_image_write.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The picture is 1920x1080, and every resize produces a 224x224 result.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr uint32_t kSide = 224;
// Per-channel values handed to Resize; BM_ResizeNormalizeToBytes passes zeros and ones in their
// place.
const std::array<float, 3> kMean = {123.675f, 116.28f, 103.53f};
const std::array<float, 3> kStddev = {58.395f, 57.12f, 57.375f};

// The JPEG file, written once and removed at exit.
class JpegFile {
 public:
  JpegFile() {
    path_ = (std::filesystem::temp_directory_path() /
             ("kaltrex_bench_" + std::to_string(getpid()) + ".jpg"))
                .string();
    const std::vector<uint8_t> rgb = bench::PhotoPicture(kWidth, kHeight, 3);
    // stbi_write_jpg returns 0 when it fails, and that failure throws from the constructor.
    if (stbi_write_jpg(path_.c_str(), kWidth, kHeight, 3, rgb.data(), 90) == 0) {
      throw std::runtime_error("cannot write " + path_);
    }
  }
  ~JpegFile() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const JpegFile& Jpeg() {
  // Written on the first call from whichever benchmark runs first, and removed by the destructor
  // at exit.
  static const JpegFile file;
  return file;
}

void BM_Decode(benchmark::State& state) {
  const std::string& path = Jpeg().path();
  for (auto _ : state) {
    // A fresh image on each iteration, so each timing covers reading and decoding the file.
    InferenceTestImage image(path.c_str());
    benchmark::DoNotOptimize(image.GetPixelData().data());
  }
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_ResizeNormalize(benchmark::State& state) {
  // Decoded once before the loop, so only Resize is timed.
  const InferenceTestImage image(Jpeg().path().c_str());
  for (auto _ : state) {
    std::vector<float> data = image.Resize(kSide, kSide, kMean, kStddev, 1.0f);
    benchmark::DoNotOptimize(data.data());
  }
}
BENCHMARK(BM_ResizeNormalize)->Unit(benchmark::kMillisecond);

void BM_ResizeNormalizeToBytes(benchmark::State& state) {
  const InferenceTestImage image(Jpeg().path().c_str());
  for (auto _ : state) {
    const std::vector<float> data = image.Resize(kSide, kSide, {0, 0, 0}, {1, 1, 1}, 1.0f);
    std::vector<uint8_t> bytes(data.size());
    // Each float goes through velmor::ToByte, so the timing includes the conversion to bytes.
    std::transform(data.begin(), data.end(), bytes.begin(), velmor::ToByte);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_ResizeNormalizeToBytes)->Unit(benchmark::kMillisecond);

void BM_PrepareImageTensorBytes(benchmark::State& state) {
  const NormalizationParameters params;
  for (auto _ : state) {
    // The whole path from the file to tensor bytes runs on each iteration, with default
    // NormalizationParameters.
    std::vector<uint8_t> bytes =
        velmor::PrepareImageTensor<uint8_t>(Jpeg().path(), kSide, kSide, params, false);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_PrepareImageTensorBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

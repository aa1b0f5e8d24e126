// The image file checks against stbi_load on 4000x3000 PNG files and a progressive JPEG.
#include "image_file_checks.h"
#include "image_writers.h"
#include "photo_picture.h"

#include <stb_image.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A 4000x3000 picture holds 12,000,000 pixels: 36,000,000 bytes as RGB and 48,000,000 as RGBA
// before encoding.
constexpr uint32_t kWidth = 4000;
constexpr uint32_t kHeight = 3000;

// Each kind selects one file built by FileBytes and one pair of benchmarks registered at the end;
// its integer value also goes into the file's name.
enum class Kind { kPngRgb, kPngRgba, kPngPalette, kPngInterlaced, kJpegProgressive, kPngGraphics };

std::vector<uint8_t> Picture(uint32_t channels) {
  return bench::PhotoPicture(kWidth, kHeight, channels);
}

// Builds the whole encoded file in memory for one kind; every PNG case sets the layout's level to
// 6, so that setting is the same across the PNG files.
std::string FileBytes(Kind kind) {
  switch (kind) {
    case Kind::kPngRgb:
    case Kind::kPngInterlaced: {
      const bool interlaced = kind == Kind::kPngInterlaced;
      kit::PngLayout layout;
      layout.level = 6;
      return kit::PngFile(kWidth, kHeight, 8, 2,
                          kit::FilteredPngRows(Picture(3), kWidth, kHeight, 3, interlaced), "",
                          interlaced ? 1 : 0, layout);
    }
    case Kind::kPngRgba: {
      kit::PngLayout layout;
      layout.level = 6;
      return kit::PngFile(kWidth, kHeight, 8, 6,
                          kit::FilteredPngRows(Picture(4), kWidth, kHeight, 4, false), "", 0,
                          layout);
    }
    case Kind::kPngPalette: {
      // 200 colours: 8 levels of red, 5 of green and 5 of blue.
      std::string palette;
      // With red outermost, entry r*25 + g*5 + b holds r*255/7 of red, g*255/4 of green and
      // b*255/4 of blue, so 8*5*5 = 200 entries of three bytes; r = 3 gives 109.
      for (int r = 0; r < 8; ++r) {
        for (int g = 0; g < 5; ++g) {
          for (int b = 0; b < 5; ++b) {
            palette += static_cast<char>(r * 255 / 7);
            palette += static_cast<char>(g * 255 / 4);
            palette += static_cast<char>(b * 255 / 4);
          }
        }
      }
      const std::vector<uint8_t> rgb = Picture(3);
      std::vector<uint8_t> indices(static_cast<std::size_t>(kWidth) * kHeight);
      for (std::size_t i = 0; i < indices.size(); ++i) {
        // Each channel is cut to the palette's levels by integer division and combined in the
        // palette's order: (200, 100, 250) gives 200*8/256 = 6, 100*5/256 = 1 and 250*5/256 = 4,
        // so index 6*25 + 1*5 + 4 = 159. The largest possible index is 7*25 + 4*5 + 4 = 199,
        // inside the 200 entries.
        indices[i] = static_cast<uint8_t>(rgb[i * 3] * 8 / 256 * 25 + rgb[i * 3 + 1] * 5 / 256 * 5 +
                                          rgb[i * 3 + 2] * 5 / 256);
      }
      // Unfiltered rows, as libpng writes a palette image.
      std::string rows;
      for (uint32_t y = 0; y < kHeight; ++y) {
        // Each row is one zero filter byte followed by kWidth index bytes: 3000 rows of 4001
        // bytes.
        rows.push_back('\0');
        rows.append(reinterpret_cast<const char*>(indices.data()) + std::size_t{y} * kWidth, kWidth);
      }
      kit::PngLayout layout;
      layout.level = 6;
      return kit::PngFile(kWidth, kHeight, 8, 3, rows, palette, 0, layout);
    }
    case Kind::kPngGraphics: {
      // Flat areas and thin lines, as in a chart or a screenshot: mostly matches.
      std::vector<uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
      for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
          // Blocks of 250x200 pixels cycle through seven shades, and every 125th column and 100th
          // row is a line of value 40; at x = 600, y = 450 the area is (2 + 2*3) % 7 = 1, giving
          // 110, 140 and 170.
          const uint32_t area = (x / 250 + y / 200 * 3) % 7;
          const bool line = x % 125 == 0 || y % 100 == 0;
          for (uint32_t c = 0; c < 3; ++c) {
            rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3 + c] =
                static_cast<uint8_t>(line ? 40 : 90 + area * 20 + c * 30);
          }
        }
      }
      kit::PngLayout layout;
      layout.level = 6;
      return kit::PngFile(kWidth, kHeight, 8, 2,
                          kit::FilteredPngRows(rgb, kWidth, kHeight, 3, false), "", 0, layout);
    }
    case Kind::kJpegProgressive: {
      kit::JpegLayout layout{{{2, 2}, {1, 1}, {1, 1}}, kit::StandardProgressiveScans(3)};
      return kit::ProgressiveJpeg(Picture(3), kWidth, kHeight, 3, layout);
    }
  }
  throw std::logic_error("unknown kind");
}

// A benchmark file, written once and removed at exit.
class BenchFile {
 public:
  // The process id and the kind's number keep concurrent runs and different kinds apart: process
  // 4242 with kPngPalette gives kaltrex_checks_bench_4242_2.png. The bytes stay in memory too,
  // because BM_Checks reads them there while BM_StbiLoad reads the file.
  explicit BenchFile(Kind kind)
      : path_((std::filesystem::temp_directory_path() /
               ("kaltrex_checks_bench_" + std::to_string(getpid()) + "_" +
                std::to_string(static_cast<int>(kind)) +
                (kind == Kind::kJpegProgressive ? ".jpg" : ".png")))
                  .string()),
        bytes_(FileBytes(kind)) {
    std::ofstream out(path_, std::ios::binary);
    out.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path_);
  }
  ~BenchFile() { std::filesystem::remove(path_); }
  BenchFile(const BenchFile&) = delete;
  BenchFile& operator=(const BenchFile&) = delete;

  const std::string& path() const { return path_; }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes_.data()); }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::string path_;
  std::string bytes_;
};

// Each file is made when a benchmark first needs it.
template <Kind kind>
const BenchFile& FileOf() {
  // Built on the first call, which each benchmark makes before its timed loop, so the encoding is
  // not timed; a kind whose two benchmarks are both filtered out is never built.
  static const BenchFile file(kind);
  return file;
}

struct PixelsFree {
  // Frees stb's pixel buffer as each iteration ends, so the free is timed along with the load.
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

void BM_Checks(benchmark::State& state, const BenchFile& (*fileOf)()) {
  const BenchFile& file = fileOf();
  for (auto _ : state) {
    // The byte check runs only after the header check passes; a refusal ends the benchmark with an
    // error instead of timing an early stop.
    const bool safe = ImageFileHeaderIsSafe(file.data(), file.size()) &&
                      ImageFileBytesAreSafe(file.data(), file.size());
    if (!safe) {
      state.SkipWithError("the checks refuse the file");
      break;
    }
  }
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}

void BM_StbiLoad(benchmark::State& state, const BenchFile& (*fileOf)()) {
  const BenchFile& file = fileOf();
  for (auto _ : state) {
    int width = 0, height = 0, channels = 0;
    const std::unique_ptr<stbi_uc, PixelsFree> pixels(
        stbi_load(file.path().c_str(), &width, &height, &channels, 0));
    if (!pixels) {
      state.SkipWithError(stbi_failure_reason());
      break;
    }
    benchmark::DoNotOptimize(pixels.get());
  }
}

// Both benchmarks get the same name and the same FileOf instance, so they measure one shared file
// and their results sit side by side.
#define CHECKS_AGAINST_STBI_LOAD(name, kind)                                         \
  BENCHMARK_CAPTURE(BM_Checks, name, &FileOf<kind>)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(BM_StbiLoad, name, &FileOf<kind>)->Unit(benchmark::kMillisecond)

CHECKS_AGAINST_STBI_LOAD(png_rgb, Kind::kPngRgb);
CHECKS_AGAINST_STBI_LOAD(png_rgba, Kind::kPngRgba);
CHECKS_AGAINST_STBI_LOAD(png_palette_200_colours, Kind::kPngPalette);
CHECKS_AGAINST_STBI_LOAD(png_interlaced_rgb, Kind::kPngInterlaced);
CHECKS_AGAINST_STBI_LOAD(png_rgb_graphics, Kind::kPngGraphics);
CHECKS_AGAINST_STBI_LOAD(jpeg_progressive, Kind::kJpegProgressive);

}  // namespace

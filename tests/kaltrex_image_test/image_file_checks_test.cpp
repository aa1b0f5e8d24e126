// The image file checks called directly: each fixture's verdict, random palette PNGs, wide rows.
#include "image_file_checks.h"
#include "image_files.h"
#include "image_writers.h"

#include <stb_image.h>

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

const uint8_t* BytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct Verdict {
  std::string name;
  std::string bytes;
  bool safe;
};

void PrintTo(const Verdict& v, std::ostream* out) { *out << v.name; }

std::vector<Verdict> FixtureVerdicts() {
  std::vector<Verdict> verdicts;
  for (kit::HostileFile& file : kit::HostileImageFiles()) {
    verdicts.push_back({std::move(file.name), std::move(file.bytes), false});
  }
  for (kit::ImageFile& file : kit::ValidImageFiles()) {
    verdicts.push_back({std::move(file.name), std::move(file.bytes), true});
  }
  return verdicts;
}

class FixtureVerdictTest : public ::testing::TestWithParam<Verdict> {};

// The checks refuse each hostile file themselves, not stb_image after them.
TEST_P(FixtureVerdictTest, IsTheChecksOwn) {
  const Verdict& v = GetParam();
  EXPECT_EQ(ImageFileBytesAreSafe(BytesOf(v.bytes), v.bytes.size()), v.safe);
  if (v.safe) {
    EXPECT_TRUE(ImageFileHeaderIsSafe(BytesOf(v.bytes), v.bytes.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureVerdictTest, ::testing::ValuesIn(FixtureVerdicts()),
                         [](const ::testing::TestParamInfo<Verdict>& info) {
                           return kit::TestNameOf(info.param.name);
                         });

// xorshift64*: the same numbers on every target.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Below(uint32_t n) {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>(((state_ * 0x2545F4914F6CDD1Dull) >> 32) % n);
  }

 private:
  uint64_t state_;
};

struct PalettePng {
  std::string bytes;
  bool withinPalette;
  std::vector<uint8_t> rgb;
};

// A palette PNG of 1, 2, 4 or 8 bits, interlaced or not, of random size and
// indices: all within the palette (uniform, or a random walk, whose neighbours
// give the Paeth predictor ties), or one past it anywhere or at a row's end.
// Every row has a random filter, a pass's first among them, and the padding
// bits of its last byte are random.
PalettePng RandomPalettePng(uint32_t seed) {
  Random random(seed);
  const uint32_t depth = 1u << (seed % 4);
  const bool interlaced = seed / 4 % 2 != 0;
  const uint32_t kind = seed / 8 % 4;
  const uint32_t width = 1 + random.Below(40), height = 1 + random.Below(20);
  const uint32_t levels = 1u << depth;
  const uint32_t entries = 1 + random.Below(std::min(levels - 1, 64u));

  std::vector<uint8_t> indices(std::size_t{width} * height);
  uint32_t walk = random.Below(entries);
  for (uint8_t& index : indices) {
    if (kind == 1) {
      walk = (walk + entries + random.Below(3) - 1) % entries;
      index = static_cast<uint8_t>(walk);
    } else {
      index = static_cast<uint8_t>(random.Below(entries));
    }
  }
  if (kind >= 2) {
    const uint32_t y = random.Below(height);
    const uint32_t x = kind == 2 ? random.Below(width) : width - 1;
    indices[std::size_t{y} * width + x] =
        static_cast<uint8_t>(entries + random.Below(levels - entries));
  }

  const std::string rows = kit::PackedPngRows(
      width, height, depth, interlaced,
      [&](uint32_t x, uint32_t y) { return indices[std::size_t{y} * width + x]; },
      [&](uint32_t, std::vector<uint8_t>& row, uint32_t padding) {
        row.back() = static_cast<uint8_t>(row.back() | random.Below(1u << padding));
        return static_cast<uint8_t>(random.Below(5));
      });

  std::string palette;
  for (uint32_t i = 0; i < 3 * entries; ++i) {
    palette.push_back(static_cast<char>(random.Below(256)));
  }
  kit::PngLayout layout;
  layout.level = 6;
  PalettePng png{kit::PngFile(width, height, static_cast<uint8_t>(depth), 3, rows, palette,
                              interlaced ? 1 : 0, layout),
                 true,
                 {}};
  for (const uint8_t index : indices) {
    if (index >= entries) {
      png.withinPalette = false;
      continue;
    }
    png.rgb.insert(png.rgb.end(), palette.begin() + index * 3, palette.begin() + index * 3 + 3);
  }
  return png;
}

struct PixelsFree {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

class RandomPalettePngTest : public ::testing::TestWithParam<uint32_t> {};

// The verdict is that of the indices written; stb_image decodes an accepted
// file into the pixels written, so the file is what the test means it to be.
TEST_P(RandomPalettePngTest, VerdictIsThatOfTheIndicesWritten) {
  const PalettePng png = RandomPalettePng(GetParam());
  ASSERT_EQ(ImageFileBytesAreSafe(BytesOf(png.bytes), png.bytes.size()), png.withinPalette);
  if (!png.withinPalette) return;
  int width = 0, height = 0, channels = 0;
  const std::unique_ptr<stbi_uc, PixelsFree> pixels(stbi_load_from_memory(
      BytesOf(png.bytes), static_cast<int>(png.bytes.size()), &width, &height, &channels, 0));
  ASSERT_TRUE(pixels) << stbi_failure_reason();
  ASSERT_EQ(channels, 3);
  EXPECT_EQ(std::vector<uint8_t>(pixels.get(), pixels.get() + png.rgb.size()), png.rgb);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomPalettePngTest, ::testing::Range(0u, 96u));

// Resident bytes of this process now.
uint64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// A palette PNG that declares interlaced rows of 2^28 pixels and whose data ends
// before the first row: the check's buffers hold what arrives, so a child that
// runs it stays close to its parent's size.
TEST(ImageFileChecksTest, RowsDeclaredWideTakeNoMemoryBeforeTheirData) {
  const std::string png =
      kit::PngFile(1u << 28, 1, 8, 3, std::string(8, '\0'), std::string(3, '\x7F'), 1);
  const uint64_t parent = ResidentBytes();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(ImageFileBytesAreSafe(BytesOf(png), png.size()) ? 0 : 1);
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const uint64_t peak = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
  EXPECT_LT(peak, parent + (uint64_t{32} << 20)) << "peak " << peak << ", parent " << parent;
}

}  // namespace

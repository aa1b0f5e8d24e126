// Image decoding, pixel access, bilinear resampling, normalisation, byte and planar conversion.
#include "image_fixtures.h"
#include "inference_test_image.h"
#include "multiple_input_multiple_output.h"

#include <temp_dir.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

using kit::Pixels;

// A mean of zero and a standard deviation of one leave each value changed only by the scale.
const std::array<float, 3> kZero = {0.0f, 0.0f, 0.0f};
const std::array<float, 3> kOne = {1.0f, 1.0f, 1.0f};

class ImageTest : public ::testing::Test {
 protected:
  // Every call without a name writes to image.png, so a later call replaces the earlier file.
  std::string Png(const Pixels& pixels, const std::string& name = "image.png") {
    const std::string path = (dir_ / name).string();
    kit::WritePng(path, pixels);
    return path;
  }
  testsupport::TempDir dir_;
};

// Expects the plain std::exception that an undecodable image raises.
template <typename F>
void ExpectPlainException(F&& f) {
  // Only std::exception is caught, and typeid then rejects every derived type such as
  // std::runtime_error. An exception of an unrelated type escapes and fails the test.
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_EQ(typeid(e), typeid(std::exception)) << e.what();
  }
}

// Catches E or any type derived from it and compares what() exactly. An exception of another type
// escapes the test.
template <typename E, typename F>
void ExpectThrowWithText(F&& f, const std::string& text) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const E& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

TEST_F(ImageTest, DecodesPpmAndPngWithTheirOwnChannels) {
  const Pixels rgb{2, 1, 3, {0, 100, 200, 100, 200, 0}};
  const std::string ppm = (dir_ / "a.ppm").string();
  kit::WritePpm(ppm, rgb);
  const InferenceTestImage fromPpm(ppm.c_str());
  EXPECT_EQ(fromPpm.GetWidth(), 2u);
  EXPECT_EQ(fromPpm.GetHeight(), 1u);
  EXPECT_EQ(fromPpm.GetNumChannels(), 3u);
  EXPECT_EQ(fromPpm.GetPixelData(), rgb.data);

  // The loop covers grey, grey with alpha, RGB and RGBA, and the decoded channel count must follow
  // the file each time.
  for (uint32_t channels = 1; channels <= 4; ++channels) {
    const Pixels p = kit::Pattern(5, 3, channels);
    const InferenceTestImage image(Png(p).c_str());
    EXPECT_EQ(image.GetNumChannels(), channels);
    EXPECT_EQ(image.GetPixelData(), p.data) << channels << " channels";
  }
}

TEST_F(ImageTest, UndecodableFilesRaiseAPlainException) {
  testsupport::WriteFile(dir_ / "text.png", "not an image\n");
  testsupport::WriteFile(dir_ / "empty.png", "");
  const std::string png = testsupport::ReadFile(Png(kit::Pattern(16, 16, 3)));
  // Keeps the first half of a valid 16 x 16 PNG, so the header is intact but the data stops short.
  testsupport::WriteFile(dir_ / "truncated.png", png.substr(0, png.size() / 2));
  for (const std::string name : {"missing.png", "text.png", "empty.png", "truncated.png"}) {
    SCOPED_TRACE(name);
    ExpectPlainException([&] { InferenceTestImage image((dir_ / name).string().c_str()); });
  }
  // An empty path, a null pointer and a directory path must all raise the same plain exception.
  ExpectPlainException([] { InferenceTestImage image(""); });
  ExpectPlainException([] { InferenceTestImage image(nullptr); });
  ExpectPlainException([&] { InferenceTestImage image(dir_.str().c_str()); });
}

TEST_F(ImageTest, RefusesAnImageTooLargeForThirtyTwoBitCountsBeforeDecoding) {
  // A header of 65536 x 65536 RGB pixels and no pixel data at all.
  testsupport::WriteFile(dir_ / "huge.ppm", "P6\n65536 65536\n255\n");
  const std::string path = (dir_ / "huge.ppm").string();
  ExpectThrowWithText<std::length_error>(
      [&] { InferenceTestImage image(path.c_str()); },
      "[InferenceTestImage::InferenceTestImage] image size out of range");
}

TEST_F(ImageTest, PixelAccessKeepsThreeChannelsAndChecksBounds) {
  const InferenceTestImage grey(Png({2, 1, 1, {7, 9}}).c_str());
  // A grey value lands in channel 0 with channels 1 and 2 at zero, and grey alpha shows up as
  // channel 1. RGBA drops its fourth byte, so pixel (0, 1) is the second row's 5, 6, 7.
  EXPECT_EQ(grey.GetPixelAs3Channels(1, 0), (std::array<uint8_t, 3>{9, 0, 0}));
  const InferenceTestImage greyAlpha(Png({1, 1, 2, {7, 250}}, "ga.png").c_str());
  EXPECT_EQ(greyAlpha.GetPixelAs3Channels(0, 0), (std::array<uint8_t, 3>{7, 250, 0}));
  const InferenceTestImage rgba(Png({1, 2, 4, {1, 2, 3, 4, 5, 6, 7, 8}}, "rgba.png").c_str());
  EXPECT_EQ(rgba.GetPixelAs3Channels(0, 1), (std::array<uint8_t, 3>{5, 6, 7}));

  const std::string text = "[InferenceTestImage::GetPixelAs3Channels] out of width or height";
  ExpectThrowWithText<std::invalid_argument>([&] { rgba.GetPixelAs3Channels(1, 0); }, text);
  ExpectThrowWithText<std::invalid_argument>([&] { rgba.GetPixelAs3Channels(0, 2); }, text);
  // 0xFFFFFFFF is refused as out of width; it does not wrap round to a valid column.
  ExpectThrowWithText<std::invalid_argument>([&] { rgba.GetPixelAs3Channels(0xFFFFFFFFu, 0); },
                                             text);
}

// W and H are the output size, and expected holds W*H*3 values in interleaved order.
struct ResizeCase {
  const char* name;
  Pixels image;
  uint32_t W, H;
  float scale;
  std::array<float, 3> mean, stddev;
  std::vector<float> expected;
};

class ResizeTest : public ImageTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeTest, GivesTheExpectedValues) {
  const ResizeCase& c = GetParam();
  const InferenceTestImage image(Png(c.image).c_str());
  EXPECT_EQ(image.Resize(c.W, c.H, c.mean, c.stddev, c.scale), c.expected);
}

// Cases go through a function: braced temporaries holding an image inside a case
// make GCC 12 at -O3 warn that their vectors may be used uninitialized.
ResizeCase MakeResizeCase(const char* name, Pixels image, uint32_t W, uint32_t H, float scale,
                          const std::array<float, 3>& mean, const std::array<float, 3>& stddev,
                          std::vector<float> expected) {
  return {name, std::move(image), W, H, scale, mean, stddev, std::move(expected)};
}

// Worked case for TwoByOne: sx = 2/4 = 0.5. At x=1, fx=0.5, so the pixel averages columns 0 and 1,
// giving 50, 150, 100. At x=2 and x=3, x0 is 1 and x1 is clamped to 1, so column 1 repeats. For
// the normalisation cases: 10/2 - 1 = 4, divided by 0.5 gives 8. Per channel, (30 - 3)/4 = 6.75,
// and grey's zero channels give (0 - 2)/2 = -1 and (0 - 3)/4 = -0.75.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResizeTest,
    ::testing::Values(
        MakeResizeCase("TwoByOneToFourByOneRepeatsTheLastColumn",
                       {2, 1, 3, {0, 100, 200, 100, 200, 0}}, 4, 1, 1.0f, kZero, kOne,
                       {0, 100, 200, 50, 150, 100, 100, 200, 0, 100, 200, 0}),
        MakeResizeCase("OnePixelToTwoByTwo", {1, 1, 3, {9, 8, 7}}, 2, 2, 1.0f, kZero, kOne,
                       {9, 8, 7, 9, 8, 7, 9, 8, 7, 9, 8, 7}),
        MakeResizeCase("OwnSizeIsUnchanged", {2, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                       2, 2, 1.0f, kZero, kOne, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
        MakeResizeCase("ScaleThenMeanThenStddev", {1, 1, 3, {10, 20, 30}}, 1, 1, 2.0f,
                       {1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, {8, 18, 28}),
        MakeResizeCase("PerChannelMeanAndStddev", {1, 1, 3, {10, 20, 30}}, 1, 1, 1.0f,
                       {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 4.0f}, {9, 9, 6.75f}),
        MakeResizeCase("GreyFillsChannelsOneAndTwoWithNormalisedZero", {2, 1, 1, {40, 80}}, 2,
                       1, 2.0f, {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 4.0f},
                       {19, -1, -0.75f, 39, -1, -0.75f}),
        MakeResizeCase("DownsamplingPicksEveryOtherPixel",
                       {4, 1, 3, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}}, 2, 1, 1.0f, kZero, kOne,
                       {1, 1, 1, 3, 3, 3}),
        MakeResizeCase("VerticalInterpolation", {1, 2, 3, {0, 0, 0, 100, 200, 40}}, 1, 4, 1.0f,
                       kZero, kOne, {0, 0, 0, 50, 100, 20, 100, 200, 40, 100, 200, 40})),
    [](const ::testing::TestParamInfo<ResizeCase>& info) { return info.param.name; });

TEST_F(ImageTest, AlphaDoesNotChangeTheTensor) {
  const Pixels rgba = kit::Pattern(7, 5, 4);
  Pixels rgb{7, 5, 3, {}};
  // Dropping every byte with i % 4 == 3 removes the alpha samples and leaves the same RGB values.
  // Equal tensors therefore mean alpha is ignored.
  for (std::size_t i = 0; i < rgba.data.size(); ++i) {
    if (i % 4 != 3) rgb.data.push_back(rgba.data[i]);
  }
  const InferenceTestImage withAlpha(Png(rgba, "rgba.png").c_str());
  const InferenceTestImage without(Png(rgb, "rgb.png").c_str());
  EXPECT_EQ(withAlpha.Resize(3, 11, kZero, kOne, 1.0f), without.Resize(3, 11, kZero, kOne, 1.0f));
}

TEST_F(ImageTest, ZeroSizes) {
  const InferenceTestImage image(Png({1, 1, 3, {1, 2, 3}}).c_str());
  // With a zero width or height, ResizeBilinearAndNormalize returns an empty vector, while Resize
  // refuses the same sizes with std::invalid_argument.
  EXPECT_TRUE(ResizeBilinearAndNormalize(image, 0, 5, 1.0f, kZero, kOne).empty());
  EXPECT_TRUE(ResizeBilinearAndNormalize(image, 5, 0, 1.0f, kZero, kOne).empty());
  const std::string text = "[InferenceTestImage::Resize] invalid width or height size";
  ExpectThrowWithText<std::invalid_argument>([&] { image.Resize(0, 5, kZero, kOne, 1.0f); }, text);
  ExpectThrowWithText<std::invalid_argument>([&] { image.Resize(5, 0, kZero, kOne, 1.0f); }, text);
}

TEST_F(ImageTest, RefusesOutputSizesThatReachThirtyTwoBitCounts) {
  const InferenceTestImage image(Png({1, 1, 3, {1, 2, 3}}).c_str());
  // 37838 x 37838 x 3 is just past 2^32; 65536 x 65536 x 3 wraps to 0 in 32 bits.
  for (const uint32_t side : {37838u, 65536u}) {
    // Both sides must be refused as std::length_error before any output vector is allocated.
    ExpectThrowWithText<std::length_error>(
        [&] { image.Resize(side, side, kZero, kOne, 1.0f); },
        "[ResizeBilinearAndNormalize] output size out of range");
  }
}

// The resampling as the arithmetic is stated, one pixel fetch at a time.
std::vector<float> Reference(const InferenceTestImage& image, uint32_t W, uint32_t H, float scale,
                             const std::array<float, 3>& mean, const std::array<float, 3>& stddev) {
  // Values are stored at (y*W + x)*3 + c, three channels per output pixel whatever the source has.
  std::vector<float> out(3u * W * H, 0.0f);
  // The source coordinate is output index times source/output size, with no half-pixel offset.
  // Truncation then picks x0, and the fractional part becomes the weight.
  const float sx = static_cast<float>(image.GetWidth()) / static_cast<float>(W);
  const float sy = static_cast<float>(image.GetHeight()) / static_cast<float>(H);
  for (uint32_t y = 0; y < H; ++y) {
    const float fy = static_cast<float>(y) * sy;
    const uint32_t y0 = static_cast<uint32_t>(fy);
    const float yw = fy - std::trunc(fy);
    // y1 (and x1 below) is clamped to the last row or column, so at the bottom and right edges
    // both neighbours are the same pixel.
    const uint32_t y1 = std::min(y0 + 1, image.GetHeight() - 1);
    for (uint32_t x = 0; x < W; ++x) {
      const float fx = static_cast<float>(x) * sx;
      const uint32_t x0 = static_cast<uint32_t>(fx);
      const float xw = fx - std::trunc(fx);
      const uint32_t x1 = std::min(x0 + 1, image.GetWidth() - 1);
      const auto p00 = image.GetPixelAs3Channels(x0, y0);
      const auto p10 = image.GetPixelAs3Channels(x1, y0);
      const auto p01 = image.GetPixelAs3Channels(x0, y1);
      const auto p11 = image.GetPixelAs3Channels(x1, y1);
      for (uint32_t c = 0; c < 3; ++c) {
        const float top = (1 - xw) * static_cast<float>(p00[c]) + xw * static_cast<float>(p10[c]);
        const float bottom =
            (1 - xw) * static_cast<float>(p01[c]) + xw * static_cast<float>(p11[c]);
        const float v = (1 - yw) * top + yw * bottom;
        // The interpolated value is divided by scale first, then the mean is subtracted, then the
        // result is divided by stddev.
        out[(y * W + x) * 3 + c] = (v / scale - mean[c]) / stddev[c];
      }
    }
  }
  return out;
}

TEST_F(ImageTest, MatchesTheStatedArithmeticBitForBit) {
  const std::array<float, 3> mean = {123.675f, 116.28f, 103.53f};
  const std::array<float, 3> stddev = {58.395f, 57.12f, 57.375f};
  struct Case {
    uint32_t width, height, channels, W, H;
  };
  // The cases cover downsampling and upsampling, one to four source channels, and square and
  // non-square outputs.
  for (const Case c : {Case{37, 23, 3, 11, 7}, Case{13, 9, 4, 29, 31}, Case{17, 19, 1, 17, 5},
                       Case{3, 97, 2, 224, 224}, Case{191, 107, 3, 224, 224},
                       Case{480, 270, 3, 224, 224}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                 std::to_string(c.W) + "x" + std::to_string(c.H));
    const InferenceTestImage image(Png(kit::Pattern(c.width, c.height, c.channels)).c_str());
    const std::vector<float> fast = image.Resize(c.W, c.H, mean, stddev, 255.0f);
    const std::vector<float> slow = Reference(image, c.W, c.H, 255.0f, mean, stddev);
    ASSERT_EQ(fast.size(), slow.size());
    // The comparison is done with memcmp on the bytes, so Resize must carry out the float
    // operations in exactly the order the reference uses.
    EXPECT_EQ(std::memcmp(fast.data(), slow.data(), fast.size() * sizeof(float)), 0);
  }
}

// The same bits on every target: a digest of one resampling, taken on x86-64.
TEST_F(ImageTest, GivesTheSameBitsOnEveryTarget) {
  const std::array<float, 3> mean = {0.485f, 0.456f, 0.406f};
  const std::array<float, 3> stddev = {0.229f, 0.224f, 0.225f};
  const InferenceTestImage image(Png(kit::Pattern(191, 107, 3)).c_str());
  const std::vector<float> values = image.Resize(224, 224, mean, stddev, 255.0f);
  // FNV-1a 64-bit offset basis and prime, applied to each float's whole 32-bit pattern rather than
  // to its individual bytes.
  uint64_t digest = 14695981039346656037ull;
  for (const float v : values) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    digest = (digest ^ bits) * 1099511628211ull;
  }
  EXPECT_EQ(digest, 445337177425722456ull);
}

struct ByteCase {
  float value;
  uint8_t byte;
};

class ByteConversionTest : public ::testing::TestWithParam<ByteCase> {};

TEST_P(ByteConversionTest, TruncatesToThirtyTwoBitsThenKeepsTheLowByte) {
  EXPECT_EQ(velmor::ToByte(GetParam().value), GetParam().byte) << GetParam().value;
}

// Worked values: 300 keeps 300 - 256 = 44, and 70000 - 273*256 = 112. Negatives, fractions below
// one and NaN give 0. Values from 2^32 up, +infinity included, give 255, as if clamped to 2^32 - 1
// before the low byte is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ByteConversionTest,
    ::testing::Values(ByteCase{255.9f, 255}, ByteCase{256.0f, 0}, ByteCase{300.0f, 44},
                      ByteCase{-0.5f, 0}, ByteCase{-3.0f, 0}, ByteCase{0.99f, 0},
                      ByteCase{65.7f, 65}, ByteCase{70000.0f, 112},
                      ByteCase{std::numeric_limits<float>::quiet_NaN(), 0},
                      ByteCase{4294967296.0f, 255}, ByteCase{1e30f, 255},
                      ByteCase{std::numeric_limits<float>::infinity(), 255},
                      ByteCase{-std::numeric_limits<float>::infinity(), 0}));

TEST(PlanarTest, SplitsChannels) {
  std::vector<float> in;
  for (int i = 1; i <= 12; ++i) in.push_back(static_cast<float>(i));
  // Twelve values form a 2 x 2 image of three channels, and the output lists channel 0 of all four
  // pixels, then channel 1, then channel 2. A zero width gives an empty vector. 3 x 2 x 3 = 18
  // does not match the 12 inputs and throws.
  EXPECT_EQ(velmor::nhwc2nchw(in, 2, 2),
            (std::vector<float>{1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12}));
  EXPECT_TRUE(velmor::nhwc2nchw(in, 0, 2).empty());
  EXPECT_THROW(velmor::nhwc2nchw(in, 3, 2), std::invalid_argument);
}

TEST_F(ImageTest, PrepareImageTensorSizesAndPaths) {
  const Pixels p = kit::Pattern(6, 4, 3);
  const std::string path = Png(p);
  NormalizationParameters params;

  // A zero size keeps the image's own size on that side: (0, 100) gives 6 wide and 100 high, and
  // (5, 0) gives 5 wide and 4 high. Default parameters give the raw pixel values, and true lays
  // the result out channel by channel.
  const std::vector<float> own = velmor::PrepareImageTensor<float>(path, 0, 0, params, false);
  EXPECT_EQ(own, std::vector<float>(p.data.begin(), p.data.end()));
  EXPECT_EQ(velmor::PrepareImageTensor<float>(path, 0, 100, params, false).size(), 3u * 6 * 100);
  EXPECT_EQ(velmor::PrepareImageTensor<float>(path, 5, 0, params, false).size(), 3u * 5 * 4);
  EXPECT_EQ(velmor::PrepareImageTensor<float>(path, 0, 0, params, true),
            velmor::nhwc2nchw(own, 6, 4));
  EXPECT_EQ(velmor::PrepareImageTensor<uint8_t>(path, 0, 0, params, false), p.data);

  // Means past the values make them negative: those bytes become 0, the rest wrap.
  params.mean = {100.0f, 0.0f, -200.0f};
  const std::vector<uint8_t> bytes = velmor::PrepareImageTensor<uint8_t>(path, 0, 0, params, false);
  const std::vector<float> floats = velmor::PrepareImageTensor<float>(path, 0, 0, params, false);
  ASSERT_EQ(bytes.size(), floats.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Every byte must equal ToByte of the matching float value, so the uint8_t path converts
    // through the same rule.
    EXPECT_EQ(bytes[i], velmor::ToByte(floats[i])) << i;
  }
  EXPECT_EQ(bytes[0], 0);   // 0 - 100
  EXPECT_EQ(bytes[1], 53);  // 53 - 0
  EXPECT_EQ(bytes[2], 50);  // 106 + 200 wraps to 50
}

TEST_F(ImageTest, PrepareImageTensorFailsOnUnreadableImages) {
  // The GIF signature alone, with no data after it, is the undecodable file.
  testsupport::WriteFile(dir_ / "bad.png", "GIF89a");
  NormalizationParameters params;
  for (const std::string name : {"missing.png", "bad.png"}) {
    const std::string path = (dir_ / name).string();
    // Both element types must fail with the same plain exception.
    ExpectPlainException([&] { velmor::PrepareImageTensor<float>(path, 2, 2, params, false); });
    ExpectPlainException([&] { velmor::PrepareImageTensor<uint8_t>(path, 2, 2, params, false); });
  }
}

}  // namespace

// Decoding of every format stb_image reads: the checks made before decoding refuse no valid file.
#include "image_files.h"
#include "inference_test_image.h"

#include <stb_image.h>
#include <temp_dir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kit {
// Defined in kit so that gtest finds it by argument-dependent lookup and prints the file name
// rather than the struct's bytes.
void PrintTo(const ImageFile& file, std::ostream* out) { *out << file.name; }
}  // namespace kit

namespace {

// Pixels that stbi_load returns are released through stbi_image_free.
struct PixelsFree {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

class DecodeTest : public ::testing::TestWithParam<kit::ImageFile> {
 protected:
  testsupport::TempDir dir_;
};

TEST_P(DecodeTest, GivesThePixelsOfStbLoad) {
  const kit::ImageFile& file = GetParam();
  const std::string path = (dir_ / file.name).string();
  testsupport::WriteFile(path, file.bytes);
  // The image under test, decoded through the same path a program would take, and checked below
  // against what stbi_load itself returns for the file.
  const InferenceTestImage image(path.c_str());
  ASSERT_EQ(image.GetWidth(), file.width);
  ASSERT_EQ(image.GetHeight(), file.height);
  ASSERT_EQ(image.GetNumChannels(), file.channels);

  int width = 0, height = 0, channels = 0;
  const std::unique_ptr<stbi_uc, PixelsFree> reference(
      stbi_load(path.c_str(), &width, &height, &channels, 0));
  ASSERT_TRUE(reference) << stbi_failure_reason();
  // Computed in size_t because int can overflow for large files.
  const std::size_t size = static_cast<std::size_t>(width) * height * channels;
  EXPECT_EQ(image.GetPixelData(), std::vector<uint8_t>(reference.get(), reference.get() + size));

  ASSERT_EQ(image.GetPixelData().size(), file.pixels.size());
  if (file.exact) {
    EXPECT_EQ(image.GetPixelData(), file.pixels);
    return;
  }
  // A lossy file still decodes close to the picture it was made from.
  double difference = 0;
  for (std::size_t i = 0; i < file.pixels.size(); ++i) {
    difference += std::abs(int{image.GetPixelData()[i]} - int{file.pixels[i]});
  }
  // Lossy files pass when the mean absolute difference per channel value stays under 4.
  EXPECT_LT(difference / static_cast<double>(file.pixels.size()), 4.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeTest, ::testing::ValuesIn(kit::ValidImageFiles()),
                         [](const ::testing::TestParamInfo<kit::ImageFile>& info) {
                           // gtest names allow no dots, so "png_16bit.png" becomes png_16bit_png.
                           return kit::TestNameOf(info.param.name);
                         });

}  // namespace

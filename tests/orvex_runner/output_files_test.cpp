// Output file names, per-type value text and the saving of text and raw files.
#include "output_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// The split is std::filesystem's: the file name's stem and extension, the folder kept.
TEST(SplitOutputNameTest, AsTheFileSystemPath) {
  // Edge cases for the split: dot-only names, trailing dots and slashes, dots in folders,
  // newlines, carriage returns and an embedded NUL. The NUL survives only because that last string
  // is built with an explicit length of 4.
  const std::vector<std::string> paths = {
      "",           ".",          "..",        "...",     "a.",      ".a",        "a.b",
      ".a.b",       "a..b",       "a.b.",      "a..",     "..a",     "x.y.z",     "out/",
      "out/.",      "out/..",     "out/.h",    "out/.h.", "d.d/f",   "d.d/f.e",   "./output",
      "/abs/r.txt", "a/b.c/d.e",  "a\n.b",    "a.b\n",  "\ra.b",  "dir.d/",    "out//x.y",
      std::string("a\0.b", 4)};
  // For each path, the extension must equal std::filesystem's, and name plus extension must
  // rebuild the input exactly, so the name keeps the folder. For example, "x.y.z" gives ".z" and
  // "x.y".
  for (const std::string& path : paths) {
    const std::filesystem::path fs_path(path);
    const OutputNameParts parts = SplitOutputName(path);
    EXPECT_EQ(parts.extension, fs_path.extension().string()) << path;
    EXPECT_EQ(parts.name + parts.extension, path) << path;
  }
  // A 40000-character stem shows that ".txt" is still found after the folder and the stem, with no
  // length limit.
  const std::string long_name(40000, 'n');
  const OutputNameParts parts = SplitOutputName("d/" + long_name + ".txt");
  EXPECT_EQ(parts.name, "d/" + long_name);
  EXPECT_EQ(parts.extension, ".txt");
}

// The file name split by the rule of the output files: a leading dot starts no extension.
TEST(OutputInfoFileNameTest, BaseNameAndExtension) {
  // The result is the base name's stem, an underscore, the extension without its dot, then
  // "_OutputInfo." and the suffix, so "dir/model.oir" gives "model" and "oir". Dots in folders are
  // ignored, as "a/b.c/m.x.y" and "dir.d/file" show.
  EXPECT_EQ(GetOutputInfoFileName("dir/model.oir", "txt"), "model_oir_OutputInfo.txt");
  // With no dot at all, the stem stands in for the extension, so "model" appears twice; a leading
  // dot counts as no dot, hence ".hidden" twice.
  EXPECT_EQ(GetOutputInfoFileName("model", "txt"), "model_model_OutputInfo.txt");
  EXPECT_EQ(GetOutputInfoFileName("a/b.c/m.x.y", "log"), "m.x_y_OutputInfo.log");
  EXPECT_EQ(GetOutputInfoFileName("dir.d/file", "txt"), "file_file_OutputInfo.txt");
  EXPECT_EQ(GetOutputInfoFileName("out/.hidden", "txt"), ".hidden_.hidden_OutputInfo.txt");
  // A trailing dot makes an empty extension rather than a missing one, so nothing is repeated and
  // two underscores meet. An empty path gives an empty name.
  EXPECT_EQ(GetOutputInfoFileName("res.", "txt"), "res__OutputInfo.txt");
  EXPECT_EQ(GetOutputInfoFileName("", "txt"), "");
}

velmor::TensorShape Shape(std::vector<uint32_t> dims) {
  velmor::TensorShape shape{};
  shape.num_dims = static_cast<uint32_t>(dims.size());
  for (std::size_t i = 0; i < dims.size(); ++i) shape.dims[i] = dims[i];
  return shape;
}

// A tensor over bytes the test keeps alive.
velmor::OrvexTensorInternal Tensor(int32_t type, std::vector<uint32_t> dims, std::string& bytes) {
  // The type is cast from a plain integer so that codes outside the named values, such as 12
  // below, can be tested. The tensor points at the string's storage, which must outlive it and
  // must not be reallocated.
  return velmor::OrvexTensor(Shape(std::move(dims)), velmor::DATA_LAYOUT_UNDEFINED,
                             static_cast<velmor::DataType>(type), &bytes[0]);
}

template <typename T>
std::string Bytes(std::vector<T> values) {
  // The values are copied byte for byte in native order, so {1.5f, -2.0f} gives 8 bytes that read
  // back as the same floats.
  std::string bytes(values.size() * sizeof(T), '\0');
  std::memcpy(&bytes[0], values.data(), bytes.size());
  return bytes;
}

struct FormatCase {
  const char* name;
  int32_t type;
  uint32_t elements;
  std::string bytes;
  std::string text;
};

class TensorTextTest : public testing::TestWithParam<FormatCase> {};

TEST_P(TensorTextTest, PrintsEachValueWithOneBlank) {
  FormatCase c = GetParam();
  // The single dimension is c.elements long, so the element count matches the number of values in
  // c.bytes.
  std::vector<velmor::OrvexTensorInternal> tensors = {Tensor(c.type, {c.elements}, c.bytes)};
  EXPECT_EQ(TensorToText(tensors, 0, "unused", false), c.text);
}

// The fp16 patterns are IEEE half precision: 0x3c00 is 1, 0xfc00 and 0x7c00 are -inf and inf, the
// negative subnormal 0x8001 prints as -0.000000 at six decimals, and 0x3555 is 0.333252. Code 3
// reads bytes as signed (0xff is -1), codes 2 and 7 as unsigned, and code 12 falls back to fp32
// text.
INSTANTIATE_TEST_SUITE_P(
    Types, TensorTextTest,
    testing::Values(
        FormatCase{"fp16", 0, 5, Bytes<uint16_t>({0x3c00, 0xfc00, 0x7c00, 0x8001, 0x3555}),
                   "1.000000 -inf inf -0.000000 0.333252 "},
        FormatCase{"fp32", 1, 4,
                   Bytes<float>({1.5f, -0.25f, 1e10f, -std::numeric_limits<float>::infinity()}),
                   "1.500000 -0.250000 10000000000.000000 -inf "},
        FormatCase{"uint8", 2, 3, std::string("\xff\x00\x7f", 3), "255 0 127 "},
        FormatCase{"int8", 3, 3, std::string("\xff\x80\x7f", 3), "-1 -128 127 "},
        FormatCase{"int16", 4, 3, Bytes<int16_t>({-32768, 32767, -2}), "-32768 32767 -2 "},
        FormatCase{"int32", 5, 3, Bytes<int32_t>({INT32_MIN, 0, 90}), "-2147483648 0 90 "},
        FormatCase{"int64", 6, 2, Bytes<int64_t>({INT64_MIN, 5000000000LL}),
                   "-9223372036854775808 5000000000 "},
        FormatCase{"code7", 7, 2, std::string("\xff\x01", 2), "255 1 "},
        FormatCase{"unknown_code", 12, 1, Bytes<float>({2.0f}), "2.000000 "}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// The element count is the product of the dims, so {2, 2} prints 4 of the 6 shared values and a
// zero dim prints nothing.
TEST(TensorTextTest, ElementCountFollowsTheShape) {
  std::string bytes = Bytes<int32_t>({1, 2, 3, 4, 5, 6});
  std::vector<velmor::OrvexTensorInternal> tensors = {
      Tensor(5, {2, 2}, bytes), Tensor(5, {}, bytes), Tensor(5, {3, 0}, bytes)};
  EXPECT_EQ(TensorToText(tensors, 0, "", false), "1 2 3 4 ");
  EXPECT_EQ(TensorToText(tensors, 1, "", false), "1 ");  // no dimension in use: one element
  EXPECT_EQ(TensorToText(tensors, 2, "", false), "");
}

TEST(TensorTextTest, NoMoreValuesThanTheMappingHolds) {
  TempDir dir;
  testsupport::WriteFile(dir / "short.bin", Bytes<float>({1.5f, 2.5f}));
  velmor::MemInfo mem{};
  mem.fd = ::open((dir / "short.bin").c_str(), O_RDWR);
  ASSERT_GE(mem.fd, 0);
  // The file holds two floats (8 bytes) while the shape claims 4 elements; mem.size caps the text
  // at 8 / 4 = 2 values.
  mem.size = 8;
  mem.kind = velmor::kMemKindFd;
  std::vector<velmor::OrvexTensorInternal> tensors = {velmor::OrvexTensorInternal(
      Shape({4}), velmor::DATA_LAYOUT_UNDEFINED, velmor::DATA_TYPE_FP32, mem)};
  EXPECT_EQ(TensorToText(tensors, 0, "", false), "1.500000 2.500000 ");
  tensors[0].MemFree();
  EXPECT_EQ(TensorToText(tensors, 0, "", false), "");  // no memory left
}

class SaveOutputsTest : public testing::Test {
 protected:
  std::string Save(bool save_raw, bool& result) {
    testing::internal::CaptureStdout();
    result = SaveOutputs(path_, tensors_, save_raw);
    return testing::internal::GetCapturedStdout();
  }
  std::string File(const std::string& name) { return ReadFile(dir_ / name); }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir_ / name); }

  // Members initialise in declaration order, so dir_ must come before path_, and the byte strings
  // before tensors_, whose tensors point into them.
  TempDir dir_;
  std::string path_ = (dir_ / "res.txt").string();
  std::string fp32_ = Bytes<float>({1.5f, -2.0f});
  std::string int8_ = std::string("\xff\x05", 2);
  // &empty_[0] is still a valid pointer for an empty string, and its tensor's zero dim gives 0
  // elements.
  std::string empty_;
  std::vector<velmor::OrvexTensorInternal> tensors_ = {
      Tensor(1, {1, 2}, fp32_), Tensor(3, {2}, int8_), Tensor(2, {0}, empty_)};
};

// The first output's text file uses the given path, and later ones add _1, _2 before the
// extension. Raw files are numbered from 1 as res_orvex_result_N.bin.
TEST_F(SaveOutputsTest, WritesTextAndRawFilesOfEveryOutput) {
  bool ok = false;
  const std::string out = Save(true, ok);
  EXPECT_TRUE(ok);
  const std::string d = dir_.str() + "/";
  EXPECT_EQ(out, "save output:" + d + "res.txt\nWrite done.\nsave output:" + d +
                     "res_1.txt\nWrite done.\nsave output:" + d + "res_2.txt\nWrite done.\n");
  EXPECT_EQ(File("res.txt"), "1.500000 -2.000000 ");
  EXPECT_EQ(File("res_1.txt"), "-1 5 ");
  EXPECT_EQ(File("res_2.txt"), "");
  EXPECT_EQ(File("res_orvex_result_1.bin"), fp32_);
  EXPECT_EQ(File("res_orvex_result_2.bin"), int8_);
  // Exists separates an empty raw file from no file at all.
  EXPECT_TRUE(Exists("res_orvex_result_3.bin"));
  EXPECT_EQ(File("res_orvex_result_3.bin"), "");
}

TEST_F(SaveOutputsTest, NoRawFilesWithoutTheFlag) {
  bool ok = false;
  Save(false, ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(Exists("res_2.txt"));
  EXPECT_FALSE(Exists("res_orvex_result_1.bin"));
}

TEST_F(SaveOutputsTest, FailedWriteStopsAtThatOutput) {
  // A folder with the second text file's name makes that open fail, so the run stops at output 2.
  std::filesystem::create_directory(dir_ / "res_1.txt");  // cannot be opened as a file
  bool ok = true;
  const std::string out = Save(true, ok);
  EXPECT_FALSE(ok);
  const std::string d = dir_.str() + "/";
  // The error line names the run's output path rather than the file that failed, and output 3 is
  // never attempted.
  EXPECT_EQ(out, "save output:" + d + "res.txt\nWrite done.\nsave output:" + d +
                     "res_1.txt\nWrite error on file of output_path: " + path_ + ".\n");
  EXPECT_EQ(File("res.txt"), "1.500000 -2.000000 ");
  EXPECT_EQ(File("res_orvex_result_2.bin"), int8_);  // written before the text file
  EXPECT_FALSE(Exists("res_2.txt"));
  EXPECT_FALSE(Exists("res_orvex_result_3.bin"));
}

// With no outputs, nothing is printed or created, and that still counts as success.
TEST_F(SaveOutputsTest, NoOutputsWritesNothing) {
  tensors_.clear();
  bool ok = false;
  EXPECT_EQ(Save(true, ok), "");
  EXPECT_TRUE(ok);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST(WriteBinaryFileTest, ReplacesAnExistingFileOrFails) {
  TempDir dir;
  const std::string path = (dir / "raw.bin").string();
  testsupport::WriteFile(path, "a much longer old content");
  // The length of 5 keeps the embedded NUL, and the longer old content is truncated rather than
  // partly left behind.
  EXPECT_TRUE(WriteBinaryFile(path, "new\0x", 5));
  EXPECT_EQ(ReadFile(path), std::string("new\0x", 5));
  // A folder path and a full device both report failure, while /dev/null accepts the byte.
  EXPECT_FALSE(WriteBinaryFile(dir.str(), "x", 1));
  testsupport::MakeFullDevice(dir / "full");
  EXPECT_FALSE(WriteBinaryFile((dir / "full").string(), "x", 1));
  EXPECT_TRUE(WriteBinaryFile("/dev/null", "x", 1));
}

}  // namespace

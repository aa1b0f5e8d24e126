// Input-shape parsing, splitting, element counts, input sizes and the random fill.
#include "tensor_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input_data.h"
#include "temp_dir.h"

namespace {

using Pieces = std::vector<std::string>;

// One split input: the text, the set of characters that separate pieces, and the pieces expected
// in order. Empty pieces never appear in an expectation.
struct SplitCase {
  std::string text;
  std::set<char> delimiters;
  Pieces pieces;
};

class SplitByAnyTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitByAnyTest, Pieces) {
  EXPECT_EQ(SplitByAny(GetParam().text, GetParam().delimiters), GetParam().pieces);
}

// Runs of delimiters, and leading or trailing ones, yield no pieces, so ";;a;;b;" gives only "a"
// and "b" and ";\n;" gives nothing. A line break also splits text when the set lacks '\n', even
// with an empty set.
INSTANTIATE_TEST_SUITE_P(Texts, SplitByAnyTest,
                         testing::Values(SplitCase{"1,3;2", {';'}, {"1,3", "2"}},
                                         SplitCase{";;a;;b;", {';'}, {"a", "b"}},
                                         SplitCase{"", {';'}, {}},
                                         SplitCase{"a,b;c", {',', ';'}, {"a", "b", "c"}},
                                         SplitCase{"a;b\nc;d\n", {';'}, {"a", "b", "c", "d"}},
                                         SplitCase{"ab\n\ncd", {}, {"ab", "cd"}},
                                         SplitCase{";\n;", {';'}, {}}));

// One shape string, the shapes it should append, and the exact stdout text expected for the pieces
// it rejects.
struct ShapeCase {
  std::string text;
  std::vector<std::vector<uint32_t>> shapes;  // dimensions in use of each shape
  std::string printed;
};

class ParseInputShapesTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(ParseInputShapesTest, ShapesAndRejections) {
  const ShapeCase& c = GetParam();
  // Starts with one existing shape whose first dimension is 7, so the test can tell that parsing
  // appends to the vector rather than replacing it.
  std::vector<velmor::TensorShape> shapes(1, velmor::TensorShape{{7, 0, 0, 0, 0}, 1});
  // Rejections are reported on stdout, so the output is captured and compared byte for byte,
  // including its missing space between the two sentences.
  testing::internal::CaptureStdout();
  ParseInputShapes(c.text, shapes);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
  ASSERT_EQ(shapes.size(), c.shapes.size() + 1);
  EXPECT_EQ(shapes[0].dims[0], 7u);  // appended after the shapes already there
  for (std::size_t s = 0; s < c.shapes.size(); ++s) {
    const velmor::TensorShape& shape = shapes[s + 1];
    ASSERT_EQ(shape.num_dims, c.shapes[s].size());
    // All five dims slots are checked, and slots beyond num_dims must be zero: "1,3" must produce
    // {1, 3, 0, 0, 0} with num_dims 2.
    for (std::size_t d = 0; d < 5; ++d) {
      EXPECT_EQ(shape.dims[d], d < c.shapes[s].size() ? c.shapes[s][d] : 0u) << c.text;
    }
  }
}

// A piece with a non-number or more than five dimensions is dropped whole, with one message, while
// later pieces still parse. "12abc" keeps its leading digits, "-1" becomes 4294967295 and "+4" is
// accepted. 2147483647 is kept, but 2147483648 and -2147483649 are rejected, so a value must fit
// the signed 32-bit range.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseInputShapesTest,
    testing::Values(
        ShapeCase{"1,3,224,224", {{1, 3, 224, 224}}, ""}, ShapeCase{"1,3;2", {{1, 3}, {2}}, ""},
        ShapeCase{"1,x;2,2", {{2, 2}}, "'x' is not a valid number.'1,x' has been ignored.\n"},
        ShapeCase{"12abc,-1", {{12, 4294967295u}}, ""},
        ShapeCase{"2147483647;2147483648,1;-2147483649",
                  {{2147483647u}},
                  "'2147483648' is not a valid number.'2147483648,1' has been ignored.\n"
                  "'-2147483649' is not a valid number.'-2147483649' has been ignored.\n"},
        ShapeCase{"1,2,3,4,5;1,2,3,4,5,6",
                  {{1, 2, 3, 4, 5}},
                  "'1,2,3,4,5,6' has 6 dimensions, at most 5 are supported.'1,2,3,4,5,6' has "
                  "been ignored.\n"},
        ShapeCase{"", {}, ""}, ShapeCase{"+4", {{4}}, ""}));

// Only the first num_dims dims are multiplied. {2,3,4} gives 24, no dims gives the empty product
// 1, and a zero dimension gives 0. 65536*65536*3 wraps a 32-bit product to 0, and num_dims 9 is
// capped at five slots, giving 2^5 = 32.
TEST(ElementCountTest, DimensionsInUse) {
  EXPECT_EQ(ElementCount(velmor::TensorShape{{2, 3, 4, 9, 9}, 3}), 24u);
  EXPECT_EQ(ElementCount(velmor::TensorShape{{9, 9, 9, 9, 9}, 0}), 1u);
  EXPECT_EQ(ElementCount(velmor::TensorShape{{3, 0, 4, 0, 0}, 3}), 0u);
  EXPECT_EQ(ElementCount(velmor::TensorShape{{65536, 65536, 3, 0, 0}, 3}), 0u);  // 32-bit product
  EXPECT_EQ(ElementCount(velmor::TensorShape{{2, 2, 2, 2, 2}, 9}), 32u);         // only five exist
}

// A shape and an element size, with the expected 64-bit byte count and the decimal text of the
// true size, which may exceed 64 bits.
struct SizeCase {
  velmor::TensorShape shape;
  uint32_t element_size;
  uint64_t bytes;  // UINT64_MAX: beyond 64 bits
  std::string text;
};

class TensorBytesTest : public testing::TestWithParam<SizeCase> {};

// TensorBytes gives UINT64_MAX when the true product does not fit, while TensorBytesText still
// prints the exact product. Both are checked on every case.
TEST_P(TensorBytesTest, TrueSizeWithoutWrapping) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(TensorBytes(c.shape, c.element_size), c.bytes);
  EXPECT_EQ(TensorBytesText(c.shape, c.element_size), c.text);
}

// 65536*65537 = 4295032832 already passes 32 bits. 65536^4 = 2^64 is one past UINT64_MAX and so
// saturates. A zero dimension gives 0 even next to 4294967295s. With num_dims 9, 1e9*1e9*2*2*2 =
// 8e18, which still fits.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TensorBytesTest,
    testing::Values(SizeCase{{{2, 3, 4, 9, 9}, 3}, 4, 96, "96"},
                    SizeCase{{{9, 9, 9, 9, 9}, 0}, 8, 8, "8"},
                    SizeCase{{{65536, 65537, 0, 0, 0}, 2}, 1, 4295032832u, "4295032832"},
                    SizeCase{{{65536, 65536, 3, 0, 0}, 3}, 2, 25769803776u, "25769803776"},
                    SizeCase{{{65536, 65536, 65536, 65536, 0}, 4}, 1, UINT64_MAX,
                             "18446744073709551616"},
                    SizeCase{{{4294967295u, 4294967295u, 4294967295u, 0, 7}, 5}, 8, 0, "0"},
                    SizeCase{{{4294967295u, 4294967295u, 4294967295u, 4294967295u, 4294967295u},
                              5},
                             8, UINT64_MAX, "11692013085035928675130193122860687341735282475000"},
                    SizeCase{{{1000000000, 1000000000, 2, 2, 2}, 9}, 1, 8000000000000000000u,
                             "8000000000000000000"}));

// Each buffer must be 4096-byte aligned, rounded up to a whole multiple of 4096 with at least 4096
// bytes, and fully zeroed. So 0 and 10 give 4096, and 4097 gives 8192.
TEST(AlignedBufferTest, AlignedRoundedAndZeroed) {
  for (std::size_t bytes :
       {std::size_t{0}, std::size_t{10}, std::size_t{4096}, std::size_t{4097}}) {
    AlignedBuffer buffer(bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % 4096, 0u);
    EXPECT_EQ(buffer.size(), bytes <= 4096 ? 4096u : 8192u);
    for (std::size_t i = 0; i < buffer.size(); ++i) ASSERT_EQ(buffer.data()[i], 0) << i;
  }
}

// Builds a value-initialised attribute record with only shape, layout and type set; the layout
// defaults to NCHW.
TensorAttributeInfo Attribute(velmor::TensorShape shape, velmor::DataType type,
                              velmor::DataLayout layout = velmor::DATA_LAYOUT_NCHW) {
  TensorAttributeInfo info{};
  info.shape = shape;
  info.layout = layout;
  info.data_type = type;
  return info;
}

// With no shape text and empty lists, sizes come from the model attributes. fp32 {1,3} gives 3*4 =
// 12 bytes, int64 {5} gives 5*8 = 40 bytes, and the model's NHWC layout is kept.
TEST(SetUpInputsTest, SizesFromShapesAndTypes) {
  const std::vector<TensorAttributeInfo> attributes = {
      Attribute({{1, 3, 0, 0, 0}, 2}, velmor::DATA_TYPE_FP32),
      Attribute({{5, 0, 0, 0, 0}, 1}, velmor::DATA_TYPE_INT64, velmor::DATA_LAYOUT_NHWC)};
  RunTensors tensors;
  ASSERT_EQ(SetUpInputs("", {}, {}, attributes, tensors), 0);
  ASSERT_EQ(tensors.input_info.size(), 2u);
  EXPECT_EQ(tensors.input_info[0].byte_size, 12u);
  EXPECT_EQ(tensors.input_info[1].element_count, 5u);
  EXPECT_EQ(tensors.input_info[1].byte_size, 40u);
  EXPECT_EQ(tensors.input_info[1].layout, velmor::DATA_LAYOUT_NHWC);

  // The option's shapes and types win over the model's.
  RunTensors given;
  // "2,2" as fp16 gives 4*2 = 8 bytes and "7" as uint8 gives 7 bytes. The given NHWC layout
  // replaces the model's NCHW for the first input.
  ASSERT_EQ(SetUpInputs("2,2;7", {velmor::DATA_LAYOUT_NHWC, velmor::DATA_LAYOUT_NCHW},
                        {velmor::DATA_TYPE_FP16, velmor::DATA_TYPE_UINT8}, attributes, given),
            0);
  EXPECT_EQ(given.input_info[0].byte_size, 8u);
  EXPECT_EQ(given.input_info[0].layout, velmor::DATA_LAYOUT_NHWC);
  EXPECT_EQ(given.input_info[1].byte_size, 7u);
  // A type the size table does not know counts one byte per element.
  RunTensors unknown;
  ASSERT_EQ(SetUpInputs("3", {}, {static_cast<velmor::DataType>(9)}, attributes, unknown), 0);
  EXPECT_EQ(unknown.input_info[0].byte_size, 3u);
}

// Refusals return 1. The first call gives two shapes against one model layout; the second still
// has only one model attribute despite two given layouts.
TEST(SetUpInputsTest, ShortListsAndHugeSizesAreRefused) {
  const std::vector<TensorAttributeInfo> one = {
      Attribute({{4, 0, 0, 0, 0}, 1}, velmor::DATA_TYPE_FP32)};
  RunTensors tensors;
  testing::internal::CaptureStdout();
  EXPECT_EQ(SetUpInputs("1;2", {}, {}, one, tensors), 1);  // two shapes, one model layout
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Fatal: number of data layouts (1) is less than input nodes (2)\n");
  EXPECT_EQ(
      SetUpInputs("1;2", {velmor::DATA_LAYOUT_NCHW, velmor::DATA_LAYOUT_NCHW}, {}, one, tensors),
      1);
  // 1073741824 fp32 elements make 4294967296 bytes, a size SetUpInputs refuses.
  EXPECT_EQ(SetUpInputs("1073741824", {}, {}, one, tensors), 1);  // 4 GiB of fp32
}

// Each output's tensor data points into its own entry of output_buffers and keeps its type value.
// Type value 8 is refused, and so is 65536*32768 int64 elements, which is 2^34 bytes.
TEST(SetUpOutputTensorsTest, BuffersPerOutputAndRefusals) {
  RunTensors tensors;
  ASSERT_EQ(SetUpOutputTensors({Attribute({{3, 0, 0, 0, 0}, 1}, velmor::DATA_TYPE_FP16),
                                Attribute({{2, 0, 0, 0, 0}, 1}, static_cast<velmor::DataType>(7))},
                               false, tensors),
            0);
  ASSERT_EQ(tensors.outputs.size(), 2u);
  EXPECT_EQ(tensors.outputs[0].data, tensors.output_buffers[0].data());
  EXPECT_EQ(tensors.outputs[1].GetDataType(), 7);
  RunTensors refused;
  EXPECT_EQ(SetUpOutputTensors({Attribute({{1, 0, 0, 0, 0}, 1}, static_cast<velmor::DataType>(8))},
                               false, refused),
            1);
  EXPECT_EQ(SetUpOutputTensors({Attribute({{65536, 32768, 0, 0, 0}, 2}, velmor::DATA_TYPE_INT64)},
                               false, refused),
            1);
}

// The buffer is prefilled with 0xee and sized for 8-byte elements plus slack. Any element left
// unwritten reads as a value outside 10..90 and fails the range check.
TEST(FillRandomTest, RangesOfEachType) {
  constexpr uint32_t kCount = 2000;
  std::vector<unsigned char> buffer(kCount * 8 + 16, 0xee);
  FillRandom(velmor::DATA_TYPE_INT32, kCount, buffer.data());
  for (uint32_t i = 0; i < kCount; ++i) {
    uint32_t v;
    std::memcpy(&v, &buffer[i * 4], 4);
    ASSERT_GE(v, 10u);
    ASSERT_LE(v, 90u);
  }
  FillRandom(velmor::DATA_TYPE_INT64, kCount, buffer.data());
  for (uint32_t i = 0; i < kCount; ++i) {
    uint64_t v;
    std::memcpy(&v, &buffer[i * 8], 8);
    ASSERT_GE(v, 10u);
    ASSERT_LE(v, 90u);
  }
  FillRandom(velmor::DATA_TYPE_FP32, kCount, buffer.data());
  for (uint32_t i = 0; i < kCount; ++i) {
    float v;
    std::memcpy(&v, &buffer[i * 4], 4);
    ASSERT_GE(v, 10.0f);
    ASSERT_LE(v, 90.0f);
  }
  // Refilled so the byte just past the first kCount again holds the 0xee sentinel; the wider fills
  // above wrote far beyond it.
  std::fill(buffer.begin(), buffer.end(), 0xee);
  FillRandom(velmor::DATA_TYPE_FP16, kCount, buffer.data());
  // fp16 is checked one byte per element: each of the first kCount bytes must be below 100.
  for (uint32_t i = 0; i < kCount; ++i) ASSERT_LT(buffer[i], 100);
  EXPECT_EQ(buffer[kCount], 0xee);  // only the first element-count bytes are drawn
}

// FillRandom must draw from std::rand in order. After srand(5), fp32 value i is fma(r_i /
// 2147483647.0, 80, 10) rounded to float, and uint8 value i is r_i % 100.
TEST(FillRandomTest, FollowsTheRandSequence) {
  std::srand(5);
  const int r0 = std::rand(), r1 = std::rand();
  std::srand(5);
  float values[2];
  FillRandom(velmor::DATA_TYPE_FP32, 2, values);
  EXPECT_EQ(values[0], static_cast<float>(std::fma(r0 / 2147483647.0, 80.0, 10.0)));
  EXPECT_EQ(values[1], static_cast<float>(std::fma(r1 / 2147483647.0, 80.0, 10.0)));
  std::srand(5);
  unsigned char bytes[2];
  FillRandom(velmor::DATA_TYPE_UINT8, 2, bytes);
  EXPECT_EQ(bytes[0], r0 % 100);
  EXPECT_EQ(bytes[1], r1 % 100);
}

// Only the bytes read are written and the rest keep their '-'. Asking 4 of "abcdef" gives "abcd",
// and asking 8 gives the six bytes present yet still returns true. A missing path prints a message
// and returns false.
TEST(ReadInputFileTest, ShortLongAndMissingFiles) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "data.bin", "abcdef");
  char buffer[8];
  std::memset(buffer, '-', sizeof buffer);
  EXPECT_TRUE(ReadInputFile(buffer, (dir / "data.bin").string(), 4));
  EXPECT_EQ(std::string(buffer, 8), "abcd----");
  EXPECT_TRUE(ReadInputFile(buffer, (dir / "data.bin").string(), 8));
  EXPECT_EQ(std::string(buffer, 8), "abcdef--");
  const std::string missing = (dir / "missing.bin").string();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ReadInputFile(buffer, missing, 4));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid input data path:" + missing + "\n");
}

// A directory is refused with the same message for counts 0 and 8, while /dev/zero, not a regular
// file, is read as data.
TEST(ReadInputFileTest, DirectoriesAreNoDataButDevicesAre) {
  testsupport::TempDir dir;
  char buffer[8];
  for (uint32_t count : {0u, 8u}) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ReadInputFile(buffer, dir.str(), count));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Invalid input data path:" + dir.str() + "\n");
  }
  std::memset(buffer, '-', sizeof buffer);
  EXPECT_TRUE(ReadInputFile(buffer, "/dev/zero", 8));
  EXPECT_EQ(std::string(buffer, 8), std::string(8, '\0'));
}

}  // namespace

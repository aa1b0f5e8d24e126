// Command-line options, the conversions of option texts and the frontend table.
#include "multiple_input_multiple_output.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// What one parse gives: its status, the record it filled, and what it printed on each stream.
struct Parsed {
  int result;
  velmor::ProgramOptions options;
  std::string out;
  std::string err;
};

// argv points into the strings of args, which live until the parse returns. The program name goes
// first and a null pointer ends the list, as main would receive them. start lets a test see which
// fields a parse leaves alone.
Parsed Parse(std::vector<std::string> args, velmor::ProgramOptions start = {}) {
  args.insert(args.begin(), "kaltrex_image_test");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Parsed parsed{0, std::move(start), "", ""};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  parsed.result =
      velmor::GetProgramOptions(static_cast<int>(args.size()), argv.data(), parsed.options);
  parsed.out = testing::internal::GetCapturedStdout();
  parsed.err = testing::internal::GetCapturedStderr();
  return parsed;
}

// The record a parse fills when no option is given. Each OptionValueTest case changes only the
// fields that its arguments set.
velmor::ProgramOptions Defaults() {
  velmor::ProgramOptions d;
  d.modelPath = "mobilenet_v1_1.0_224_quant.tflite";
  d.dynamicBackendDir = "/etc/";
  d.parserFrontend = "tflite";
  d.compute = {"CpuAcc", "CpuRef"};
  d.inputShape = {"1", "224", "224", "3"};
  d.outputsSize = {"1001"};
  d.inputNames = {"input"};
  d.outputNames = {"MobilenetV1/Predictions/Reshape_1"};
  d.scale = 1.0f;
  d.means = {"0.0", "0.0", "0.0"};
  d.stddevs = {"1.0", "1.0", "1.0"};
  d.loopCount = 1;
  d.inputDataType = 2;
  d.dataLayout = 0;
  d.layerDebug = d.autoSchedule = d.autoDevice = false;
  return d;
}

// Compares field by field, so a failure names the field that differs.
void ExpectSame(const velmor::ProgramOptions& a, const velmor::ProgramOptions& b) {
  EXPECT_EQ(a.modelPath, b.modelPath);
  EXPECT_EQ(a.imagePath, b.imagePath);
  EXPECT_EQ(a.labelsPath, b.labelsPath);
  EXPECT_EQ(a.dynamicBackendDir, b.dynamicBackendDir);
  EXPECT_EQ(a.parserFrontend, b.parserFrontend);
  EXPECT_EQ(a.compute, b.compute);
  EXPECT_EQ(a.inputShape, b.inputShape);
  EXPECT_EQ(a.outputsSize, b.outputsSize);
  EXPECT_EQ(a.inputNames, b.inputNames);
  EXPECT_EQ(a.outputNames, b.outputNames);
  EXPECT_EQ(a.scale, b.scale);
  EXPECT_EQ(a.means, b.means);
  EXPECT_EQ(a.stddevs, b.stddevs);
  EXPECT_EQ(a.loopCount, b.loopCount);
  EXPECT_EQ(a.inputDataType, b.inputDataType);
  EXPECT_EQ(a.dataLayout, b.dataLayout);
  EXPECT_EQ(a.layerDebug, b.layerDebug);
  EXPECT_EQ(a.autoSchedule, b.autoSchedule);
  EXPECT_EQ(a.autoDevice, b.autoDevice);
}

struct OptionCase {
  const char* name;
  Texts args;
  std::function<void(velmor::ProgramOptions&)> change;  // from the defaults
};

class OptionValueTest : public ::testing::TestWithParam<OptionCase> {};

// Every good parse prints the one progress line, prints nothing on standard error, and returns 0.
TEST_P(OptionValueTest, FillsTheRecord) {
  const Parsed parsed = Parse(GetParam().args);
  EXPECT_EQ(parsed.result, 0);
  EXPECT_EQ(parsed.out, "parse_command_line ...\n");
  EXPECT_EQ(parsed.err, "");
  velmor::ProgramOptions expected = Defaults();
  GetParam().change(expected);
  ExpectSame(parsed.options, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionValueTest,
    ::testing::Values(
        OptionCase{"NoArguments", {}, [](auto&) {}},
        OptionCase{"UnknownOptionsAndFreeArgumentsAreSkipped",
                   {"--nonsense", "-y", "free", "--other=3"}, [](auto&) {}},
        // Long arguments that the parser skips are dropped before it sees them.
        OptionCase{"LongUnknownOptionsAndFreeArgumentsAreSkipped",
                   {"--zz" + std::string(5000, 'z'), "-p", "m.tflite",
                    "-" + std::string(40000, 'y'), std::string(40000, 'w'),
                    "--other=" + std::string(40000, 'o'), "-n", "3"},
                   [](auto& o) {
                     // Of these arguments only -p and -n are known options. The overlong unknown
                     // options and the free argument leave no trace in the record.
                     o.modelPath = "m.tflite";
                     o.loopCount = 3;
                   }},
        // The float option reads its text without the matcher.
        OptionCase{"LongFloat", {"-z", "0." + std::string(5000, '5')},
                   [](auto& o) { o.scale = 0.5555556f; }},
        OptionCase{"Texts",
                   {"-p", "m.tflite", "--image-dir", "cat.png", "-l", "labels.txt",
                    "--dynamic-backend-dir=/opt/", "-f", "onnx"},
                   [](auto& o) {
                     // Short options, long options with a separate value, and long options joined
                     // with "=" all set their fields.
                     o.modelPath = "m.tflite";
                     o.imagePath = "cat.png";
                     o.labelsPath = "labels.txt";
                     o.dynamicBackendDir = "/opt/";
                     o.parserFrontend = "onnx";
                   }},
        OptionCase{"RepeatedListCollectsItems", {"-c", "Nna", "-c", "CpuRef"},
                   [](auto& o) { o.compute = {"Nna", "CpuRef"}; }},
        OptionCase{"EmptyItemBetweenCommas", {"-c", "CpuAcc,,CpuRef"},
                   [](auto& o) { o.compute = {"CpuAcc", "", "CpuRef"}; }},
        OptionCase{"BlankIsNoSeparator", {"-c", "CpuAcc CpuRef"},
                   [](auto& o) { o.compute = {"CpuAcc CpuRef"}; }},
        OptionCase{"LeadingAndTrailingCommas", {"-o", ",a,"},
                   [](auto& o) { o.outputNames = {"", "a"}; }},
        OptionCase{"EmptyArgumentGivesAnEmptyList", {"-m", "", "--input-name", ""},
                   [](auto& o) {
                     // An empty argument gives an empty list, not a list holding one empty item.
                     // Empty items between commas, as above, are kept.
                     o.means.clear();
                     o.inputNames.clear();
                   }},
        OptionCase{"ListsStayTexts", {"-s", "1,300,200,3", "-u", "abc,-1", "-x", "x"},
                   [](auto& o) {
                     // List options keep their texts unchecked. "abc" and "-1" are refused only by
                     // the later steps that convert them.
                     o.inputShape = {"1", "300", "200", "3"};
                     o.outputsSize = {"abc", "-1"};
                     o.stddevs = {"x"};
                   }},
        OptionCase{"Numbers", {"-z", "0.5", "-n", "5", "-t", "1", "-a", "7"},
                   [](auto& o) {
                     // -t sets inputDataType, -a sets dataLayout, and -z is read as a float.
                     o.scale = 0.5f;
                     o.loopCount = 5;
                     o.inputDataType = 1;
                     o.dataLayout = 7;
                   }},
        OptionCase{"HexInteger", {"--loop-count-number", "0x10"}, [](auto& o) { o.loopCount = 16; }},
        OptionCase{"Flags", {"-j", "--autoSchedule", "-q"},
                   [](auto& o) { o.layerDebug = o.autoSchedule = o.autoDevice = true; }}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

struct ErrorCase {
  const char* name;
  Texts args;
};

class OptionErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// On an error the status is 1 and the record keeps what it had. modelPath stays "untouched" and
// compute stays empty, so no defaults were written either.
TEST_P(OptionErrorTest, ReportsWithTheHelpAndLeavesTheRecord) {
  velmor::ProgramOptions start;
  start.modelPath = "untouched";
  const Parsed parsed = Parse(GetParam().args, start);
  EXPECT_EQ(parsed.result, 1);
  EXPECT_EQ(parsed.out, "parse_command_line ...\n");
  EXPECT_EQ(parsed.options.modelPath, "untouched");
  EXPECT_TRUE(parsed.options.compute.empty());
  // The library's error text, an empty line, then the help text.
  const auto gap = parsed.err.find("\n\n");
  ASSERT_NE(gap, std::string::npos) << parsed.err;
  EXPECT_GT(gap, 0u);
  // Only one line break may come before the gap, so the error text is a single line.
  EXPECT_EQ(parsed.err.find('\n'), gap) << "the error text is one line";
  const std::string help = parsed.err.substr(gap + 2);
  // The help starts with its "Options" heading and ends with a line break.
  EXPECT_EQ(help.rfind("Options\n", 0), 0u) << help;
  EXPECT_NE(help.find("-q, --autoDevice"), std::string::npos);
  EXPECT_EQ(help.back(), '\n');
}

// 99999999999 does not fit a 32-bit int. -h given together with a bad number still ends in the
// error, not the help. A loop count must be at least 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionErrorTest,
    ::testing::Values(ErrorCase{"IntegerThatIsNoNumber", {"-n", "x"}},
                      ErrorCase{"FloatThatIsNoNumber", {"-z", "half"}},
                      ErrorCase{"IntegerOutOfRange", {"-t", "99999999999"}},
                      ErrorCase{"MissingArgument", {"-p"}},
                      ErrorCase{"ErrorWinsOverHelp", {"-h", "-n", "x"}},
                      ErrorCase{"FlagWithBadValue", {"--layerDebug=maybe"}},
                      ErrorCase{"LoopCountZero", {"-n", "0"}},
                      ErrorCase{"NegativeLoopCount", {"--loop-count-number", "-1"}},
                      // Texts the library's regex matcher would recurse over per character.
                      ErrorCase{"LongOption", {"--model-path=" + std::string(30000, 'p')}},
                      ErrorCase{"LongShortOptionGroup", {"-x" + std::string(30000, 'h')}},
                      ErrorCase{"LongNumber", {"-n", std::string(30000, '1')}},
                      ErrorCase{"LongNumberAfterALongUnknownOption",
                                {"--zz" + std::string(5000, 'z'), "-n", std::string(5000, '1')}},
                      ErrorCase{"LongFloatOutOfRange", {"-z", std::string(5000, '9')}},
                      // A "--" taken as a value does not end the options.
                      ErrorCase{"LongShortOptionGroupAfterADashDashValue",
                                {"-p", "--", "-d" + std::string(120000, 'd')}}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// Each text is read as a long integer that stops at the first non-digit and gives 0 when no digit
// leads, then is cut to 32 bits. For example, "-1" becomes 4294967295 and 4294967297 (2^32 + 1)
// becomes 1.
TEST(ConversionTest, InputShapeTextsAsLongIntegersKeepingTheLowBits) {
  EXPECT_EQ(velmor::GetInputShape({"1", " 224", "+7", "-1", "abc", "12abc", "4294967297", ""}),
            (std::vector<uint32_t>{1, 224, 7, 4294967295u, 0, 12, 1, 0}));
}

// Unreadable text gives 0 and trailing letters are ignored. "0.1" is read as a double and then
// rounded, so it equals the literal 0.1f.
TEST(ConversionTest, FloatTextsAsDoublesRoundedToFloat) {
  const std::vector<float> values =
      velmor::ConvertStringToFloat({"127.5", " 2", "abc", "1e3", "0.1", "-4.25x"});
  EXPECT_EQ(values, (std::vector<float>{127.5f, 2.0f, 0.0f, 1000.0f, 0.1f, -4.25f}));
}

// One container per size text, each zero-filled: a vector of bytes for UINT8 and of floats for
// FP32. A size of 0 gives an empty vector.
TEST(ConversionTest, OutputContainersByTypeAndSize) {
  const velmor::DataType bytes = velmor::DATA_TYPE_UINT8;
  const velmor::DataType floats = velmor::DATA_TYPE_FP32;
  const auto b = velmor::getoutputDataContainers(bytes, {"3", "0"});
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(std::get<std::vector<uint8_t>>(b[0]), std::vector<uint8_t>(3, 0));
  EXPECT_TRUE(std::get<std::vector<uint8_t>>(b[1]).empty());
  const auto f = velmor::getoutputDataContainers(floats, {"2"});
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(std::get<std::vector<float>>(f[0]), std::vector<float>(2, 0.0f));
  // A type outside the two still gives a container and does not fail.
  const velmor::DataType other = static_cast<velmor::DataType>(9);
  EXPECT_EQ(velmor::getoutputDataContainers(other, {"1"})[0].index(), 1u);
  EXPECT_TRUE(velmor::getoutputDataContainers(bytes, {}).empty());

  // Sizes go through stoul, so an unreadable text throws invalid_argument.
  EXPECT_THROW(velmor::getoutputDataContainers(bytes, {"abc"}), std::invalid_argument);
  // Too large for a 32-bit element count, including a negative text wrapped by stoul.
  for (const char* size : {"4294967296", "-1", "99999999999999999999"}) {
    EXPECT_THROW(velmor::getoutputDataContainers(floats, {size}), std::out_of_range) << size;
  }
}

// The map must hold exactly these five lower-case keys, so "TF" or "TFLite" are not keywords. The
// ids run from 0 for tf to 4 for kaltrex.
TEST(FrontendTableTest, HoldsTheFiveKeywordsCaseSensitively) {
  EXPECT_EQ(velmor::m_Frontendids,
            (std::map<std::string, velmor::FrontendId>{{"tf", velmor::FRONTEND_TF},
                                                        {"tflite", velmor::FRONTEND_TFLITE},
                                                        {"caffe", velmor::FRONTEND_CAFFE},
                                                        {"onnx", velmor::FRONTEND_ONNX},
                                                        {"kaltrex", velmor::FRONTEND_KALTREX}}));
  EXPECT_EQ(velmor::FRONTEND_TF, 0);
  EXPECT_EQ(velmor::FRONTEND_KALTREX, 4);
}

}  // namespace

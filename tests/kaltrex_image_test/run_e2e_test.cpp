// End-to-end runs of kaltrex_image_test against the framework stand-in: exact console output.
#include "fifo_writer.h"
#include "image_fixtures.h"

#include <process.h>
#include <temp_dir.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using testsupport::ProcessResult;

// Every run prints these two lines first, before the options are checked.
const std::string kStart = "Get program options...\nparse_command_line ...\n";
const std::string kInfo = "Kaltrex framework stand-in 1.0, dynamic backends in \"/etc/\"\n";
// Printed without a line break when -l is not given, so the next output follows on the same line.
const std::string kNoLabels = "Error! LoadModelOutputLabels modelOutputLabelsPath is empty!";

// The lines of the load, serialize and compile steps, timings normalised to T.
const std::string kSteps =
    "load network cost time : T\n"
    "serializer network cost time : T\n"
    "compile network cost time : T\n";

// Each test gets a fresh folder holding a model file, a labels file with two entries, and two PNG
// images. Runs use this folder as their working folder, so relative paths in the arguments resolve
// there.
class RunTest : public ::testing::Test {
 protected:
  RunTest() {
    testsupport::WriteFile(dir_ / "model.tflite", "model\n");
    testsupport::WriteFile(dir_ / "labels.txt", "0:background\n1: cat, house cat\n");
    // Two pixels, (0, 100, 200) and (100, 200, 0).
    kit::WritePng((dir_ / "image.png").string(), {2, 1, 3, {0, 100, 200, 100, 200, 0}});
    // one.png is the single pixel (10, 20, 30), the input of the normalisation, loop and failure
    // tests.
    kit::WritePng((dir_ / "one.png").string(), {1, 1, 3, {10, 20, 30}});
  }

  // Runs the program in the fixture folder; timings in the output become T.
  // With a shell script, the program runs through /bin/sh -c script, where
  // "$0" "$@" is the program and its arguments.
  ProcessResult Run(std::vector<std::string> args, testsupport::ProcessOptions options = {},
                    const std::string& script = "") {
    // The program path goes first. With a script, /bin/sh, -c, the script and any emulator prefix
    // go before it, so the shell gets the emulator or the program as $0. The emulator is then not
    // added a second time.
    args.insert(args.begin(), KALTREX_IMAGE_TEST_EXE);
    if (!script.empty()) {
      std::vector<std::string> words = {"/bin/sh", "-c", script};
      for (const std::string& word : testsupport::EmulatorPrefix()) words.push_back(word);
      args.insert(args.begin(), words.begin(), words.end());
      options.emulate = false;
    }
    options.working_dir = dir_.str();
    ProcessResult result = testsupport::RunProcess(args, options);
    // Timings differ from run to run, so any number after "cost time : " becomes T and whole
    // outputs can be compared.
    static const std::regex timing("cost time : [0-9][0-9.e+-]*\n");
    result.out = std::regex_replace(result.out, timing, "cost time : T\n");
    return result;
  }

  // The program against the framework double, its calls logged.
  ProcessResult RunOnDouble(const std::vector<std::string>& args, const std::string& mode,
                            const std::string& script = "") {
    testsupport::ProcessOptions options;
    // LD_LIBRARY_PATH makes the double's folder the first place the framework library is looked
    // up. KALTREX_DOUBLE picks the double's behaviour, and KALTREX_DOUBLE_LOG names the file where
    // it logs each call.
    options.env_set = {{"LD_LIBRARY_PATH", KALTREX_FRAMEWORK_DOUBLE_DIR},
                       {"KALTREX_DOUBLE", mode},
                       {"KALTREX_DOUBLE_LOG", (dir_ / "calls.log").string()}};
    return Run(args, options, script);
  }

  // Returns the whole line that begins with prefix, without its line break, or empty when there is
  // none. The match starts with a line break, so the first line of out is never found.
  static std::string LineStarting(const std::string& out, const std::string& prefix) {
    const auto at = out.find("\n" + prefix);
    if (at == std::string::npos) return "";
    return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
  }

  testsupport::TempDir dir_;
};

TEST_F(RunTest, FloatPathPrintsEveryStep) {
  const ProcessResult r =
      Run({"-p", "model.tflite", "-d", "image.png", "-l", "labels.txt", "-t", "1", "-s",
           "1,4,4,3", "-i", "in,in2", "-o", "a,b", "-u", "3,2,7", "-m", "0.5", "-x", "1,2,4",
           "-n", "2"});
  // -m 0.5 is one mean for all channels, and -x 1,2,4 gives one stddev per channel. The 2 x 1
  // image widens to columns (0, 100, 200), (50, 150, 100), (100, 200, 0), (100, 200, 0). The first
  // gives (0 - 0.5) / 1 = -0.5, (100 - 0.5) / 2 = 49.75 and (200 - 0.5) / 4 = 49.875. All four
  // rows are alike.
  const std::string row = "-0.5 49.75 49.875 49.5 74.75 24.875 99.5 99.75 -0.125 99.5 99.75 -0.125 ";
  EXPECT_EQ(r.out, kStart + kInfo +
                       "inputShape.size:4\n"
                       "inputShape:1, 4, 4, 3, \n"
                       "inputNodeName.size:2\n"
                       "inputNodeNames:in, in2, \n"
                       "outputNodeName.size:2\n"
                       "outputNodeName:a, b, \n" +
                       kSteps +
                       "means size: 1\n"
                       "stddevs size: 3\n"
                       "output_shapes:3, 2, 7, \n"
                       "Input_data:[" + row + row + row + row + "]\n"
                       "Float32_Inference_Start!\n"
                       "Inference network cost time : T\n"
                       "Inference network cost time : T\n"
                       "Float32_Inference_successfully! \n"
                       "Float32_Inference_Result: -1,99.5,99.75,99.5,99.75,\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
}

TEST_F(RunTest, BytePathPrintsRawBytesAndTheFirstValueOfEachOutput) {
  const ProcessResult r =
      Run({"-p", "model.tflite", "-d", "image.png", "-s", "1,2,2,3", "-o", "x,y,z", "-u", "1,0,5"});
  // Byte tensors print each channel as a raw byte followed by a space. A NUL is among the bytes,
  // so the length is given explicitly. One row is the two image pixels, and two rows fill the 2 x
  // 2 tensor.
  const std::string row("\x00 d \xc8 d \xc8 \x00 ", 12);
  // With -u 1,0,5 the output of size 0 has no first value, so only two bytes are printed.
  EXPECT_EQ(r.out, kStart + kInfo + kNoLabels +
                       "inputShape.size:4\n"
                       "inputShape:1, 2, 2, 3, \n"
                       "inputNodeName.size:1\n"
                       "inputNodeNames:input, \n"
                       "outputNodeName.size:3\n"
                       "outputNodeName:x, y, z, \n" +
                       kSteps +
                       "means size: 3\n"
                       "stddevs size: 3\n"
                       "output_shapes:1, 0, 5, \n"
                       "Input_data:[" + row + row + "]\n"
                       "uint8_t_Inference_Start!\n"
                       "Inference network cost time : T\n"
                       "uint8_t_Inference_successfully! \n"
                       "uint8_t_Inference_Result: " + std::string("\x00 \xc8 \n", 5));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
}

TEST_F(RunTest, DefaultShapeGivesA224SquareOfBytes) {
  // A labels file that cannot be opened is reported and the run goes on.
  const ProcessResult r = Run({"-p", "model.tflite", "-d", "image.png", "-l", "missing.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(kInfo + "Error! LoadModelOutputLabels can not open file: missing.txt\n"
                               "inputShape.size:4\n"),
            std::string::npos);
  // Raw bytes may hold line breaks: measure between the brackets.
  const auto open = r.out.find("\nInput_data:[");
  const auto close = r.out.find("]\nuint8_t_Inference_Start!\n");
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  // The default shape 1,224,224,3 gives 224 x 224 pixels of three channels. Each byte is printed
  // with a space after it, so the count is doubled.
  EXPECT_EQ(close - open - std::string("\nInput_data:[").size(), 2u * 224 * 224 * 3);
  EXPECT_NE(r.out.find("\nuint8_t_Inference_Result: "), std::string::npos);
}

// Labels files that the reader takes or refuses; a refused one is reported like
// a file that cannot be opened, and the run goes on.
struct LabelsCase {
  const char* name;
  std::string path;     // the -l argument
  std::string printed;  // the reader's line
  std::size_t stream = 0;  // bytes written into the FIFO "stream": one line, one name
};

// One MiB as a file offset, so sizes near 32 bits and past them do not overflow.
constexpr std::streamoff kMiB = std::streamoff{1} << 20;
// The bounds of bytes and of the cost of lines and names: 64 bytes per line and
// 64 bytes plus its length per name.
constexpr std::streamoff kLabelsLimit = 64 * kMiB;

// A refused file prints the same line as one that cannot be opened.
std::string Refused(const std::string& path) {
  return "Error! LoadModelOutputLabels can not open file: " + path + "\n";
}

class LabelsLimitTest : public RunTest, public ::testing::WithParamInterface<LabelsCase> {
 protected:
  // seekp past the end followed by one small write makes a file of that size whose other bytes are
  // NUL and are never written. limit.txt is 64 MiB and long.txt one byte more. past32.txt is 2^32
  // + 2 bytes, which would look like 2 if cut to 32 bits. costly.txt, at 64 MiB - 128, is one line
  // of one name: 64 + 64 + (64 MiB - 128) is the cost limit.
  LabelsLimitTest() {
    // Sparse files of NUL bytes: of the byte limit and one more, and past 32
    // bits, each ending in the line's one name; one line that is one name of
    // NULs, of the cost limit (the most memory the limits let a file take).
    for (const auto& file :
         {std::make_pair("limit.txt", kLabelsLimit), std::make_pair("long.txt", kLabelsLimit + 1),
          std::make_pair("past32.txt", (std::streamoff{1} << 32) + 2),
          std::make_pair("costly.txt", kLabelsLimit - 128)}) {
      std::ofstream out(dir_ / file.first, std::ios::binary);
      out.seekp(file.second - 2);
      out << (file.first == std::string("costly.txt") ? std::string(2, '\0') : ":x");
      EXPECT_TRUE(out.flush()) << file.first;
    }
    // One line of names "a" and one of six letters, of the cost limit, and one
    // with a seventh letter.
    std::string names = "0:";
    // The 1032442 names "a" cost 65 each, "bbbbbb" costs 70, and the line costs 64. So 64 +
    // 1032442 x 65 + 70 = 67108864, exactly 64 MiB, and a seventh b goes one byte over.
    for (int i = 0; i < 1032442; ++i) names += "a,";
    testsupport::WriteFile(dir_ / "names.txt", names + "bbbbbb");
    testsupport::WriteFile(dir_ / "morenames.txt", names + "bbbbbbb");
    // Empty lines, each of the line cost: as many as the limit takes, and one more.
    const std::string lines(static_cast<std::size_t>(kLabelsLimit / 64), '\n');
    testsupport::WriteFile(dir_ / "lines.txt", lines);
    testsupport::WriteFile(dir_ / "morelines.txt", lines + "\n");
    // Lines of one letter, 129 bytes of cost each: as many as the limit takes, and one more.
    std::string letters(2 * 520223, 'a');
    for (std::size_t i = 1; i < letters.size(); i += 2) letters[i] = '\n';
    testsupport::WriteFile(dir_ / "letters.txt", letters);
    testsupport::WriteFile(dir_ / "moreletters.txt", letters + "a\n");
  }
};

TEST_P(LabelsLimitTest, IsReadOrReportedAndTheRunGoesOn) {
  testsupport::ProcessOptions options;
  // Far below what reading /dev/zero without end, or a million names, takes.
  options.max_resident_bytes = std::size_t{512} << 20;
  std::unique_ptr<kit::FifoWriter> writer;
  // SIGPIPE is ignored so that when the program stops reading early, the writer's write fails
  // instead of ending this test process.
  if (GetParam().stream > 0) {
    signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(mkfifo((dir_ / "stream").c_str(), 0600), 0);
    // stream - 3 x's plus ":a\n" make exactly stream bytes: one line whose one name is "a".
    writer = std::make_unique<kit::FifoWriter>((dir_ / "stream").string(),
                                               std::string(GetParam().stream - 3, 'x') + ":a\n");
  }
  const ProcessResult r = Run(
      {"-p", "model.tflite", "-d", "one.png", "-t", "1", "-s", "1,1,1,3", "-l", GetParam().path},
      options);
  // No memory cap hit, no signal, status 0 and an empty standard error: a refused labels file
  // never ends the run.
  EXPECT_FALSE(r.memory_exceeded);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  // Everything before the shape lines must be the start lines, the info line, and the reader's own
  // line, if it prints one.
  EXPECT_EQ(r.out.substr(0, r.out.find("inputShape.size:")), kStart + kInfo + GetParam().printed);
  EXPECT_NE(r.out.find("\nFloat32_Inference_successfully! \n"), std::string::npos);
}

// /dev/zero never ends, so only the byte limit stops its read, and the memory cap above catches a
// reader that keeps it all. "." is a folder, and reading /proc/self/mem is the case of a read that
// fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelsLimitTest,
    ::testing::Values(
        LabelsCase{"FileOfTheLimit", "limit.txt", ""},
        LabelsCase{"FileOneBytePast", "long.txt", Refused("long.txt")},
        LabelsCase{"FilePast32Bits", "past32.txt", Refused("past32.txt")},
        LabelsCase{"LongNameOfTheCostLimit", "costly.txt", ""},
        LabelsCase{"NamesOfTheCostLimit", "names.txt", ""},
        LabelsCase{"NamesOneBytePastTheCostLimit", "morenames.txt", Refused("morenames.txt")},
        LabelsCase{"LinesOfTheCostLimit", "lines.txt", ""},
        LabelsCase{"OneLinePastTheCostLimit", "morelines.txt", Refused("morelines.txt")},
        LabelsCase{"OneLetterLinesOfTheCostLimit", "letters.txt", ""},
        LabelsCase{"OneLetterLinePastTheCostLimit", "moreletters.txt", Refused("moreletters.txt")},
        LabelsCase{"StreamOfTheLimit", "stream", "", static_cast<std::size_t>(kLabelsLimit)},
        LabelsCase{"StreamOneBytePast", "stream", Refused("stream"),
                   static_cast<std::size_t>(kLabelsLimit) + 1},
        LabelsCase{"EndlessStream", "/dev/zero", Refused("/dev/zero")},
        LabelsCase{"Directory", ".", Refused(".")},
        LabelsCase{"ReadError", "/proc/self/mem", Refused("/proc/self/mem")}),
    [](const ::testing::TestParamInfo<LabelsCase>& info) { return info.param.name; });

struct ShapeCase {
  const char* name;
  std::vector<std::string> args;
  std::size_t values;  // in the printed float tensor
};

class ShapeTest : public RunTest, public ::testing::WithParamInterface<ShapeCase> {};

// Values are counted by the space that follows each one. The tensor is a square whose side is the
// third shape value, so 1,300,200,3 gives 200 x 200 x 3 values, and a side of 0 keeps the 2 x 1
// image.
TEST_P(ShapeTest, TensorSideIsTheThirdShapeValue) {
  std::vector<std::string> args = {"-p", "model.tflite", "-d", "image.png", "-t", "1"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const ProcessResult r = Run(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string input = LineStarting(r.out, "Input_data:[");
  std::size_t values = 0;
  for (const char c : input) values += c == ' ';
  EXPECT_EQ(values, GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeTest,
    ::testing::Values(ShapeCase{"HeightAndWidthDiffer", {"-s", "1,300,200,3"}, 200u * 200 * 3},
                      ShapeCase{"ZeroSideKeepsTheImageSize", {"-s", "1,224,0,3"}, 2u * 1 * 3},
                      ShapeCase{"ExtraValuesIgnored", {"-s", "1,3,3,3,9"}, 3u * 3 * 3}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

struct NormalisationCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;  // the printed tensor of the pixel (10, 20, 30)
};

class NormalisationTest : public RunTest,
                          public ::testing::WithParamInterface<NormalisationCase> {};

TEST_P(NormalisationTest, MeansAndStddevsPerChannelOrShared) {
  std::vector<std::string> args = {"-p", "model.tflite", "-d", "one.png", "-t", "1", "-s", "1,1,1,3"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const ProcessResult r = Run(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(LineStarting(r.out, "Input_data:["), "Input_data:[" + GetParam().input + "]");
}

// Each channel becomes (value / scale - mean) / stddev, so -z 2 -m 1 -x 0.5 gives (10 / 2 - 1) /
// 0.5 = 8. Three means go one per channel; any other count uses the first for all, so 1,2 gives 9
// 19 29. A zero stddev gives inf, and an unreadable mean counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalisationTest,
    ::testing::Values(NormalisationCase{"Defaults", {}, "10 20 30 "},
                      NormalisationCase{"OneMeanForAll", {"-m", "127.5"}, "-117.5 -107.5 -97.5 "},
                      NormalisationCase{"TwoMeansUseTheFirst", {"-m", "1,2"}, "9 19 29 "},
                      NormalisationCase{"ThreeMeans", {"-m", "1,2,3"}, "9 18 27 "},
                      NormalisationCase{"FourMeansUseTheFirst", {"-m", "1,2,3,4"}, "9 19 29 "},
                      NormalisationCase{"OneStddevForAll", {"-x", "2"}, "5 10 15 "},
                      NormalisationCase{"ZeroStddev", {"-x", "0"}, "inf inf inf "},
                      NormalisationCase{"UnreadableMeanIsZero", {"-m", "abc"}, "10 20 30 "},
                      NormalisationCase{"ScaleBeforeMean", {"-z", "2", "-m", "1", "-x", "0.5"},
                                        "8 18 28 "},
                      NormalisationCase{"NonIntegerValues", {"-z", "3"}, "3.33333 6.66667 10 "}),
    [](const ::testing::TestParamInfo<NormalisationCase>& info) { return info.param.name; });

struct LoopCase {
  const char* name;
  std::string count;
  std::size_t passes;
  std::string result;
};

class LoopTest : public RunTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopTest, RunsTheGivenNumberOfPasses) {
  const ProcessResult r = Run({"-p", "model.tflite", "-d", "one.png", "-t", "1", "-s", "1,1,1,3",
                               "-u", "4", "-n", GetParam().count});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::size_t passes = 0;
  // Each pass prints one timing line, so counting them gives the number of passes. The tail check
  // fixes their place between the start and success lines.
  for (auto at = r.out.find("Inference network cost time : T\n"); at != std::string::npos;
       at = r.out.find("Inference network cost time : T\n", at + 1)) {
    ++passes;
  }
  EXPECT_EQ(passes, GetParam().passes);
  const std::string tail = "Float32_Inference_Start!\n" +
                           [&] {
                             std::string lines;
                             for (std::size_t i = 0; i < GetParam().passes; ++i) {
                               lines += "Inference network cost time : T\n";
                             }
                             return lines;
                           }() +
                           "Float32_Inference_successfully! \nFloat32_Inference_Result: " +
                           GetParam().result + "\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

// With -u 4 the one output holds four floats, and both counts print the same result.
INSTANTIATE_TEST_SUITE_P(Cases, LoopTest,
                         ::testing::Values(LoopCase{"One", "1", 1, "10,20,30,10,"},
                                           LoopCase{"Three", "3", 3, "10,20,30,10,"}),
                         [](const ::testing::TestParamInfo<LoopCase>& info) {
                           return info.param.name;
                         });

// A loop count below 1 would print results that no inference computed: an option
// error, reported before the framework object is made.
struct LoopCountCase {
  const char* name;
  std::string count;
  bool help = false;  // given too, and the error wins
};

class LoopCountErrorTest : public RunTest, public ::testing::WithParamInterface<LoopCountCase> {};

// The error line names the option and repeats its text, and the help follows after an empty line.
// No calls log appears, because no call reached the double.
TEST_P(LoopCountErrorTest, IsAnOptionErrorAndTheFrameworkIsNotUsed) {
  std::vector<std::string> args = {"-p", "model.tflite", "-d", "one.png", "-t", "1", "-s",
                                   "1,1,1,3", "-n", GetParam().count};
  if (GetParam().help) args.push_back("-h");
  const ProcessResult r = RunOnDouble(args, "");
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kStart);
  const std::string line =
      "Option 'loop-count-number' takes a count of at least 1, not " + GetParam().count;
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), line);
  EXPECT_EQ(r.err.find("\n\nOptions\n"), line.size()) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "calls.log"));
}

// -2147483648 is the smallest int. ZeroWithHelp adds -h after the bad count and still gets the
// error.
INSTANTIATE_TEST_SUITE_P(Cases, LoopCountErrorTest,
                         ::testing::Values(LoopCountCase{"Zero", "0"},
                                           LoopCountCase{"MinusOne", "-1"},
                                           LoopCountCase{"Smallest", "-2147483648"},
                                           LoopCountCase{"ZeroWithHelp", "0", true}),
                         [](const ::testing::TestParamInfo<LoopCountCase>& info) {
                           return info.param.name;
                         });

// A framework operation that does not succeed ends the run: one line on
// standard error, status 1, what was printed before it kept, and the network
// unloaded only when its load succeeded.
struct FrameworkFailureCase {
  const char* name;
  std::vector<std::string> args;  // after the common ones
  std::string mode;               // of the double; empty: the stand-in
  std::string tail;               // the end of standard output
  std::string err;
  std::string calls;  // the double's log
};

class FrameworkFailureTest : public RunTest,
                             public ::testing::WithParamInterface<FrameworkFailureCase> {};

TEST_P(FrameworkFailureTest, EndsTheRunWithTheOperationAndItsStatus) {
  const FrameworkFailureCase& c = GetParam();
  // The common arguments name two outputs of sizes 2 and 1 and a labels file; each case adds the
  // model and its own options. The output must start with the start lines and end with the case's
  // tail, whatever comes between.
  std::vector<std::string> args = {"-d", "one.png", "-t", "1", "-s", "1,1,1,3", "-u", "2,1",
                                   "-o", "a,b", "-l", "labels.txt"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const ProcessResult r = c.mode.empty() ? Run(args) : RunOnDouble(args, c.mode);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, c.err);
  ASSERT_GE(r.out.size(), c.tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - c.tail.size()), c.tail) << r.out;
  EXPECT_EQ(r.out.rfind(kStart, 0), 0u);
  if (!c.mode.empty()) {
    EXPECT_EQ(testsupport::ReadFile(dir_ / "calls.log"), c.calls);
  }
}

const std::string kNames = "outputNodeName:a, b, \n";
// The double's log of a successful Create, load, serialization and compilation. Every case that
// gets past compiling starts with it.
const std::string kLoaded = "Create\nLoadNetwork\nSerializeNetwork 7\nCompileNetwork 7\n";

// Each mode names an operation, which of its calls fails, and the status returned. For example,
// "RunInference 2 1" lets the first pass through and fails the second with KALTREX_FAILURE (1). A
// failed load leaves no UnloadNetwork in the log, while a later failure does. A status the program
// does not know prints as unknown, with its number.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameworkFailureTest,
    ::testing::Values(
        FrameworkFailureCase{"MissingModel", {"-p", "absent.tflite"}, "", kNames,
                             "Error! LoadNetwork failed: KALTREX_FAILURE (1)\n", ""},
        FrameworkFailureCase{"UnknownDevice",
                             {"-p", "model.tflite", "-c", "NoSuchDevice"},
                             "",
                             kNames + "load network cost time : T\n"
                                      "serializer network cost time : T\n",
                             "Error! CompileNetwork failed: KALTREX_NOT_SUPPORTED (4)\n",
                             ""},
        FrameworkFailureCase{"LoadNotUnloaded", {"-p", "model.tflite"}, "LoadNetwork 1 2", kNames,
                             "Error! LoadNetwork failed: KALTREX_INVALID_ARGUMENT (2)\n",
                             "Create\nLoadNetwork\n"},
        FrameworkFailureCase{"Serialize", {"-p", "model.tflite"}, "SerializeNetwork 1 3",
                             kNames + "load network cost time : T\n",
                             "Error! SerializeNetwork failed: KALTREX_UNKNOWN_NETWORK (3)\n",
                             "Create\nLoadNetwork\nSerializeNetwork 7\nUnloadNetwork 7\n"},
        FrameworkFailureCase{"SecondInferencePass",
                             {"-p", "model.tflite", "-n", "3"},
                             "RunInference 2 1",
                             "Float32_Inference_Start!\nInference network cost time : T\n",
                             "Error! RunInference failed: KALTREX_FAILURE (1)\n",
                             kLoaded + "RunInference 7\nRunInference 7\nUnloadNetwork 7\n"},
        FrameworkFailureCase{"UnloadOfAnUnknownStatus",
                             {"-p", "model.tflite"},
                             "UnloadNetwork 1 9",
                             "Inference network cost time : T\n"
                             "Float32_Inference_successfully! \n"
                             "Float32_Inference_Result: 0,0,0,\n",
                             "Error! UnloadNetwork failed: unknown status (9)\n",
                             kLoaded + "RunInference 7\nUnloadNetwork 7\n"}),
    [](const ::testing::TestParamInfo<FrameworkFailureCase>& info) { return info.param.name; });

TEST_F(RunTest, EverySucceedingOperationLetsTheRunGoOn) {
  // With an empty mode the double succeeds in every operation. Its log shows each call in order:
  // one RunInference per pass and one unload at the end.
  const ProcessResult r = RunOnDouble(
      {"-p", "model.tflite", "-d", "one.png", "-t", "1", "-s", "1,1,1,3", "-u", "2", "-n", "2"},
      "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(LineStarting(r.out, "Float32_Inference_Result: "), "Float32_Inference_Result: 0,0,");
  EXPECT_EQ(testsupport::ReadFile(dir_ / "calls.log"),
            kLoaded + "RunInference 7\nRunInference 7\nUnloadNetwork 7\n");
}

// An exception after a good inference (here the outputs come back of the other
// kind) ends the run with its message; the unload, which reads the outputs
// again, comes before they are released. Outputs of some hundred KiB are mapped
// memory, which a read after their release faults on without a sanitizer too.
TEST_F(RunTest, ExceptionAfterAGoodInferenceUnloadsBeforeTheOutputsGo) {
  // -t 1 for floats and -t 2 for bytes take the same path. The first output's 300000 values make
  // the outputs large enough to be mapped memory. The log is removed after each run so the next
  // run's log is read alone.
  for (const char* type : {"1", "2"}) {
    const ProcessResult r =
        RunOnDouble({"-p", "model.tflite", "-d", "one.png", "-t", type, "-s", "1,1,1,3", "-o",
                     "a,b", "-u", "300000,2"},
                    "other-kind");
    EXPECT_EQ(r.signal, 0) << type;
    EXPECT_EQ(r.exit_code, 1) << type;
    EXPECT_EQ(r.err, "Error! std::get: wrong index for variant\n") << type;
    const std::string kind = type[0] == '1' ? "Float32" : "uint8_t";
    const std::string tail = "Inference network cost time : T\n" + kind +
                             "_Inference_successfully! \n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << type;
    EXPECT_EQ(testsupport::ReadFile(dir_ / "calls.log"),
              kLoaded + "RunInference 7\nUnloadNetwork 7\n");
    std::filesystem::remove(dir_ / "calls.log");
  }
}

TEST_F(RunTest, EmptyInputNameListRunsWithoutInputs) {
  // -i "" gives no input names; the run still completes and prints the two output values as 0.
  const ProcessResult r = Run({"-p", "model.tflite", "-d", "one.png", "-t", "1", "-s", "1,1,1,3",
                               "-i", "", "-u", "2"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("inputNodeName.size:0\ninputNodeNames:\n"), std::string::npos);
  EXPECT_EQ(LineStarting(r.out, "Float32_Inference_Result: "), "Float32_Inference_Result: 0,0,");
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  std::string lastLine;  // of standard output
  std::string err;
};

class RunErrorTest : public RunTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(RunErrorTest, EndsWithAMessageAndStatusOne) {
  std::vector<std::string> args = {"-p", "model.tflite", "-d", "image.png", "-t", "1"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  // -s 1,2,2,3 is added unless the case sets its own shape first. The last line of standard output
  // shows how far the run got before the error.
  if (GetParam().args[0] != "-s") args.insert(args.end(), {"-s", "1,2,2,3"});
  const ProcessResult r = Run(args);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.err, GetParam().err);
  const std::string& out = r.out;
  ASSERT_FALSE(out.empty());
  // out ends with a line break, so the search starts before it to find the break that opens the
  // last line. When there is none, the whole output is that line.
  const auto start = out.rfind('\n', out.size() - 2);
  EXPECT_EQ(out.substr(start == std::string::npos ? 0 : start + 1), GetParam().lastLine + "\n");
}

const std::string kOutput = "MobilenetV1/Predictions/Reshape_1";

// Output sizes go through stoi, so a text outside the int range fails too. An input shape needs
// four values, and the means and stddevs lists must not be empty. 1,1,70000,3 asks for a 70000 x
// 70000 tensor, which the resize step refuses.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunErrorTest,
    ::testing::Values(
        ErrorCase{"OutputSizeNoNumber", {"-u", "abc"}, "Float32_Inference_Start!",
                  "Error! invalid output size \"abc\" for output \"" + kOutput + "\" (stoi)\n"},
        ErrorCase{"OutputSizeOutOfIntRange", {"-u", "99999999999"}, "Float32_Inference_Start!",
                  "Error! invalid output size \"99999999999\" for output \"" + kOutput +
                      "\" (stoi)\n"},
        ErrorCase{"NegativeOutputSize", {"-u", "-1"}, "Float32_Inference_Start!",
                  "Error! negative output size \"-1\" for output \"" + kOutput + "\"\n"},
        ErrorCase{"FewerSizesThanOutputs", {"-o", "a,b", "-u", "3"}, "Float32_Inference_Start!",
                  "Error! no output size for output \"b\"\n"},
        ErrorCase{"ShortInputShape", {"-s", "1,224"}, "inputShape:1, 224, ",
                  "Error! the input shape needs four values, 2 given\n"},
        ErrorCase{"EmptyMeans", {"-m", ""}, "stddevs size: 3",
                  "Error! the means list is empty\n"},
        ErrorCase{"EmptyStddevs", {"-x", ""}, "stddevs size: 0",
                  "Error! the stddevs list is empty\n"},
        ErrorCase{"MissingImage", {"-d", "absent.png"}, "output_shapes:1001, ",
                  "Error! cannot prepare the input tensor from image \"absent.png\": the file "
                  "cannot be opened or decoded\n"},
        ErrorCase{"NotAnImage", {"-d", "labels.txt"}, "output_shapes:1001, ",
                  "Error! cannot prepare the input tensor from image \"labels.txt\": the file "
                  "cannot be opened or decoded\n"},
        ErrorCase{"TensorTooLarge", {"-s", "1,1,70000,3"}, "output_shapes:1001, ",
                  "Error! cannot prepare the input tensor from image \"image.png\": "
                  "[ResizeBilinearAndNormalize] output size out of range\n"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

TEST_F(RunTest, FactoryWithoutAnObjectEndsTheRun) {
  // The factory hands out no object, so the run ends right after the start lines.
  const ProcessResult r = RunOnDouble({"-p", "model.tflite", "-d", "image.png"}, "no-object");
  EXPECT_EQ(r.out, kStart);
  EXPECT_EQ(r.err, "Error! the Kaltrex framework object could not be created\n");
  EXPECT_EQ(r.exit_code, 1);
}

// Standard output on a full device of the test's own: the run's status becomes 1,
// with the reason.
struct FullOutputCase {
  const char* name;
  std::vector<std::string> args;
  std::string err;
};

class FullOutputTest : public RunTest, public ::testing::WithParamInterface<FullOutputCase> {};

TEST_P(FullOutputTest, EndsWithAWriteErrorAndStatusOne) {
  testsupport::MakeFullDevice(dir_ / "full");
  // The shell sends standard output to the full device. Each case, even -h, which otherwise ends
  // with status 0, ends with the write error after its own messages.
  const ProcessResult r = Run(GetParam().args, {}, "exec \"$0\" \"$@\" >full");
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, GetParam().err +
                       "kaltrex_image_test: write error on standard output: No space left on "
                       "device\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullOutputTest,
    ::testing::Values(
        FullOutputCase{"CompleteRun", {"-p", "model.tflite", "-d", "one.png", "-s", "1,1,1,3"}, ""},
        FullOutputCase{"Help", {"-h"}, ""},
        FullOutputCase{"FailedRun",
                       {"-p", "absent.tflite", "-d", "one.png"},
                       "Error! LoadNetwork failed: KALTREX_FAILURE (1)\n"}),
    [](const ::testing::TestParamInfo<FullOutputCase>& info) { return info.param.name; });

// Writes bytes into a FIFO that the program under test opens, after noting on
// which descriptors the reading process holds it.
class WatchedFifo {
 public:
  // The FIFO is made at once so the program can find it, and a thread serves it from then on.
  WatchedFifo(const std::filesystem::path& path, std::string bytes) {
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path.string());
    thread_ = std::thread([this, path, bytes = std::move(bytes)] { Serve(path, bytes); });
  }
  // Setting stop_ and joining ends the serving thread even when no reader ever came.
  ~WatchedFifo() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  WatchedFifo(const WatchedFifo&) = delete;
  WatchedFifo& operator=(const WatchedFifo&) = delete;

  // The reader's descriptors of the FIFO; empty when no reader came.
  std::vector<int> ReaderDescriptors() {
    // Joining first means the thread has finished writing descriptors_.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return descriptors_;
  }

 private:
  void Serve(const std::filesystem::path& path, const std::string& bytes) {
    int fd = -1;
    // A non-blocking write-only open of a FIFO fails while nothing holds it open for reading. So
    // this polls every 2 ms until the program opens it or stop_ is set.
    while (!stop_ && (fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (fd < 0) return;
    struct stat fifo {};
    // The device and inode identify the FIFO when its descriptors are looked up in /proc.
    fstat(fd, &fifo);
    // The reader's open completes after this one; until the bytes come it waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Looks for holders other than this process for up to 30 s. The program waits in its read
    // until bytes arrive, so its descriptors stay open while they are found.
    while (!stop_ && descriptors_.empty() && std::chrono::steady_clock::now() < deadline) {
      descriptors_ = DescriptorsOfOthers(fifo);
      if (descriptors_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Clearing O_NONBLOCK makes the writes wait for the reader instead of failing on a full pipe.
    fcntl(fd, F_SETFL, 0);
    // Writes until every byte is out or a write fails, as when the reader closes early.
    for (std::size_t written = 0; written < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    close(fd);
  }

  // The numeric names in a folder; none when it cannot be read (a process that ended).
  static std::vector<std::string> Numbers(const std::string& folder) {
    std::vector<std::string> names;
    // closedir runs when dir goes out of scope, on every return.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
    if (!dir) return names;
    while (const dirent* entry = readdir(dir.get())) {
      const std::string name = entry->d_name;
      // Keeps names made of digits alone: process ids in /proc and descriptor numbers in an fd
      // folder. This also passes over "." and "..".
      if (name.find_first_not_of("0123456789") == std::string::npos) names.push_back(name);
    }
    return names;
  }

  // The descriptors on which processes other than this one hold the file.
  static std::vector<int> DescriptorsOfOthers(const struct stat& file) {
    std::vector<int> found;
    // This process holds the FIFO too, for writing, so its own entries are skipped.
    const std::string self = std::to_string(getpid());
    for (const std::string& pid : Numbers("/proc")) {
      if (pid == self) continue;
      const std::string folder = "/proc/" + pid + "/fd/";
      for (const std::string& fd : Numbers(folder)) {
        struct stat target {};
        // stat follows the fd link to the file it names. A descriptor that closes meanwhile fails
        // stat and is passed over.
        if (stat((folder + fd).c_str(), &target) == 0 && target.st_dev == file.st_dev &&
            target.st_ino == file.st_ino) {
          found.push_back(std::stoi(fd));
        }
      }
    }
    return found;
  }

  // Set by the test thread and read in the serving thread's loops.
  std::atomic<bool> stop_{false};
  // Written only by the serving thread; read after the join.
  std::vector<int> descriptors_;
  std::thread thread_;
};

// Started with standard output (and input) closed, the program keeps them from
// the files it opens (the labels and the image, and the model the framework
// reads): a write to standard output still fails, and the run ends with the
// write error and status 1.
class ClosedDescriptorsTest : public RunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClosedDescriptorsTest, AreTakenByNoFile) {
  // Three FIFOs stand in for the labels, model and image files, so the reading process's
  // descriptors can be seen while it reads each one.
  std::vector<std::unique_ptr<WatchedFifo>> fifos;
  for (const auto& [name, bytes] :
       {std::make_pair("labels", std::string("0:background\n")),
        std::make_pair("model", std::string("model\n")),
        std::make_pair("image", testsupport::ReadFile(dir_ / "one.png"))}) {
    fifos.push_back(std::make_unique<WatchedFifo>(dir_ / name, bytes));
  }
  const ProcessResult r = RunOnDouble(
      {"-p", "model", "-d", "image", "-l", "labels", "-t", "1", "-s", "1,1,1,3"}, "",
      std::string("exec \"$0\" \"$@\" ") + GetParam());
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  // Nothing reaches standard output, yet the run still makes every framework call and then ends
  // with the write error.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kaltrex_image_test: write error on standard output: Bad file descriptor\n");
  EXPECT_EQ(testsupport::ReadFile(dir_ / "calls.log"),
            kLoaded + "RunInference 7\nUnloadNetwork 7\n");
  for (std::size_t i = 0; i < fifos.size(); ++i) {
    const std::vector<int> descriptors = fifos[i]->ReaderDescriptors();
    EXPECT_FALSE(descriptors.empty()) << "FIFO " << i << " was not opened";
    // A descriptor of 0, 1 or 2 would mean a file had taken the place of a closed standard stream.
    for (const int fd : descriptors) EXPECT_GT(fd, 2) << "FIFO " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Redirections, ClosedDescriptorsTest,
                         ::testing::Values(">&-", "<&- >&-"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "Output" : "InputAndOutput");
                         });

// A user limited to one thread (and qemu-user's own one) cannot start the
// parse's thread: one line and status 1. The limit binds only a user that is
// not root, and one that nothing else runs as.
TEST_F(RunTest, ParseThreadThatCannotStart) {
  // Running as a different user needs root, so any other user skips.
  if (::geteuid() != 0) GTEST_SKIP() << "switching to another user takes root";
  // Under the one-thread limit even -h fails, after the start lines and before any help.
  const ProcessResult r = testsupport::RunWithoutThreads(54322, {KALTREX_IMAGE_TEST_EXE, "-h"});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kStart);
  EXPECT_EQ(r.err, "Error! thread start: Resource temporarily unavailable\n");
}

// Arguments that the option checks let through, parsed under a 1 MiB stack limit.
struct SmallStackCase {
  const char* name;
  std::vector<std::string> args;
  int status;
};

class SmallStackTest : public RunTest, public ::testing::WithParamInterface<SmallStackCase> {};

TEST_P(SmallStackTest, ParsesAsUsual) {
  std::vector<std::string> args = {"-p", "model.tflite", "-d", "one.png", "-s", "1,1,1,3"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  // ulimit -s 1024 sets a 1 MiB stack before the program starts. Long options just under 4 KiB
  // parse as usual, while a 4096-digit loop count fails as an option error with the help.
  const ProcessResult r = Run(args, {}, "ulimit -s 1024 && exec \"$0\" \"$@\"");
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, GetParam().status) << r.err;
  if (GetParam().status == 0) {
    EXPECT_NE(r.out.find("\nuint8_t_Inference_successfully! \n"), std::string::npos);
  } else {
    EXPECT_EQ(r.out, kStart);
    EXPECT_NE(r.err.find("\n\nOptions\n"), std::string::npos) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmallStackTest,
    ::testing::Values(
        SmallStackCase{"LongUnknownOption", {"--zz" + std::string(4092, 'z')}, 0},
        SmallStackCase{"LongKnownOption", {"--parser-frontend=" + std::string(4078, 'f')}, 0},
        SmallStackCase{"LongNumber", {"-n", std::string(4096, '1')}, 1}),
    [](const ::testing::TestParamInfo<SmallStackCase>& info) { return info.param.name; });

TEST_F(RunTest, HelpEndsTheRunWithStatusZero) {
  // Help prints the start lines, then the help on standard output, with status 0. The same holds
  // for -h, --help, even --help=false, and -h among other valid options.
  const ProcessResult plain = Run({"-h"});
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.err, "");
  ASSERT_EQ(plain.out.rfind(kStart, 0), 0u);
  const std::string help = plain.out.substr(kStart.size());
  EXPECT_NE(help.find(" Group options:\n  -h, --help "), std::string::npos) << help;
  EXPECT_NE(help.find("-q, --autoDevice"), std::string::npos);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"--help=false"},
        std::vector<std::string>{"-p", "model.tflite", "-d", "image.png", "-h", "-n", "3"}}) {
    const ProcessResult r = Run(args);
    EXPECT_EQ(r.exit_code, 0) << args[0];
    EXPECT_EQ(r.out, plain.out) << args[0];
    EXPECT_EQ(r.err, "");
  }

  // An option error reports the same help on standard error, after the error text.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-n", "x"}, std::vector<std::string>{"-h", "-n", "x"},
        std::vector<std::string>{"-p"}}) {
    const ProcessResult r = Run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, kStart);
    ASSERT_GT(r.err.size(), help.size());
    // On an option error, standard error ends with an empty line and the same help text, and the
    // error text before it is one line.
    EXPECT_EQ(r.err.substr(r.err.size() - help.size() - 2), "\n\n" + help);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - help.size() - 2) << r.err;
  }
}

}  // namespace

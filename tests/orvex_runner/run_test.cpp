// The runner end to end: help, option errors, rejected values, load and compile paths, exit statuses.
#include "process.h"
#include "temp_dir.h"
#include "timing_text.h"
#include "sanitizers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

const char kGood[] =
    "orvex-model oir\ninput in uint8 NCHW 1,4\noutput out uint8 NCHW 1,4 copy 0\n";

class RunnerRunTest : public ::testing::Test {
 protected:
  RunnerRunTest() {
    testsupport::WriteFile(dir / "good.txt", kGood);
    testsupport::WriteFile(dir / "onm.txt", "orvex-model onm\n");
    testsupport::WriteFile(dir / "bad.txt", "orvex-model oir\nlayer conv\n");
    testsupport::WriteFile(dir / "nocompile.txt", "orvex-model oir\nfail compile -5\n");
    testsupport::WriteFile(dir / "empty.txt", "");
  }

  // Runs the runner in the temporary folder; "{dir}" in an argument is that folder.
  testsupport::ProcessResult Run(std::vector<std::string> args) {
    for (std::string& arg : args) {
      const std::string::size_type at = arg.find("{dir}");
      if (at != std::string::npos) arg.replace(at, 5, dir.str());
    }
    args.insert(args.begin(), ORVEX_RUNNER_PATH);
    testsupport::ProcessOptions options;
    options.working_dir = dir.str();
    return testsupport::RunProcess(args, options);
  }

  // The runner started by /bin/sh running `script`, which ends in exec "$0" "$@";
  // in a cross build the emulator stands in front of the runner.
  testsupport::ProcessResult RunThroughShell(const std::string& script,
                                             const std::vector<std::string>& args) {
    std::vector<std::string> words = {"/bin/sh", "-c", script};
    for (const std::string& word : testsupport::EmulatorPrefix()) words.push_back(word);
    words.push_back(ORVEX_RUNNER_PATH);
    words.insert(words.end(), args.begin(), args.end());
    testsupport::ProcessOptions options;
    options.emulate = false;
    options.working_dir = dir.str();
    return testsupport::RunProcess(words, options);
  }

  testsupport::TempDir dir;
};

const char kLoaded[] = "LoadNetwork time: X ms\nLoadNetwork finish.\n";
const char kCompiled[] = "NetworkCompile time: X ms\nNetworkCompile finish.\n";
const char kBackends[] =
    "Debug: Supproted backend ids: \nDebug: 0, \nDebug: 1, \nDebug: 2, \nDebug: 3, \n"
    "Debug: \n\n";

struct RunCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
  int exit_code;
};

class RunnerCaseTest : public RunnerRunTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunnerCaseTest, PrintsAndEnds) {
  const testsupport::ProcessResult result = Run(GetParam().args);
  EXPECT_EQ(runnertest::NormaliseTimes(result.out), GetParam().out);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, GetParam().exit_code);
}

// Rejected values come before the SDK object: the missing dynamic backend,
// which would make its creation fail, is never seen.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerCaseTest,
    ::testing::Values(
        RunCase{"NoArguments", {}, "Fatal: LoadNetwork, Error Code: 2\n", 1},
        RunCase{"Version",
                {"--version", "--framework", "bogus", "--compute_device", "TPU",
                 "--dynamic_backend", "/nonexistent"},
                "Current Orvex version : 1.0.0-sim.\n", 0},
        RunCase{"UnsupportedFramework",
                {"--framework", "tflite", "--dynamic_backend", "/nonexistent"},
                "Fatal: Framework 'tflite' is not supported. The model type should be 'oir' or "
                "'onm'.\n",
                1},
        RunCase{"UnsupportedBackend",
                {"--compute_device", "CPU,cpu,TPU", "--dynamic_backend", "/nonexistent"},
                "Fatal: BackendId 'cpu' is not supported. The backend id should be 'CPU' or "
                "'NPU' or 'GPU' or 'VDSP'.\n",
                1},
        RunCase{"BlankBackendName", {"--compute_device", "CPU, ,NPU"},
                "Fatal: BackendId ' ' is not supported. The backend id should be 'CPU' or "
                "'NPU' or 'GPU' or 'VDSP'.\n",
                1},
        RunCase{"LayoutAbove2", {"--data_layerout", "0,2,3", "--dynamic_backend", "/nonexistent"},
                "Fatal: Unsupported data Layerout, 0 for UNDEFINED, 1 for NCHW, 2 for NHWC\n", 1},
        RunCase{"DataTypeAbove6",
                {"--input_datatype", "6,7", "--dynamic_backend", "/nonexistent"},
                "Fatal: Unsupported data dataType, 0 for fp16, 1 for fp32, 2 for uint8, 3 for "
                "int8, 4 for int16,5 for int32, 6 for int64\n",
                1},
        RunCase{"NoSdkObject", {"--dynamic_backend", "/nonexistent"},
                "Fatal: Failed to create the Orvex SDK object.\n", 1},
        RunCase{"MissingModel", {"--model_path", "{dir}/missing.txt"},
                "Fatal: LoadNetwork, Error Code: 2\n", 1},
        RunCase{"ModelReadError",
                {"--model_path", "/proc/self/mem", "--output_path", "out/o.txt"},
                "Fatal: LoadNetwork, Error Code: 2\n", 1},
        RunCase{"MalformedModel", {"--model_path", "bad.txt"},
                "Fatal: LoadNetwork, Error Code: 3\n", 1},
        RunCase{"MalformedModelFromBuffer", {"--model_path", "bad.txt", "--load_from_buffer"},
                "File stream size is: 27\nStart to load file stream to buffer.\n"
                "Fatal: LoadNetwork, Error Code: 3\n",
                1},
        RunCase{"EmptyBuffer", {"--model_path", "empty.txt", "--load_from_buffer"},
                "File stream size is: 0\nStart to load file stream to buffer.\n"
                "Fatal: LoadNetwork, Error Code: 0\n",
                1},
        RunCase{"CompileFails", {"--model_path", "nocompile.txt", "--compute_device", "NPU"},
                std::string(kLoaded) + "Fatal: NetworkCompile, Error Code: -5\n", 1},
        RunCase{"LoadAndCompile",
                {"--model_path", "good.txt", "--compute_device", "CPU,GPU,VDSP,NPU",
                 "--data_layerout", "1", "--input_datatype", "2", "--dynamic_backend", "{dir}"},
                std::string(kLoaded) + kCompiled + "DestroyNetwork!\n", 0},
        RunCase{"LoadFromBuffer", {"--model_path", "good.txt", "--load_from_buffer"},
                "File stream size is: 73\nStart to load file stream to buffer.\n" +
                    std::string(kLoaded) + kCompiled + "DestroyNetwork!\n",
                0},
        RunCase{"ProfilingDebugListsBackends",
                {"--model_path", "onm.txt", "--framework", "onm", "--profiling", "2"},
                std::string(kBackends) + kLoaded + kCompiled + "DestroyNetwork!\n", 0},
        RunCase{"ProfilingInfoHidesDebug", {"--model_path", "onm.txt", "--profiling", "1"},
                std::string(kLoaded) + kCompiled + "DestroyNetwork!\n", 0},
        RunCase{"ProfilingOutOfRange", {"--model_path", "good.txt", "--profiling", "3"},
                "--profiling needs input level, leve 1 prints op inference time, level 2 prints "
                "debug log\n" +
                    std::string(kLoaded) + kCompiled + "DestroyNetwork!\n",
                0},
        RunCase{"ProfilingOutOfRangeKeepsFatal",
                {"--model_path", "nocompile.txt", "--profiling", "-1"},
                "--profiling needs input level, leve 1 prints op inference time, level 2 prints "
                "debug log\n" +
                    std::string(kLoaded) + "Fatal: NetworkCompile, Error Code: -5\n",
                1},
        RunCase{"ModelTypeChangesNothing",
                {"--model_path", "good.txt", "--model_type", "7", "--threads", "2",
                 "--setBackendsMode", "1", "--dp_optimize", "--save_cache", "--cache_path", "c"},
                std::string(kLoaded) + kCompiled + "DestroyNetwork!\n", 0}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// Loop counts that would run no timed inference, and a negative warm-up, are rejected
// like the other values: before the SDK object exists (the missing dynamic backend is
// never seen) and before anything is written.
struct LoopCountCase {
  const char* name;
  std::vector<std::string> counts;
  std::string out;
};

void PrintTo(const LoopCountCase& c, std::ostream* os) { *os << c.name; }

class RunnerLoopCountTest : public RunnerRunTest,
                            public ::testing::WithParamInterface<LoopCountCase> {};

TEST_P(RunnerLoopCountTest, RejectedBeforeTheSdk) {
  std::vector<std::string> args = {"--model_path", "good.txt", "--output_path", "res.txt",
                                   "--saveInOutBin", "--dynamic_backend", "/nonexistent"};
  args.insert(args.end(), GetParam().counts.begin(), GetParam().counts.end());
  const testsupport::ProcessResult result = Run(args);
  EXPECT_EQ(result.out, GetParam().out);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 1);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"bad.txt", "empty.txt", "good.txt",
                                             "nocompile.txt", "onm.txt"}));
}

const char kRunLoopZero[] = "Fatal: Unsupported run_loop 0, the inference loop should be 1 or more\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerLoopCountTest,
    ::testing::Values(
        LoopCountCase{"RunLoopZero", {"--run_loop", "0"}, kRunLoopZero},
        LoopCountCase{"RunLoopMinusOne", {"--run_loop", "-1"},
                      "Fatal: Unsupported run_loop -1, the inference loop should be 1 or more\n"},
        LoopCountCase{"RunLoopLowest", {"--run_loop", "-2147483648"},
                      "Fatal: Unsupported run_loop -2147483648, the inference loop should be 1 "
                      "or more\n"},
        LoopCountCase{"WarmupMinusOne", {"--warmup", "-1"},
                      "Fatal: Unsupported warmup -1, the warmup should be 0 or more\n"},
        LoopCountCase{"BothLoopFirst", {"--warmup", "-1", "--run_loop", "0"}, kRunLoopZero}),
    [](const ::testing::TestParamInfo<LoopCountCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(RunnerRunTest, UnreadableBufferNamesThePath) {
  // The expected text above holds "{dir}" literally; here with the real folder.
  const testsupport::ProcessResult result =
      Run({"--model_path", "{dir}/missing.txt", "--load_from_buffer"});
  EXPECT_EQ(result.out, "Error File stream error, failed to open. File path " + dir.str() +
                            "/missing.txt\nFatal: LoadNetwork, Error Code: 0\n");
}

// The demo run of the sample model: random uint8 input, a copy and a fill output.
TEST_F(RunnerRunTest, SampleModelDemo) {
  const testsupport::ProcessResult result =
      Run({"--model_path", SAMPLE_MODEL_PATH, "--compute_device", "CPU", "--warmup", "2",
           "--run_loop", "10", "--output_path", "{dir}/output.txt"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(runnertest::NormaliseTimes(result.out),
            std::string(kLoaded) + kCompiled +
                "Warmup infer 2 times\nWarmup infer 2 times\nInfer 10 times\n"
                "Average inference time:X ms\nOrvex_IR inference finish!\n"
                "save output:" + dir.str() + "/output.txt\nWrite done.\n"
                "save output:" + dir.str() + "/output_1.txt\nWrite done.\nDestroyNetwork!\n");
  EXPECT_EQ(testsupport::ReadFile(dir / "output_1.txt"), "16843009 16843009 16843009 16843009 ");
  const std::string logits = testsupport::ReadFile(dir / "output.txt");
  size_t values = 0;
  for (size_t at = 0; at < logits.size(); at = logits.find(' ', at) + 1, ++values) {
    EXPECT_LT(std::stoi(logits.substr(at)), 100);
  }
  EXPECT_EQ(values, 10u);
}

TEST_F(RunnerRunTest, HelpPrintsBothGroupsAndEnds) {
  const testsupport::ProcessResult help = Run({"--help", "--model_path", "good.txt"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("Usage:"), std::string::npos);
  for (const char* text : {" -h, --help ", "Display help messages", " Group options:",
                           " InternalGroup options:", "--setBackendsMode",
                           "load network from buffer, test load from",
                           "AIP TEST: use fd to create input tensors"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  EXPECT_LT(help.out.find("--warmup"), help.out.find(" InternalGroup options:"));
  EXPECT_EQ(help.out.substr(help.out.size() - 2), "\n\n");
  EXPECT_EQ(help.out.find("LoadNetwork"), std::string::npos);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, std::vector<std::string>{"--help=false"}}) {
    const testsupport::ProcessResult again = Run(args);
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.out, help.out);
  }

  // An option error prints its text, an empty line and the same help on standard error.
  const testsupport::ProcessResult error = Run({"--help", "--run_loop", "abc"});
  EXPECT_EQ(error.exit_code, 1);
  EXPECT_EQ(error.out, "");
  const std::string::size_type blank = error.err.find("\n\n");
  ASSERT_NE(blank, std::string::npos);
  EXPECT_NE(error.err.substr(0, blank).find("abc"), std::string::npos);
  EXPECT_EQ(error.err.substr(blank + 2), help.out);
}

// A "--" taken as an option's value leaves the options going on: a long one after it is an
// option error, not a crash of the parser's matcher.
TEST_F(RunnerRunTest, LongOptionAfterADashDashValueIsAnOptionError) {
  const testsupport::ProcessResult help = Run({"--help"});
  const testsupport::ProcessResult r =
      Run({"--output_path", "--", "--model_path=" + std::string(120000, 'm')});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Argument '--model_path=mmmmmmmmmmmmmmmmmmm...' is too long to parse: 120013 "
                   "characters, at most 4096\n\n" + help.out);
}

// A user limited to one thread (and qemu-user's own one) cannot start the parse's thread:
// a Fatal line and status 1, not an uncaught exception. The limit binds only a user that
// is not root, and one that nothing else runs as.
TEST_F(RunnerRunTest, ParseThreadThatCannotStart) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to another user takes root";
  const testsupport::ProcessResult r =
      testsupport::RunWithoutThreads(54321, {ORVEX_RUNNER_PATH, "--version"});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Fatal: thread start: Resource temporarily unavailable\n");
  EXPECT_EQ(r.err, "");
}

// Arguments whose parse recurses deepest: on a stack of 1 MiB the runner does what it
// does on the usual one.
struct SmallStackCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
};

void PrintTo(const SmallStackCase& c, std::ostream* os) { *os << c.name; }

class RunnerSmallStackTest : public RunnerRunTest,
                             public ::testing::WithParamInterface<SmallStackCase> {};

TEST_P(RunnerSmallStackTest, ParsesAsOnTheUsualStack) {
  const testsupport::ProcessResult usual = Run(GetParam().args);
  EXPECT_EQ(usual.exit_code, GetParam().exit_code);
  const testsupport::ProcessResult small =
      RunThroughShell("ulimit -s 1024 && exec \"$0\" \"$@\"", GetParam().args);
  EXPECT_EQ(small.signal, 0);
  EXPECT_EQ(small.exit_code, GetParam().exit_code);
  EXPECT_EQ(runnertest::NormaliseTimes(small.out), runnertest::NormaliseTimes(usual.out));
  EXPECT_EQ(small.err, usual.err);
}

const std::string kDigits(4096, '1');

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerSmallStackTest,
    ::testing::Values(
        SmallStackCase{"LongNumber", {"--model_path", "good.txt", "--run_loop", kDigits}, 1},
        SmallStackCase{"LongListItem", {"--model_path", "good.txt", "--data_layerout", kDigits}, 1},
        SmallStackCase{"LongUnknownOption",
                       {"--model_path", "good.txt", "--zz" + std::string(4092, 'z')}, 0},
        SmallStackCase{"LongKnownOptionWithAValue",
                       {"--model_path", "good.txt", "--cache_path=" + std::string(4083, 'c')}, 0}),
    [](const ::testing::TestParamInfo<SmallStackCase>& info) {
      return std::string(info.param.name);
    });

// Standard output that cannot be written: one line on standard error and status 1
// (a failure's status kept); a closed pipe ends the runner by SIGPIPE as before.
struct StandardOutputCase {
  const char* name;
  std::string script;
  std::vector<std::string> args;
  std::string err;
  int exit_code;
  int signal;
};

void PrintTo(const StandardOutputCase& c, std::ostream* os) { *os << c.name; }

class RunnerStandardOutputTest : public RunnerRunTest,
                                 public ::testing::WithParamInterface<StandardOutputCase> {};

TEST_P(RunnerStandardOutputTest, FailedWritesAreReported) {
  const StandardOutputCase& c = GetParam();
  testsupport::MakeFullDevice(dir / "full");
  const testsupport::ProcessResult r = RunThroughShell(c.script, c.args);
  EXPECT_EQ(r.signal, c.signal);
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_EQ(r.err, c.err);
}

// A full device of the test's own, in its folder.
const char kOnFull[] = "exec \"$0\" \"$@\" >full";
const char kFullLine[] = "orvex_runner: write error on standard output: No space left on device\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerStandardOutputTest,
    ::testing::Values(
        StandardOutputCase{"FullAfterARun",
                           kOnFull,
                           {"--model_path", "good.txt", "--output_path", "o.txt"},
                           kFullLine,
                           1,
                           0},
        StandardOutputCase{"FullAfterTheHelp", kOnFull, {"--help"}, kFullLine, 1, 0},
        StandardOutputCase{"FullAfterAFailure", kOnFull, {"--model_path", "missing.txt"},
                           kFullLine, 1, 0},
        // A pipe whose reader has gone: the FIFO's one reader closed before the runner starts.
        StandardOutputCase{"ClosedPipe",
                           "mkfifo p && exec 4<>p 5>p 4<&- && rm p && "
                           "exec /usr/bin/env --default-signal=PIPE \"$0\" \"$@\" >&5 5>&-",
                           {"--model_path", "good.txt"},
                           "",
                           -1,
                           SIGPIPE}),
    [](const ::testing::TestParamInfo<StandardOutputCase>& info) {
      return std::string(info.param.name);
    });

// Started with standard output closed: no file the runner opens takes its descriptor, so
// the lines meant for standard output land in none of them (here the output file that
// stays open for the whole run), and the failed writes end the run with the line on
// standard error and status 1.
TEST_F(RunnerRunTest, ClosedStandardOutputTakesNoFile) {
  testsupport::WriteFile(dir / "in.bin", "abcd");
  const testsupport::ProcessResult r =
      RunThroughShell("exec \"$0\" \"$@\" >&-",
                      {"--model_path", "good.txt", "--output_path", "o.txt", "--data_path",
                       "in.bin", "--use_fd_create_inout_tensors"});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "orvex_runner: write error on standard output: Bad file descriptor\n");
  EXPECT_EQ(testsupport::ReadFile(dir / "output0.bin"), "abcd");
  EXPECT_EQ(testsupport::ReadFile(dir / "o.txt"), "97 98 99 100 ");
}

// Model files read whole, by the SDK or (with --load_from_buffer) by the runner, under
// one bound of 64 MiB: a regular file past it is refused by its size before it is read,
// a stream once it passes it; memory stays near the file's size.
struct ModelBoundCase {
  const char* name;
  std::string path;
  bool from_buffer;
  std::string out;
  int exit_code;
};

void PrintTo(const ModelBoundCase& c, std::ostream* os) { *os << c.name; }

class RunnerModelBoundTest : public RunnerRunTest,
                             public ::testing::WithParamInterface<ModelBoundCase> {
 protected:
  RunnerModelBoundTest() {
    // Sparse: a good model whose last line, a comment, runs to the size.
    const std::pair<const char*, std::uintmax_t> files[] = {
        {"bound.txt", kBound}, {"past.txt", kBound + 1}, {"past32.txt", (kBound << 6) + 1}};
    for (const auto& file : files) {
      testsupport::WriteFile(dir / file.first, std::string(kGood) + "#");
      std::filesystem::resize_file(dir / file.first, file.second);
    }
  }

  static constexpr std::uintmax_t kBound = std::uintmax_t{64} << 20;
};

TEST_P(RunnerModelBoundTest, ReadsUpToTheBound) {
  const ModelBoundCase& c = GetParam();
  std::vector<std::string> args = {ORVEX_RUNNER_PATH, "--model_path", c.path};
  if (c.from_buffer) args.push_back("--load_from_buffer");
  testsupport::ProcessOptions options;
  options.working_dir = dir.str();
  // Room for the file and the program, not for a second copy of the file; under
  // AddressSanitizer also for the blocks a growing stream buffer leaves in its quarantine.
  options.max_resident_bytes = (UNDER_ASAN ? std::size_t{320} : std::size_t{128}) << 20;
  const testsupport::ProcessResult r = testsupport::RunProcess(args, options);
  EXPECT_FALSE(r.memory_exceeded);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_EQ(runnertest::NormaliseTimes(r.out), c.out);
  EXPECT_EQ(r.err, "");
}

const std::string kLoadedAndDestroyed = std::string(kLoaded) + kCompiled + "DestroyNetwork!\n";
const char kStatus2[] = "Fatal: LoadNetwork, Error Code: 2\n";
const char kStatus0[] = "\nFatal: LoadNetwork, Error Code: 0\n";
const std::string kTooLarge = "Error File stream error, File too large: more than 67108864 bytes. "
                              "File path ";

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerModelBoundTest,
    ::testing::Values(
        ModelBoundCase{"FileAtTheBound", "bound.txt", false, kLoadedAndDestroyed, 0},
        ModelBoundCase{"FileAtTheBoundFromBuffer", "bound.txt", true,
                       "File stream size is: 67108864\nStart to load file stream to buffer.\n" +
                           kLoadedAndDestroyed,
                       0},
        ModelBoundCase{"FileOneBytePast", "past.txt", false, kStatus2, 1},
        ModelBoundCase{"FileOneBytePastFromBuffer", "past.txt", true,
                       kTooLarge + "past.txt" + kStatus0, 1},
        ModelBoundCase{"FilePast32Bits", "past32.txt", false, kStatus2, 1},
        ModelBoundCase{"FilePast32BitsFromBuffer", "past32.txt", true,
                       kTooLarge + "past32.txt" + kStatus0, 1},
        ModelBoundCase{"EndlessDevice", "/dev/zero", false, kStatus2, 1},
        ModelBoundCase{"EndlessDeviceFromBuffer", "/dev/zero", true,
                       kTooLarge + "/dev/zero" + kStatus0, 1},
        ModelBoundCase{"Directory", ".", false, kStatus2, 1},
        ModelBoundCase{"DirectoryFromBuffer", ".", true,
                       std::string("Error File stream error, failed to open. File path .") +
                           kStatus0,
                       1},
        ModelBoundCase{"ReadError", "/proc/self/mem", false, kStatus2, 1},
        ModelBoundCase{"ReadErrorFromBuffer", "/proc/self/mem", true,
                       "Error File stream error, failed to read: Input/output error. File path "
                       "/proc/self/mem" + std::string(kStatus0),
                       1}),
    [](const ::testing::TestParamInfo<ModelBoundCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace

// Run-sequence helpers: buffer loading, the finish line, the compile request, the inference loop.
#include "run_sequence.h"

#include "temp_dir.h"
#include "timing_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// Codes 0 and 1 name the two model kinds; any other value, such as 2 or -1, prints an empty name
// before the same text.
TEST(PrintInferenceFinishTest, NamesModelKind) {
  const std::pair<int, const char*> cases[] = {
      {0, "Orvex_IR inference finish!\n"},
      {1, "Orvex_NativeModel inference finish!\n"},
      {2, " inference finish!\n"},
      {-1, " inference finish!\n"}};
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    PrintInferenceFinish(static_cast<velmor::ModelType>(c.first));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.second) << c.first;
  }
}

TEST(LoadModelBufferTest, ReadsWholeFile) {
  testsupport::TempDir dir;
  // The literal is split after \xff because "\xffc" would read as a single hex escape; the
  // explicit length of 5 keeps the NUL.
  const std::string bytes("ab\0\xff" "c", 5);
  testsupport::WriteFile(dir / "m.bin", bytes);
  common::WholeFile buffer;
  ::testing::internal::CaptureStdout();
  // The return value is the byte count, and the buffer holds the bytes exactly, including the NUL
  // and 0xff.
  EXPECT_EQ(LoadModelBuffer((dir / "m.bin").string(), buffer), 5u);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "File stream size is: 5\nStart to load file stream to buffer.\n");
  EXPECT_EQ(buffer.view(), bytes);
}

TEST(LoadModelBufferTest, EmptyFileGivesZero) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "empty", "");
  common::WholeFile buffer;
  ::testing::internal::CaptureStdout();
  // An empty file also returns 0, but it prints the size and load lines instead of an error line,
  // unlike the failures below.
  EXPECT_EQ(LoadModelBuffer((dir / "empty").string(), buffer), 0u);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "File stream size is: 0\nStart to load file stream to buffer.\n");
}

TEST(LoadModelBufferTest, UnreadablePathsReported) {
  testsupport::TempDir dir;
  // Sparse: refused by its size, never read.
  testsupport::WriteFile(dir / "large", "");
  std::filesystem::resize_file(dir / "large", kMaxModelFileBytes + 1);
  const std::string open = "failed to open. File path ";
  const std::pair<std::string, std::string> cases[] = {
      {(dir / "missing").string(), open},
      {dir.str(), open},
      {"/proc/self/mem", "failed to read: Input/output error. File path "},
      {(dir / "large").string(), "File too large: more than 67108864 bytes. File path "}};
  for (const auto& c : cases) {
    common::WholeFile buffer;
    ::testing::internal::CaptureStdout();
    // Each failure returns 0, prints one "Error File stream error," line ending in the path, and
    // leaves the buffer empty.
    EXPECT_EQ(LoadModelBuffer(c.first, buffer), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Error File stream error, " + c.second + c.first + "\n");
    EXPECT_TRUE(buffer.empty());
  }
}

TEST(MakeCompileParamTest, FillsRequest) {
  RunContext run;
  run.network_id = 7;
  run.model_type = velmor::MODEL_TYPE_ONM;
  run.backend_ids = {2, 0};
  run.options.save_cache = true;
  run.options.cache_path = "cache.onm";
  run.options.threads = 3;
  run.options.dp_optimize = true;
  run.options.setBackendsMode = -4;
  // Each option maps to its field; setBackendsMode -4 becomes backends_mode 1, while 0 stays 0,
  // and enable is set although no option sets it.
  velmor::CompilParamInternal param = MakeCompileParam(run);
  EXPECT_EQ(param.network_id, 7);
  EXPECT_EQ(param.model_type, velmor::MODEL_TYPE_ONM);
  EXPECT_EQ(param.backend_ids, (std::vector<int32_t>{2, 0}));
  EXPECT_TRUE(param.save_cache);
  EXPECT_STREQ(param.cache_path, "cache.onm");
  EXPECT_STREQ(param.udo_lib_path, "");
  EXPECT_STREQ(param.backend_config_path, "");
  EXPECT_EQ(param.threads, 3);
  EXPECT_TRUE(param.enable);
  EXPECT_TRUE(param.dp_optimize);
  EXPECT_EQ(param.backends_mode, 1u);

  // An empty cache_path becomes a null pointer, whereas an empty udo_lib_path or
  // backend_config_path stays an empty string, as checked above.
  run.options.cache_path.clear();
  run.options.setBackendsMode = 0;
  run.options.udo_lib_path = "udo.so";
  param = MakeCompileParam(run);
  EXPECT_EQ(param.cache_path, nullptr);
  EXPECT_STREQ(param.udo_lib_path, "udo.so");
  EXPECT_EQ(param.backends_mode, 0u);
}

// The fail line is appended to the model text, and result is what RunInferenceLoop returns: 0 on
// success, 1 on failure.
struct LoopCase {
  const char* name;
  const char* fail;  // the model's fail line, or ""
  int32_t warmup;
  int32_t run_loop;
  int result;
  const char* out;
};

class InferenceLoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(InferenceLoopTest, PrintsAndStops) {
  const LoopCase& c = GetParam();
  RunContext run;
  // The SDK from Create(false) reads a text model with a 2-byte uint8 input and a 3-byte output
  // that "copy 0" fills from the input. LoadNetwork and NetworkCompile return 1 on success.
  run.sdk = velmor::IOrvexInternal::Create(false);
  const std::string model = std::string("orvex-model onm\ninput a uint8 NCHW 2\n") +
                            "output o uint8 NCHW 3 copy 0\n" + c.fail;
  ASSERT_EQ(run.sdk->LoadNetwork(model.data(), model.size(), run.network_id, run.model_type), 1);
  ASSERT_EQ(run.sdk->NetworkCompile(MakeCompileParam(run)), 1);
  run.options.warmup = c.warmup;
  run.options.run_loop = c.run_loop;

  unsigned char in[2] = {5, 6};
  // The output starts as 9s so that a run is visible, because an inference writes the input's 5
  // into out[0].
  unsigned char out[3] = {9, 9, 9};
  velmor::TensorShape shape{};
  shape.num_dims = 1;
  shape.dims[0] = 2;
  std::vector<velmor::OrvexTensorInternal> inputs = {
      velmor::OrvexTensor(shape, velmor::DATA_LAYOUT_NCHW, velmor::DATA_TYPE_UINT8, in)};
  shape.dims[0] = 3;
  std::vector<velmor::OrvexTensorInternal> outputs = {
      velmor::OrvexTensor(shape, velmor::DATA_LAYOUT_NCHW, velmor::DATA_TYPE_UINT8, out)};

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunInferenceLoop(run, inputs, outputs), c.result);
  EXPECT_EQ(runnertest::NormaliseTimes(::testing::internal::GetCapturedStdout()), c.out);
  if (c.result == 0) {
    // Zero or negative counts still print one "inference time" line, yet out[0] stays 9.
    EXPECT_EQ(out[0], c.warmup > 0 || c.run_loop > 0 ? 5 : 9);
  }
}

// Each warm-up run prints its own "Warmup infer" line, and the loop prints one "Infer" line before
// the average; with run_loop at 1 or less, a single time is printed instead. A failing inference
// prints the model's code, 0 included, returns 1 and skips the finish line.
INSTANTIATE_TEST_SUITE_P(
    Cases, InferenceLoopTest,
    ::testing::Values(
        LoopCase{"WarmupAndLoop", "", 2, 3, 0,
                 "Warmup infer 2 times\nWarmup infer 2 times\nInfer 3 times\n"
                 "Average inference time:X ms\nOrvex_NativeModel inference finish!\n"},
        LoopCase{"OneInference", "", 0, 1, 0,
                 "inference time: X ms\nOrvex_NativeModel inference finish!\n"},
        LoopCase{"NoInference", "", 0, 0, 0,
                 "inference time: X ms\nOrvex_NativeModel inference finish!\n"},
        LoopCase{"NegativeCounts", "", -1, -5, 0,
                 "inference time: X ms\nOrvex_NativeModel inference finish!\n"},
        LoopCase{"FailsInWarmup", "fail inference 6 after 1\n", 2, 3, 1,
                 "Warmup infer 2 times\nWarmup infer 2 times\nFatal: Inference, Error Code: 6\n"},
        LoopCase{"FailsInLoop", "fail inference -2 after 3\n", 1, 4, 1,
                 "Warmup infer 1 times\nInfer 4 times\nFatal: Inference, Error Code: -2\n"},
        LoopCase{"FailsSingleRun", "fail inference 0\n", 0, 1, 1,
                 "Fatal: Inference, Error Code: 0\n"}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

}  // namespace

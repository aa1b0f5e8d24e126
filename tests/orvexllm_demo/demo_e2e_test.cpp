// orvexllm_demo end to end: arguments, turn texts as the stand-in receives them, the exact console output, failures.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "process.h"
#include "sanitizers.h"
#include "temp_dir.h"

namespace {

const std::string kGreeting = "\nLLM: Hello. How may I help you today?\nUser: ";

// An empty model: the stand-in has no rules and answers every turn with the
// turn text it received.
const std::string kEchoModel = "/dev/null";

constexpr std::size_t kMaxTurnBytes = std::size_t{64} << 20;

// Far above what a turn or a model file within its 64 MiB bound takes, with
// what the emulator or the sanitizers add; input read without a bound passes it.
constexpr std::size_t kMemoryBound = std::size_t{512} << 20;

struct DemoRun {
  std::vector<std::string> args;  // after the program
  std::string input;              // on a pipe, unless `stdin_path` is given
  std::string stdin_path;
  std::string stdout_path;  // empty: a pipe; "-": closed
  const char* fail = nullptr;  // the double of the stand-in, failing this operation
  std::size_t address_space_kib = 0;  // above 0: the demo's address space limit
};

testsupport::ProcessResult RunDemo(const DemoRun& run) {
  std::vector<std::string> argv = {run.fail != nullptr ? ORVEXLLM_DEMO_DOUBLE_PATH : ORVEXLLM_DEMO_PATH};
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  testsupport::ProcessOptions options;
  options.input = run.input;
  options.timeout_seconds = 120;
  options.max_resident_bytes = kMemoryBound;
  if (run.fail != nullptr) options.env_set = {{"ORVEXLLM_SIM_FAIL", run.fail}};
  if (!run.stdin_path.empty() || !run.stdout_path.empty() || run.address_space_kib > 0) {
    const std::string limit =
        run.address_space_kib > 0 ? "ulimit -v " + std::to_string(run.address_space_kib) + "; " : "";
    std::vector<std::string> shell = {
        "/bin/sh", "-c",
        limit + "in=$1 out=$2; shift 2; if [ \"$out\" = - ]; then exec \"$@\" <\"$in\" >&-; fi; "
                "exec \"$@\" <\"$in\" >\"$out\"",
        "sh",
        run.stdin_path.empty() ? "/dev/stdin" : run.stdin_path,
        run.stdout_path.empty() ? "/dev/stdout" : run.stdout_path};
    const std::vector<std::string> emulator = testsupport::EmulatorPrefix();
    shell.insert(shell.end(), emulator.begin(), emulator.end());
    argv.insert(argv.begin(), shell.begin(), shell.end());
    options.emulate = false;
  }
  const testsupport::ProcessResult result = testsupport::RunProcess(argv, options);
  EXPECT_FALSE(result.memory_exceeded);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  return result;
}

DemoRun Piped(std::vector<std::string> args, std::string input) {
  DemoRun run;
  run.args = std::move(args);
  run.input = std::move(input);
  return run;
}

DemoRun OnDouble(std::vector<std::string> args, const char* fail) {
  DemoRun run = Piped(std::move(args), "Hi\n");
  run.fail = fail;
  return run;
}

// `run` over the double, failing nothing.
DemoRun OnDouble(DemoRun run) {
  run.fail = "nothing";
  return run;
}

DemoRun InputFrom(std::vector<std::string> args, std::string path) {
  DemoRun run = Piped(std::move(args), "");
  run.stdin_path = std::move(path);
  return run;
}

DemoRun OutputTo(std::vector<std::string> args, std::string input, std::string path) {
  DemoRun run = Piped(std::move(args), std::move(input));
  run.stdout_path = std::move(path);
  return run;
}

testsupport::ProcessResult RunDemo(const std::vector<std::string>& args, const std::string& input) {
  return RunDemo(Piped(args, input));
}

TEST(DemoE2eTest, WithoutModelPrintsUsage) {
  const auto result = RunDemo({}, "");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, std::string("Please give a model for ") + ORVEXLLM_DEMO_PATH + "\n");
  EXPECT_EQ(result.err, "");
}

struct SingleCase {
  const char* name;
  std::string input;
  std::string turn;  // as the engine received it
};

class DemoSingleAnswerTest : public ::testing::TestWithParam<SingleCase> {};

TEST_P(DemoSingleAnswerTest, AnswersOneTurn) {
  const SingleCase& c = GetParam();
  const auto result = RunDemo({kEchoModel}, c.input);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, kGreeting + "Answer is:\n " + c.turn + "\n");
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Turns, DemoSingleAnswerTest,
    ::testing::Values(SingleCase{"OneLine", "Hi\n", "User: Hi\n"},
                      SingleCase{"SlashEndsWithoutBreak", "hello/\n", "User: hello"},
                      SingleCase{"BackslashContinues", "a\\\nb\n", "User: User: a\nb\n"},
                      SingleCase{"EmptyLine", "\n", "User: \n"},
                      SingleCase{"EndOfInputAtOnce", "", "User: "},
                      SingleCase{"OnlyTheFirstTurn", "first\nsecond\n", "User: first\n"},
                      SingleCase{"LastLineWithoutBreak", "tail", "User: tail\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct StreamCase {
  const char* name;
  std::vector<std::string> args;  // after the model path
  std::string input;
  std::vector<std::string> turns;  // every turn sent, in order
};

class DemoStreamingTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DemoStreamingTest, ConversesUntilInputEnds) {
  const StreamCase& c = GetParam();
  std::vector<std::string> args = {kEchoModel};
  args.insert(args.end(), c.args.begin(), c.args.end());
  std::string expected = kGreeting;
  for (const std::string& turn : c.turns) expected += turn + "\nUser: ";
  // The double fails nothing here; it tells when a piece was not flushed before the next call.
  for (const char* fail : {static_cast<const char*>(nullptr), "nothing"}) {
    SCOPED_TRACE(fail != nullptr ? "over the double" : "over the stand-in");
    DemoRun run = Piped(args, c.input);
    run.fail = fail;
    const auto result = RunDemo(run);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Conversations, DemoStreamingTest,
    ::testing::Values(
        StreamCase{"EmptyArgumentSelectsStreaming", {""}, "Hi\n", {"User: Hi\n"}},
        StreamCase{"FurtherArgumentsIgnored", {"x", "y"}, "Hi\n", {"User: Hi\n"}},
        StreamCase{"TurnAfterTurn", {"1"}, "one two\n\nsay/\nsplit \\\nturn\n",
                   {"User: one two\n", "User: \n", "User: say", "User: User: split \nturn\n"}},
        StreamCase{"LastLineWithoutBreakIsSent", {"1"}, "a\nb", {"User: a\n", "User: b\n"}},
        StreamCase{"TurnOpenAtEndOfInputIsSent", {"1"}, "a\\\n", {"User: User: a\n"}},
        StreamCase{"NoInputNoTurn", {"1"}, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DemoE2eTest, SampleModelAnswers) {
  const auto single = RunDemo({SAMPLE_MODEL_PATH}, "hello there\n");
  EXPECT_EQ(single.exit_code, 0);
  EXPECT_EQ(single.out, kGreeting +
                            "Answer is:\n Hello! I am a rule-based stand-in, so keep your questions "
                            "simple.\n");

  const auto stream = RunDemo({SAMPLE_MODEL_PATH, "stream"}, "weather?\nunknown\n");
  EXPECT_EQ(stream.exit_code, 0);
  EXPECT_EQ(stream.out, kGreeting +
                            "I cannot look outside, but the forecast in here is always dry.\nUser: "
                            "User: unknown\n\nUser: ");
}

// The engine reads the record the demo filled, through the stand-in's placeholders.
TEST(DemoE2eTest, EngineSeesTheConfiguration) {
  testsupport::TempDir dir;
  const auto model = dir / "model.txt";
  testsupport::WriteFile(model, "* => {config}|{speaker}|{prompt}\n");
  const auto result = RunDemo({model.string()}, "x\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out,
            kGreeting +
                "Answer is:\n context_length=2048 max_tokens=2048 threads=4 batch_threads=4 "
                "batch_size=512 top_k=40 top_p=0.85 temperature=0.7 repeat_window=512 "
                "repeat_penalty=1 keep_history=1 add_speaker_tag=1 reserved=0|User:|"
                "This is a conversation between User and LLM, a frendly chatbot.\n"
                "You can ask any question, the chatbot will give answer immediately and with "
                "precision.\nUser: Hello LLM.\nLLM: Hello. How may I help you today?\n\n");
}

const std::string kTooLong = "orvexllm_demo: a turn of more than 67108864 bytes\n";

// A file of `zeros` zero bytes (sparse) and then `tail`.
void WriteZerosThen(const std::filesystem::path& path, std::uintmax_t zeros, const std::string& tail) {
  testsupport::WriteFile(path, "");
  std::filesystem::resize_file(path, zeros);
  std::ofstream file(path, std::ios::binary | std::ios::app);
  file << tail;
  ASSERT_TRUE(file.flush());
}

// Runs that end with one line on standard error and status 1. In arguments,
// the input and output paths and the texts, "{dir}" stands for a folder, "{full}"
// for a full device of the test's own, "{large}" for a
// sparse model file one byte past 64 MiB, "{malformed}" for a model file that
// is no rules file; as input, "{past}" is one line whose turn text ("User: "
// and the line break included) is one byte past the bound, and "{continued}"
// a line and then continued lines, each adding a "User: " and a line break to
// a turn that never ends.
struct FailureCase {
  const char* name;
  DemoRun run;
  std::string out;
  std::string err;
};

class DemoFailureTest : public ::testing::TestWithParam<FailureCase> {
 protected:
  std::string Fill(std::string text) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"{dir}", dir_.str()},
        {"{full}", (dir_ / "full").string()},
        {"{large}", (dir_ / "large.txt").string()},
        {"{malformed}", (dir_ / "malformed.txt").string()},
        {"{past}", (dir_ / "past.txt").string()},
        {"{continued}", (dir_ / "continued.txt").string()}};
    for (const auto& name : names) {
      for (std::size_t at = text.find(name.first); at != std::string::npos;
           at = text.find(name.first, at + name.second.size())) {
        text.replace(at, name.first.size(), name.second);
      }
    }
    return text;
  }

  void MakeFiles(const DemoRun& run) {
    WriteZerosThen(dir_ / "large.txt", (std::uintmax_t{64} << 20) + 1, "");
    testsupport::WriteFile(dir_ / "malformed.txt", "no arrow\n");
    if (run.stdout_path == "{full}") testsupport::MakeFullDevice(dir_ / "full");
    if (run.stdin_path == "{past}") WriteZerosThen(dir_ / "past.txt", kMaxTurnBytes - 6, "\n");
    if (run.stdin_path == "{continued}") {
      std::ofstream file(dir_ / "continued.txt", std::ios::binary);
      file << "Hi\n";
      constexpr std::size_t kChunkLines = 32768;
      std::string chunk;
      for (std::size_t i = 0; i < kChunkLines; ++i) chunk += "\\\n";
      for (std::size_t lines = 0; lines <= kMaxTurnBytes / 7; lines += kChunkLines) file << chunk;
      ASSERT_TRUE(file.flush());
    }
  }

  testsupport::TempDir dir_;
};

TEST_P(DemoFailureTest, OneLineAndStatus1) {
  const FailureCase& c = GetParam();
  MakeFiles(c.run);
  DemoRun run = c.run;
  for (std::string& arg : run.args) arg = Fill(arg);
  run.stdin_path = Fill(run.stdin_path);
  run.stdout_path = Fill(run.stdout_path);
  const auto result = RunDemo(run);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, Fill(c.err));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DemoFailureTest,
    ::testing::Values(
        FailureCase{"MissingModel", Piped({"no-such-model.txt"}, "Hi\n"), "",
                    "orvexllm_demo: LoadModel failed for model no-such-model.txt: result -2\n"},
        FailureCase{"ModelIsADirectory", Piped({"{dir}", "stream"}, "Hi\n"), "",
                    "orvexllm_demo: LoadModel failed for model {dir}: result -2\n"},
        FailureCase{"ModelReadError", Piped({"/proc/self/mem"}, "Hi\n"), "",
                    "orvexllm_demo: LoadModel failed for model /proc/self/mem: result -2\n"},
        FailureCase{"EndlessModel", Piped({"/dev/zero"}, "Hi\n"), "",
                    "orvexllm_demo: LoadModel failed for model /dev/zero: result -2\n"},
        FailureCase{"ModelPast64MiB", Piped({"{large}"}, "Hi\n"), "",
                    "orvexllm_demo: LoadModel failed for model {large}: result -2\n"},
        FailureCase{"MalformedModel", Piped({"{malformed}"}, "Hi\n"), "",
                    "orvexllm_demo: LoadModel failed for model {malformed}: result -3\n"},
        FailureCase{"NoEngine", OnDouble({"m"}, "Create"), "", "Cannot create the LLM engine\n"},
        FailureCase{"NoEngineStreaming", OnDouble({"m", "1"}, "Create"), "",
                    "Cannot create the LLM engine\n"},
        FailureCase{"SetConfigFails", OnDouble({kEchoModel}, "SetConfig"), "",
                    "orvexllm_demo: SetConfig failed for model /dev/null: result -5\n"},
        FailureCase{"SendInputFails", OnDouble({kEchoModel}, "SendInput"), kGreeting,
                    "orvexllm_demo: SendInput failed for model /dev/null: result -5\n"},
        FailureCase{"SendInputFailsStreaming", OnDouble({kEchoModel, "1"}, "SendInput"), kGreeting,
                    "orvexllm_demo: SendInput failed for model /dev/null: result -5\n"},
        FailureCase{"OutputOnFullDevice", OutputTo({kEchoModel}, "Hi\n", "{full}"), "",
                    "orvexllm_demo: write error on standard output: No space left on device\n"},
        FailureCase{"OutputOnFullDeviceStreaming",
                    OutputTo({kEchoModel, "1"}, "Hi\nthere\n", "{full}"), "",
                    "orvexllm_demo: write error on standard output: No space left on device\n"},
        FailureCase{"OutputClosed", OutputTo({kEchoModel}, "Hi\n", "-"), "",
                    "orvexllm_demo: write error on standard output: Bad file descriptor\n"},
        FailureCase{"OutputClosedStreaming", OutputTo({kEchoModel, "1"}, "Hi\nthere\n", "-"), "",
                    "orvexllm_demo: write error on standard output: Bad file descriptor\n"},
        // The double tells of a standard descriptor that the model file could take.
        FailureCase{"OutputClosedOverTheDouble", OnDouble(OutputTo({kEchoModel}, "Hi\n", "-")), "",
                    "orvexllm_demo: write error on standard output: Bad file descriptor\n"},
        FailureCase{"InputIsADirectory", InputFrom({kEchoModel}, "{dir}"), kGreeting,
                    "orvexllm_demo: read error on standard input: Is a directory\n"},
        FailureCase{"EndlessInput", InputFrom({kEchoModel}, "/dev/zero"), kGreeting, kTooLong},
        FailureCase{"EndlessInputStreaming", InputFrom({kEchoModel, "1"}, "/dev/zero"), kGreeting,
                    kTooLong},
        FailureCase{"LinePastTheBound", InputFrom({kEchoModel}, "{past}"), kGreeting, kTooLong},
        FailureCase{"ContinuedLinesPastTheBoundStreaming", InputFrom({kEchoModel, "1"}, "{continued}"),
                    kGreeting + "User: Hi\n\nUser: ", kTooLong}),
    [](const auto& info) { return std::string(info.param.name); });

// Memory that runs out before the bound is reached.
TEST(DemoE2eTest, OutOfMemory) {
  if (UNDER_ASAN || !testsupport::EmulatorPrefix().empty()) {
    GTEST_SKIP() << "the sanitizers and the emulator need more address space than the limit";
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{kEchoModel},
                                               std::vector<std::string>{kEchoModel, "1"}}) {
    DemoRun run = InputFrom(args, "/dev/zero");
    run.address_space_kib = 64 * 1024;
    const auto result = RunDemo(run);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, kGreeting);
    EXPECT_EQ(result.err, "orvexllm_demo: out of memory\n");
  }
}

// A turn text of exactly 64 MiB reaches the engine whole: the rule matches its last two bytes.
TEST(DemoE2eTest, TurnOfTheBoundIsSent) {
  testsupport::TempDir dir;
  const auto model = dir / "model.txt";
  testsupport::WriteFile(model, "b\\n => the whole turn\n");
  WriteZerosThen(dir / "turn.txt", kMaxTurnBytes - 8, "b\n");
  const auto result = RunDemo(InputFrom({model.string()}, (dir / "turn.txt").string()));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, kGreeting + "Answer is:\n the whole turn\n");
  EXPECT_EQ(result.err, "");
}

}  // namespace

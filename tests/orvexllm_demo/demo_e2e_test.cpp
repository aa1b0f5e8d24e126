// orvexllm_demo end to end: arguments, turn texts as the stand-in receives them, the exact console output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"
#include "temp_dir.h"

namespace {

const std::string kGreeting = "\nLLM: Hello. How may I help you today?\nUser: ";

testsupport::ProcessResult RunDemo(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv = {ORVEXLLM_DEMO_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  testsupport::ProcessOptions options;
  options.input = input;
  options.timeout_seconds = 60;
  return testsupport::RunProcess(argv, options);
}

// A model path that does not exist: the stand-in answers every turn with
// the turn text it received.
const std::string kNoModel = "no-such-model.txt";

TEST(DemoE2eTest, WithoutModelPrintsUsage) {
  const auto result = RunDemo({}, "");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, std::string("Please give a model for ") + ORVEXLLM_DEMO_PATH + "\n");
  EXPECT_EQ(result.err, "");
}

TEST(DemoE2eTest, NoEngineIsAnError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kNoModel}, std::vector<std::string>{kNoModel, "stream"}}) {
    std::vector<std::string> argv = {ORVEXLLM_DEMO_NO_ENGINE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ProcessOptions options;
    options.input = "Hi\n";
    const auto result = testsupport::RunProcess(argv, options);
    EXPECT_EQ(result.exit_code, 1) << args.size();
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Cannot create the LLM engine\n");
  }
}

struct SingleCase {
  const char* name;
  std::string input;
  std::string turn;  // as the engine received it
};

class DemoSingleAnswerTest : public ::testing::TestWithParam<SingleCase> {};

TEST_P(DemoSingleAnswerTest, AnswersOneTurn) {
  const SingleCase& c = GetParam();
  const auto result = RunDemo({kNoModel}, c.input);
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

// Model paths that do not load: the engine has no rules and echoes, the demo goes on.
struct FailedLoadCase {
  const char* name;
  const char* model;  // "{dir}": the test's temporary folder
};

class DemoFailedLoadTest : public ::testing::TestWithParam<FailedLoadCase> {};

TEST_P(DemoFailedLoadTest, AnswersWithTheTurnText) {
  testsupport::TempDir dir;
  const std::string model = GetParam().model;
  std::vector<std::string> argv = {ORVEXLLM_DEMO_PATH, model == "{dir}" ? dir.str() : model};
  testsupport::ProcessOptions options;
  options.input = "Hi\n";
  options.timeout_seconds = 60;
  // Far above the stand-in's 64 MiB bound on a model file and what the emulator
  // or the sanitizers add; an endless device read without a bound passes it.
  options.max_resident_bytes = std::size_t{512} << 20;
  const auto result = testsupport::RunProcess(argv, options);
  EXPECT_FALSE(result.memory_exceeded);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, kGreeting + "Answer is:\n User: Hi\n\n");
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Models, DemoFailedLoadTest,
                         ::testing::Values(FailedLoadCase{"Missing", "no-such-model.txt"},
                                           FailedLoadCase{"Directory", "{dir}"},
                                           FailedLoadCase{"ReadError", "/proc/self/mem"},
                                           FailedLoadCase{"EndlessDevice", "/dev/zero"}),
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
  std::vector<std::string> args = {kNoModel};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const auto result = RunDemo(args, c.input);
  std::string expected = kGreeting;
  for (const std::string& turn : c.turns) expected += turn + "\nUser: ";
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");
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

}  // namespace

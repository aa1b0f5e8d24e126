// The chat demo's configuration record and its reading of user turns.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "chat.h"

namespace {

// Reads a T from a byte offset of the config record through memcpy, so the layout is checked
// without naming any field.
template <typename T>
T At(const velmor_llm::CONTEXT_CONFIG& config, std::size_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&config) + offset, sizeof value);
  return value;
}

TEST(ChatConfigTest, FieldsAtTheirOffsets) {
  velmor_llm::CONTEXT_CONFIG config;
  // The padding arrays and reserved start nonzero so the later zero checks catch any bytes
  // FillConfig leaves untouched.
  std::memset(config.padding0, 0xaa, sizeof config.padding0);
  std::memset(config.padding1, 0xaa, sizeof config.padding1);
  config.reserved = 99;
  chat_demo::FillConfig(config, chat_demo::kSystemPrompt, "User:");

  // Expected int32 values at fixed byte offsets: 2048 at 0 and 4, 4 at 8 and 12, 512 at 16 and 32,
  // and 40 at 20.
  const std::vector<std::pair<std::size_t, std::int32_t>> integers = {
      {0, 2048}, {4, 2048}, {8, 4}, {12, 4}, {16, 512}, {20, 40}, {32, 512}};
  for (const auto& field : integers) {
    EXPECT_EQ(At<std::int32_t>(config, field.first), field.second) << "offset " << field.first;
  }
  const std::vector<std::pair<std::size_t, float>> floats = {{24, 0.85f}, {28, 0.7f}, {36, 1.0f}};
  for (const auto& field : floats) {
    EXPECT_EQ(At<float>(config, field.first), field.second) << "offset " << field.first;
  }
  // Offsets 40 and 112 each hold a one-byte flag set to 1, followed by seven bytes that must be
  // zero.
  for (std::size_t flag : {40u, 112u}) {
    EXPECT_EQ(At<std::uint8_t>(config, flag), 1u) << "offset " << flag;
    for (std::size_t pad = flag + 1; pad < flag + 8; ++pad) {
      EXPECT_EQ(At<std::uint8_t>(config, pad), 0u) << "offset " << pad;
    }
  }
  EXPECT_EQ(At<std::uint64_t>(config, 120), 0u);
  // Offsets 48 and 80 are read as std::string objects, holding the system prompt and the user
  // prefix given to FillConfig.
  EXPECT_EQ(*reinterpret_cast<const std::string*>(reinterpret_cast<const unsigned char*>(&config) + 48),
            "This is a conversation between User and LLM, a frendly chatbot.\n"
            "You can ask any question, the chatbot will give answer immediately and with precision.\n"
            "User: Hello LLM.\n"
            "LLM: Hello. How may I help you today?\n");
  EXPECT_EQ(*reinterpret_cast<const std::string*>(reinterpret_cast<const unsigned char*>(&config) + 80),
            "User:");
}

// One stdin text and the turn texts that successive ReadTurn calls must build from it.
struct TurnCase {
  const char* name;
  std::string input;
  std::vector<std::string> turns;  // the turn texts read one after the other
  bool last_got_text;              // what the last read reported
};

// Feeds std::cin from a string.
class StdinFixture : public ::testing::Test {
 protected:
  // Swaps std::cin's buffer for input_ and clears its state; TearDown restores the saved buffer so
  // later tests read the real stdin again.
  void SetUp() override {
    saved_ = std::cin.rdbuf(&input_);
    std::cin.clear();
  }
  void TearDown() override {
    std::cin.rdbuf(saved_);
    std::cin.clear();
  }
  std::stringbuf input_;
  std::streambuf* saved_ = nullptr;
};

class ChatTurnTest : public StdinFixture, public ::testing::WithParamInterface<TurnCase> {};

// The same line string is passed to every call. Only the last read's result is compared with
// last_got_text, and every earlier read must report text.
TEST_P(ChatTurnTest, TurnTexts) {
  const TurnCase& c = GetParam();
  input_.str(c.input);
  std::string line;
  for (std::size_t i = 0; i < c.turns.size(); ++i) {
    std::string turn;
    const bool got_text = chat_demo::ReadTurn(turn, line, "User: ");
    EXPECT_EQ(turn, c.turns[i]) << "turn " << i;
    if (i + 1 == c.turns.size()) {
      EXPECT_EQ(got_text, c.last_got_text);
    } else {
      EXPECT_TRUE(got_text) << "turn " << i;
    }
  }
}

// Each input line gets the "User: " prefix, so a backslash continuation repeats it. A trailing
// slash ends the turn without its line break, and a last line lacking a break gets one. Empty
// input still yields the bare prefix but reports false.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ChatTurnTest,
    ::testing::Values(
        TurnCase{"OneLine", "Hi\n", {"User: Hi\n"}, true},
        TurnCase{"SlashEndsWithoutBreak", "hello/\n", {"User: hello"}, true},
        TurnCase{"BackslashContinues", "a\\\nb\n", {"User: User: a\nb\n"}, true},
        TurnCase{"ThreeLines", "a\\\nb\\\nc\n", {"User: User: User: a\nb\nc\n"}, true},
        TurnCase{"EmptyLine", "\n", {"User: \n"}, true},
        TurnCase{"LastLineWithoutBreak", "last", {"User: last\n"}, true},
        TurnCase{"SlashAloneIsATurn", "/\n", {"User: "}, true},
        TurnCase{"EndOfInputAtOnce", "", {"User: "}, false},
        TurnCase{"EndOfInputInsideATurn", "a\\\n", {"User: User: a\n"}, true},
        TurnCase{"TurnAfterTurn", "one\ntwo\n", {"User: one\n", "User: two\n", "User: "}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A bound of 10 bytes: "User: " and four more.
struct BoundCase {
  const char* name;
  std::string input;
  const char* turn;  // nullptr: the turn is too long
};

class ChatTurnBoundTest : public StdinFixture, public ::testing::WithParamInterface<BoundCase> {};

// The bound of 10 includes the prefix. "User: abc\n" is exactly 10 bytes and fits, while "User:
// abcd\n" is 11 and throws TurnTooLong. A continuation's second prefix alone makes "User: User:
// a\nb\n" 16 bytes.
TEST_P(ChatTurnBoundTest, TurnTextWithinTheBound) {
  const BoundCase& c = GetParam();
  input_.str(c.input);
  std::string turn;
  std::string line;
  if (c.turn == nullptr) {
    EXPECT_THROW(chat_demo::ReadTurn(turn, line, "User: ", 10), chat_demo::TurnTooLong);
  } else {
    EXPECT_TRUE(chat_demo::ReadTurn(turn, line, "User: ", 10));
    EXPECT_EQ(turn, c.turn);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ChatTurnBoundTest,
    ::testing::Values(BoundCase{"FillsTheBound", "abc\n", "User: abc\n"},
                      BoundCase{"SlashLeavesNoLineBreak", "abcd/\n", "User: abcd"},
                      BoundCase{"LineBreakPassesIt", "abcd\n", nullptr},
                      BoundCase{"LineIsCutShort", "abcdefgh\n", nullptr},
                      BoundCase{"SecondPrefixPassesIt", "a\\\nb\n", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

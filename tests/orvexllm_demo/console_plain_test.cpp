// Console reader in plain mode, and the colour switching, with standard input and the output stream replaced.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"

namespace {

// Feeds std::cin from a string and collects what the module writes.
class ConsoleFixture : public ::testing::Test {
 protected:
  // Points std::cin at input_ and console::out at a memory stream, so everything the module writes
  // can be compared.
  void SetUp() override {
    saved_cin_ = std::cin.rdbuf(&input_);
    std::cin.clear();
    capture_ = open_memstream(&captured_, &captured_size_);
    ASSERT_NE(capture_, nullptr);
    console::out = capture_;
  }

  // Restores cin and stdout and resets simple_io, advanced_display and current_display, which
  // console keeps as globals that later tests would inherit. The memory stream is closed before
  // its buffer is freed.
  void TearDown() override {
    std::cin.rdbuf(saved_cin_);
    std::cin.clear();
    console::out = stdout;
    console::simple_io = true;
    console::advanced_display = false;
    console::current_display = console::reset;
    std::fclose(capture_);
    std::free(captured_);
  }

  // Clearing the stream state matters after an earlier read reached end of input, which would
  // leave cin failing.
  void Feed(const std::string& text) {
    input_.str(text);
    std::cin.clear();
  }

  // open_memstream updates captured_ and captured_size_ on flush, so the stream is flushed before
  // they are read.
  std::string Written() {
    std::fflush(capture_);
    return std::string(captured_, captured_size_);
  }

  std::stringbuf input_;
  std::streambuf* saved_cin_ = nullptr;
  std::FILE* capture_ = nullptr;
  char* captured_ = nullptr;
  std::size_t captured_size_ = 0;
};

// One stdin text and the multi-line flag passed in, with the line and return value expected from
// the first readline.
struct PlainCase {
  const char* name;
  std::string input;
  bool flag;
  std::string line;
  bool result;
};

class ConsolePlainTest : public ConsoleFixture, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(ConsolePlainTest, FirstLine) {
  const PlainCase& c = GetParam();
  Feed(c.input);
  // line starts non-empty, so the cases show that readline replaces it rather than appending.
  std::string line = "previous";
  EXPECT_EQ(console::readline(line, c.flag), c.result);
  EXPECT_EQ(line, c.line);
  EXPECT_EQ(Written(), "") << "plain mode without colours writes nothing";
}

// An ordinary line returns the flag unchanged, while a trailing '/' is dropped and returns false.
// A trailing backslash becomes a line break and inverts the flag, so false gives true and true
// gives false. Only the final character counts as a mark, and a last line without a break gets
// one.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConsolePlainTest,
    ::testing::Values(
        PlainCase{"Ordinary", "abc\nnext\n", false, "abc\n", false},
        PlainCase{"OrdinaryKeepsFlag", "abc\n", true, "abc\n", true},
        PlainCase{"EmptyLine", "\n", false, "\n", false},
        PlainCase{"EmptyLineKeepsFlag", "\n", true, "\n", true},
        PlainCase{"SlashEnds", "abc/\n", false, "abc", false},
        PlainCase{"SlashEndsWhateverTheFlag", "abc/\n", true, "abc", false},
        PlainCase{"SlashAlone", "/\n", true, "", false},
        PlainCase{"BackslashContinues", "abc\\\n", false, "abc\n", true},
        PlainCase{"BackslashWithFlagEnds", "abc\\\n", true, "abc\n", false},
        PlainCase{"BackslashAlone", "\\\n", false, "\n", true},
        PlainCase{"OnlyTheLastMarkCounts", "a\\/\n", false, "a\\", false},
        PlainCase{"LastLineWithoutBreak", "tail", false, "tail\n", false},
        PlainCase{"EndOfInput", "", true, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// After end of input, each further call returns false and leaves line empty, whatever the flag.
TEST_F(ConsoleFixture, EndOfInputStaysEnded) {
  Feed("one\n");
  std::string line;
  EXPECT_FALSE(console::readline(line, false));
  EXPECT_EQ(line, "one\n");
  for (int i = 0; i < 3; ++i) {
    line = "stale";
    EXPECT_FALSE(console::readline(line, true));
    EXPECT_EQ(line, "");
  }
}

// The bound counts the bytes before the line break; one more is refused once read.
TEST_F(ConsoleFixture, LineBound) {
  // With bound 4, "abcd\n" fits, but "abcd/" has five bytes before its break and throws
  // line_too_long. The same bound applies to a last line without a break, and a bound of 0 still
  // accepts an empty line.
  std::string line;
  Feed("abcd\nabcd/\nabcde\n");
  EXPECT_FALSE(console::readline(line, false, 4));
  EXPECT_EQ(line, "abcd\n");
  EXPECT_THROW(console::readline(line, false, 4), console::line_too_long);
  Feed("abcd");
  EXPECT_FALSE(console::readline(line, false, 4));
  EXPECT_EQ(line, "abcd\n") << "a last line without a line break";
  Feed("abcde");
  EXPECT_THROW(console::readline(line, false, 4), console::line_too_long);
  Feed("\n");
  EXPECT_FALSE(console::readline(line, false, 0));
  EXPECT_EQ(line, "\n");
}

// A stream whose reading fails after its first byte.
class FailingInput : public std::streambuf {
 protected:
  // Hands out one byte, then throws from the next refill, so the read fails partway through a
  // line.
  int_type underflow() override {
    if (given_) throw std::ios_base::failure("device gone");
    given_ = true;
    setg(&byte_, &byte_, &byte_ + 1);
    return traits_type::to_int_type(byte_);
  }

 private:
  char byte_ = 'a';
  bool given_ = false;
};

// The stream's exception must surface as console::read_error with io_error, and cin must be left
// bad rather than at end of input.
TEST_F(ConsoleFixture, FailedReadIsNotTheEndOfInput) {
  FailingInput failing;
  std::cin.rdbuf(&failing);
  std::string line;
  try {
    console::readline(line, false);
    ADD_FAILURE() << "no read error";
  } catch (const console::read_error& error) {
    EXPECT_EQ(error.code(), std::errc::io_error);
  }
  EXPECT_TRUE(std::cin.bad());
}

// With colours off, set_display and cleanup write nothing, and current_display stays reset.
TEST_F(ConsoleFixture, ColoursOffChangeNothing) {
  console::advanced_display = false;
  console::set_display(console::error);
  console::cleanup();
  EXPECT_EQ(console::current_display, console::reset);
  EXPECT_EQ(Written(), "");
}

// A sequence is written only when the display changes. An unknown value is still stored as current
// but writes nothing, and the expected text accumulates across the steps.
TEST_F(ConsoleFixture, ColourSequences) {
  console::advanced_display = true;
  const std::vector<std::pair<console::display_t, std::string>> steps = {
      {console::prompt, "\x1b[33m"},
      {console::prompt, ""},  // already current
      {console::user_input, "\x1b[1m\x1b[32m"},
      {console::error, "\x1b[1m\x1b[31m"},
      {static_cast<console::display_t>(7), ""},  // unknown: recorded, nothing written
      {console::reset, "\x1b[0m"},
  };
  std::string expected;
  for (const auto& step : steps) {
    console::set_display(step.first);
    expected += step.second;
    EXPECT_EQ(console::current_display, step.first);
    EXPECT_EQ(Written(), expected);
  }
}

// readline switches to the user_input display, and cleanup writes the reset sequence once. A
// second cleanup finds nothing to reset and writes nothing.
TEST_F(ConsoleFixture, ReadlineSwitchesToInputColourAndCleanupResets) {
  console::advanced_display = true;
  Feed("hi\n");
  std::string line;
  EXPECT_FALSE(console::readline(line, false));
  EXPECT_EQ(line, "hi\n");
  EXPECT_EQ(console::current_display, console::user_input);
  console::cleanup();
  EXPECT_EQ(console::current_display, console::reset);
  EXPECT_EQ(Written(), "\x1b[1m\x1b[32m\x1b[0m");
  console::cleanup();
  EXPECT_EQ(Written(), "\x1b[1m\x1b[32m\x1b[0m") << "nothing to reset a second time";
}

// In plain mode, init records both choices but keeps the captured stream as out and leaves tty
// null.
TEST_F(ConsoleFixture, InitInPlainModeStoresTheChoices) {
  console::init(true, true);
  EXPECT_TRUE(console::simple_io);
  EXPECT_TRUE(console::advanced_display);
  EXPECT_EQ(console::out, capture_) << "plain mode keeps the output stream";
  EXPECT_EQ(console::tty, nullptr);
}

}  // namespace

// Raw-mode console reading through a pseudo-terminal: typed bytes, resulting lines and the echo.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pty_session.h"
#include "temp_dir.h"

namespace {

using Calls = std::vector<std::pair<bool, std::string>>;

// Outcome of one driver run. status stays -1 when the ready marker never appears; echo holds only
// the transcript after the marker; restored is set by ParseCalls from whatever follows the last
// record in the results file.
struct RawRun {
  int status = -1;
  std::string echo;  // everything the driver showed after it switched the terminal
  Calls calls;
  bool restored = false;
};

// The driver prints this marker once the terminal is switched. Run waits for it, and every
// expected echo is measured from just past it.
const char kReady[] = "<ready>";

// Decodes the results file. Each record is a flag byte ('1' is true, any other byte false), a
// 4-byte little-endian length, then that many text bytes. For example, "1\x03\0\0\0abc" yields
// {true, "abc"}.
Calls ParseCalls(const std::string& bytes, bool& restored) {
  Calls calls;
  std::size_t pos = 0;
  // Each record needs at least its 5 header bytes; a shorter tail is left for the restored check.
  while (pos + 5 <= bytes.size()) {
    // Going through unsigned char keeps bytes above 127 from sign-extending into the high bits
    // before the shift.
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos + i])); };
    // The lowest byte comes first. For example, the bytes 05 01 00 00 give 5 + 256 = 261.
    const std::uint32_t size = b(1) | b(2) << 8 | b(3) << 16 | b(4) << 24;
    calls.emplace_back(bytes[pos] == '1', bytes.substr(pos + 5, size));
    pos += 5 + size;
  }
  // Only a tail of exactly "R" counts as restored; an empty or longer tail does not.
  restored = bytes.substr(pos) == "R";
  return calls;
}

// Each test gets a fresh temporary folder, and the driver's results file is written there.
class ConsoleRawTest : public ::testing::Test {
 protected:
  // Starts the driver, waits until it has switched the terminal, then lets
  // `interact` type into it.
  template <typename Interact>
  RawRun Run(const std::string& flags, bool colour, Interact interact) {
    // The driver takes this results path first, then the colour word and the flags.
    const std::string results = (dir_ / "results").string();
    // A UTF-8 locale is set, since the width cases in the Utf8 suite depend on it.
    ptytest::PtySession session({CONSOLE_DRIVER_PATH, results, colour ? "colour" : "plain", flags},
                                {{"LC_ALL", "C.UTF-8"}});
    RawRun run;
    // On this early return, status stays -1 and calls stays empty, so the test's later
    // expectations fail as well.
    if (!session.WaitFor(kReady)) {
      ADD_FAILURE() << "driver did not start: " << session.transcript();
      return run;
    }
    // sizeof kReady counts the terminating NUL, so subtracting 1 puts start exactly 7 bytes past
    // the marker's first byte.
    const std::size_t start = session.transcript().find(kReady) + sizeof kReady - 1;
    interact(session, start);
    // The results file is read only after Finish has returned the exit status.
    run.status = session.Finish();
    run.echo = session.transcript().substr(start);
    run.calls = ParseCalls(testsupport::ReadFile(results), run.restored);
    return run;
  }

  // Sends all of typed at once and ignores the start offset.
  RawRun Type(const std::string& flags, const std::string& typed, bool colour = false) {
    return Run(flags, colour, [&](ptytest::PtySession& s, std::size_t) { s.Type(typed); });
  }

  testsupport::TempDir dir_;
};

struct TypingCase {
  const char* name;
  const char* flags;  // one readline call per letter
  // Raw bytes as the keyboard sends them, control and escape bytes included.
  std::string typed;
  Calls calls;
  // The exact bytes expected on the terminal after the ready marker.
  std::string echo;
  bool colour = false;
};

class ConsoleRawTypingTest : public ConsoleRawTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(ConsoleRawTypingTest, LineResultAndEcho) {
  const TypingCase& c = GetParam();
  const RawRun run = Type(c.flags, c.typed, c.colour);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.calls, c.calls);
  EXPECT_EQ(run.echo, c.echo);
  EXPECT_TRUE(run.restored) << "terminal modes not restored by cleanup";
}

// Backspace, blank, backspace: this clears one column and leaves the cursor on it. An expected
// echo repeats it once per column erased.
const std::string kErase = "\b \b";

// In LinesOverSeveralCalls, each "f" allows one call. The backslash before the second Enter is
// shown, redrawn and then erased, and that call's flag comes out true.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConsoleRawTypingTest,
    ::testing::Values(
        TypingCase{"CarriageReturnEnds", "f", "abc\r", {{false, "abc\n"}}, "abc\n"},
        TypingCase{"LineFeedKeepsTheFlag", "t", "abc\n", {{true, "abc\n"}}, "abc\n"},
        TypingCase{"BackspaceOnEmptyLineDoesNothing", "f", "\x7f\x08" "a\r", {{false, "a\n"}}, "a\n"},
        TypingCase{"CtrlDOnEmptyLine", "t", "\x04", {{false, ""}}, ""},
        TypingCase{"CtrlDKeepsTypedText", "t", "ab\x04", {{false, "ab"}}, "ab"},
        TypingCase{"EscapeSequencesDropped", "f", "a\x1b[A\x1b[3~\x1bxb\x1b\x1b[Cc\r",
                   {{false, "abc\n"}}, "abc\n"},
        TypingCase{"LinesOverSeveralCalls", "fff", "one\rtwo\\\rthree\r",
                   {{false, "one\n"}, {true, "two\n"}, {false, "three\n"}},
                   "one\ntwo\\\b\\" + kErase + "\nthree\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The number of kErase per deleted character is its column width. é and a base letter with its
// combining mark take one column each; the CJK character and the emoji take two.
INSTANTIATE_TEST_SUITE_P(
    Utf8, ConsoleRawTypingTest,
    ::testing::Values(
        TypingCase{"TwoByteCharacterOneColumn", "f", "\xc3\xa9\x7fx\r", {{false, "x\n"}},
                   "\xc3\xa9" + kErase + "x\n"},
        TypingCase{"CombiningMarkGoesWithItsBase", "f", "ae\xcc\x81\x7f\r", {{false, "a\n"}},
                   "ae\xcc\x81" + kErase + "\n"},
        TypingCase{"WideCharacterTwoColumns", "f", "\xe4\xb8\xad\x08\r", {{false, "\n"}},
                   "\xe4\xb8\xad" + kErase + kErase + "\n"},
        TypingCase{"FourByteCharacter", "f", "a\xf0\x9f\x98\x80\x7f\r", {{false, "a\n"}},
                   "a\xf0\x9f\x98\x80" + kErase + kErase + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A trailing backslash is erased on Enter and inverts the flag. A trailing slash is erased and
// ends the text with no line break. In BlankThenSlash, an extra "\b" steps back over the blank as
// well, and the text comes out empty.
INSTANTIATE_TEST_SUITE_P(
    TrailingMarks, ConsoleRawTypingTest,
    ::testing::Values(
        TypingCase{"BackslashInvertsFalse", "f", "ab\\\r", {{true, "ab\n"}},
                   "ab\\\b\\" + kErase + "\n"},
        TypingCase{"BackslashInvertsTrue", "t", "ab\\\r", {{false, "ab\n"}},
                   "ab\\\b\\" + kErase + "\n"},
        TypingCase{"BackslashThenCtrlD", "f", "a\\\x04", {{true, "a\n"}}, "a\\\b\\" + kErase + "\n"},
        TypingCase{"SlashEndsWithoutLineBreak", "t", "abc/\r", {{false, "abc"}}, "abc/\b/" + kErase},
        TypingCase{"BlankThenSlashEmptiesTheLine", "f", " /\r", {{false, ""}}, " /\b/" + kErase + "\b"},
        TypingCase{"TypingOnAfterBackslash", "f", "a\\b\r", {{false, "a\\b\n"}}, "a\\\b\\\b\\b\n"},
        TypingCase{"BackspaceOverSlash", "f", "a/\x7f\r", {{false, "a\n"}}, "a/\b/\b/" + kErase + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// In colour mode, the echo opens with bold green, redraws the trailing slash after switching to
// yellow, and ends with a reset.
INSTANTIATE_TEST_SUITE_P(
    Colours, ConsoleRawTypingTest,
    ::testing::Values(
        TypingCase{"SlashShownInPromptColour", "f", "ab/\r", {{false, "ab"}},
                   "\x1b[1m\x1b[32m" "ab/\x1b[33m\b/" + kErase + "\x1b[0m", true},
        TypingCase{"TypingOnRestoresInputColour", "f", "a/b\r", {{false, "a/b\n"}},
                   "\x1b[1m\x1b[32m" "a/\x1b[33m\b/\x1b[1m\x1b[32m\b/b\n\x1b[0m", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A character whose width the locale does not know is measured by asking the
// terminal for the cursor position before and after showing it.
struct MeasureCase {
  const char* name;
  // Column the test reports in its first cursor-position reply, before the character is shown.
  int column_before;
  // Column reported in the second reply, after the character is shown.
  int column_after;
  int width;  // on an 80-column terminal
};

class ConsoleRawMeasureTest : public ConsoleRawTest, public ::testing::WithParamInterface<MeasureCase> {};

TEST_P(ConsoleRawMeasureTest, BackspaceClearsTheMeasuredColumns) {
  const MeasureCase& c = GetParam();
  const std::string query = "\x1b[6n";
  const RawRun run = Run("f", false, [&](ptytest::PtySession& s, std::size_t start) {
    s.Type("\x01");
    // The first query is searched for only past the ready marker.
    ASSERT_TRUE(s.WaitFor(query, start));
    s.Type("\x1b[4;" + std::to_string(c.column_before) + "R");
    // The search for the second query starts after the end of the first one, so the first query
    // cannot satisfy it.
    ASSERT_TRUE(s.WaitFor(query, s.transcript().find(query, start) + query.size()));
    s.Type("\x1b[4;" + std::to_string(c.column_after) + "R");
    s.Type("\x7f\r");
  });
  std::string erased;
  // One kErase for every measured column.
  for (int i = 0; i < c.width; ++i) erased += kErase;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.calls, (Calls{{false, "\n"}}));
  // The replies the test types never appear in the echo: only the two queries, the character
  // itself, the erasure and the line break do.
  EXPECT_EQ(run.echo, query + "\x01" + query + erased + "\n");
}

// SameRow gives 5 - 3 = 2. WrappedToNextRow covers columns 79 and 80, then column 1 of the next
// row, leaving the cursor at column 2, so the width is 3.
INSTANTIATE_TEST_SUITE_P(Replies, ConsoleRawMeasureTest,
                         ::testing::Values(MeasureCase{"SameRow", 3, 5, 2},
                                           MeasureCase{"WrappedToNextRow", 79, 2, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

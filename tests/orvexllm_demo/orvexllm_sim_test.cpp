// The orvexllm stand-in: model files of reply rules, whole and piecewise replies, misuse.
#include <gtest/gtest.h>

#include <orvexllm/OrvexLLM.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

using velmor_llm::OrvexLLM;

// Lets unique_ptr hand engines back through OrvexLLM::Destroy rather than delete.
struct Destroyer {
  void operator()(OrvexLLM* engine) const { OrvexLLM::Destroy(engine); }
};
using Engine = std::unique_ptr<OrvexLLM, Destroyer>;

// Drains the pieces in order until HasNextPiece turns false.
std::vector<std::string> AllPieces(OrvexLLM& engine) {
  std::vector<std::string> pieces;
  while (engine.HasNextPiece()) pieces.push_back(engine.GetNextPiece());
  return pieces;
}

// Each test gets a fresh folder and an engine from Create; Engine's deleter destroys that engine
// when the test ends.
class OrvexLLMSimTest : public ::testing::Test {
 protected:
  // Every call overwrites the same model.txt, so a later call replaces the file written by an
  // earlier one.
  std::string Model(const std::string& text) {
    const auto path = dir_ / "model.txt";
    testsupport::WriteFile(path, text);
    return path.string();
  }

  // The status from SendInput is ignored here. After a failed input, GetAnswer returns an empty
  // string, as ReplyBound shows.
  std::string Answer(const std::string& turn) {
    engine_->SendInput(turn);
    return engine_->GetAnswer();
  }

  testsupport::TempDir dir_;
  Engine engine_{OrvexLLM::Create()};
};

// Before any model is loaded or input sent, the answer and the next piece are both empty.
TEST_F(OrvexLLMSimTest, WithoutModelRepliesWithTheTurnText) {
  ASSERT_NE(engine_, nullptr);
  EXPECT_EQ(engine_->GetAnswer(), "");
  EXPECT_FALSE(engine_->HasNextPiece());
  EXPECT_EQ(engine_->GetNextPiece(), "");
  EXPECT_EQ(Answer("User: Hi\n"), "User: Hi\n");
}

TEST_F(OrvexLLMSimTest, RulesInFileOrder) {
  // The file exercises '#' comments (indented ones too), blank lines, CRLF endings, and the reply
  // escapes \n, \t and \\.
  ASSERT_EQ(engine_->LoadModel(Model("# comment\n\n"
                                     "rain => Take an umbrella.\n"
                                     "  # indented comment\r\n"
                                     "sun => Sunny:\\n\\tlines \\\\ escaped\r\n"
                                     "rain => never chosen\n"
                                     "echo => [{turn}] {unknown} {open\n"
                                     "brace => {{turn}}|{x{turn}|}{turn\n")),
            0);
  // Both "rain" and "sun" occur in this turn; the rule earlier in the file wins, and the second
  // "rain" rule is never reached.
  EXPECT_EQ(Answer("User: rain and sun?\n"), "Take an umbrella.");
  EXPECT_EQ(Answer("User: sun\n"), "Sunny:\n\tlines \\ escaped");
  // {turn} is replaced, while an unknown name and an unclosed brace stay as written.
  EXPECT_EQ(Answer("User: echo\n"), "[User: echo\n] {unknown} {open");
  // Only the innermost {turn} is replaced. In "{{turn}}" the outer braces survive, giving
  // "{brace}", and "{x{turn}|}" gives "{xbrace|}".
  EXPECT_EQ(Answer("brace"), "{brace}|{xbrace|}{turn");
  EXPECT_EQ(Answer("User: snow\n"), "User: snow\n") << "no rule matches";
}

TEST_F(OrvexLLMSimTest, CatchAllRule) {
  // "*" matches any turn, but here the "x" rule comes earlier in the file and still wins for "x".
  ASSERT_EQ(engine_->LoadModel(Model("x => first\n* => any: {turn}\n")), 0);
  EXPECT_EQ(Answer("x"), "first");
  EXPECT_EQ(Answer("y"), "any: y");
}

TEST_F(OrvexLLMSimTest, ConfigurationPlaceholders) {
  velmor_llm::CONTEXT_CONFIG config;
  config.context_length = 1;
  config.max_tokens = 2;
  config.threads = 3;
  config.batch_threads = 4;
  config.batch_size = 5;
  config.top_k = 6;
  config.top_p = 0.5f;
  config.temperature = 0.25f;
  config.repeat_window = 7;
  config.repeat_penalty = 1.5f;
  config.keep_history = true;
  config.system_prompt = "Be brief.\n";
  config.speaker_tag = "Q:";
  config.reserved = 8;
  ASSERT_EQ(engine_->SetConfig(config), 0);
  ASSERT_EQ(engine_->LoadModel(Model("* => {speaker}|{prompt}|{config}\n")), 0);
  EXPECT_EQ(Answer("t"),
            "Q:|Be brief.\n|context_length=1 max_tokens=2 threads=3 batch_threads=4 batch_size=5 "
            "top_k=6 top_p=0.5 temperature=0.25 repeat_window=7 repeat_penalty=1.5 "
            "keep_history=1 add_speaker_tag=0 reserved=8");
  // The record is changed after SetConfig and the reply follows the change, so the caller's record
  // must stay alive while the engine uses it.
  config.speaker_tag = "A:";
  EXPECT_EQ(Answer("t").substr(0, 3), "A:|") << "the engine reads the caller's record";
}

// The first rule in file order whose key the turn contains, wherever in the
// turn it stands and whatever keys overlap it.
struct MatchCase {
  const char* name;
  const char* rules;
  std::string turn;
  std::string reply;
};

class OrvexLLMSimMatchTest : public OrvexLLMSimTest, public ::testing::WithParamInterface<MatchCase> {};

// Each case loads its own rules into model.txt before sending the one turn.
TEST_P(OrvexLLMSimMatchTest, FirstRuleInFileOrder) {
  const MatchCase& c = GetParam();
  ASSERT_EQ(engine_->LoadModel(Model(c.rules)), 0);
  EXPECT_EQ(Answer(c.turn), c.reply);
}

// "abce" fails "abcd" at its last byte but still finds "bc". In EndOfALongerKey, "b" is listed
// first and so wins on "ab". A key longer than the turn matches nothing, and the turn is echoed.
INSTANTIATE_TEST_SUITE_P(
    Keys, OrvexLLMSimMatchTest,
    ::testing::Values(MatchCase{"LaterInTheTurn", "world => W\nhello => H\n", "hello world", "W"},
                      MatchCase{"InsideAKeyThatFails", "abcd => long\nbc => short\n", "abce", "short"},
                      MatchCase{"AfterAFailedStart", "aab => X\n", "aaab", "X"},
                      MatchCase{"EndOfALongerKey", "b => B\nab => AB\n", "ab", "B"},
                      MatchCase{"LongerKeyFirst", "ab => AB\nb => B\n", "xab", "AB"},
                      MatchCase{"SharedPrefixes", "abd => D\nabc => C\n", "zabc", "C"},
                      MatchCase{"CatchAllFirst", "* => any\nx => X\n", "x", "any"},
                      MatchCase{"BytesAbove127", "\xc3\xa9 => e\n", "caf\xc3\xa9!", "e"},
                      MatchCase{"ZeroByte", "a\tb => T\n", std::string("\0a\tb", 4), "T"},
                      MatchCase{"KeyLongerThanTheTurn", "abcdef => X\n", "abc", "abc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrvexLLMSimTest, ManyKeysBranchingFromOnePrefix) {
  std::string rules;
  // Loads 26 keys, "xz" down to "xa", all sharing the prefix "x" and listed in reverse order; each
  // turn "-x<c>" must reach its own rule.
  for (char c = 'z'; c >= 'a'; --c) rules += std::string("x") + c + " => " + c + "\n";
  ASSERT_EQ(engine_->LoadModel(Model(rules)), 0);
  for (char c = 'a'; c <= 'z'; ++c) EXPECT_EQ(Answer(std::string("-x") + c), std::string(1, c));
}

// 64 KiB of key bytes in all; one more makes a file that cannot be read.
TEST_F(OrvexLLMSimTest, KeyBytesBound) {
  // 65536 bytes. keys.substr(1) plus the key "z" makes exactly 65536 key bytes and loads; the full
  // string plus "z" makes 65537 and fails with -2.
  const std::string keys(std::size_t{64} << 10, 'k');
  EXPECT_EQ(engine_->LoadModel(Model(keys.substr(1) + " => a\nz => b\n")), 0);
  EXPECT_EQ(Answer("z"), "b");
  EXPECT_EQ(engine_->LoadModel(Model(keys + " => a\nz => b\n")), -2);
  // A failed load drops the rules loaded earlier, so the turn is echoed.
  EXPECT_EQ(Answer("z"), "z") << "no rules after a failed load";
}

// Replies of up to 64 MiB; a longer one fails the input and leaves no reply.
TEST_F(OrvexLLMSimTest, ReplyBound) {
  // 1024 copies of {turn} with a 64 KiB turn make 1024 × 65536 = 64 MiB exactly. One byte more
  // makes each copy 65537 bytes, which is over the bound.
  std::string turns;
  for (int i = 0; i < 1024; ++i) turns += "{turn}";
  ASSERT_EQ(engine_->LoadModel(Model("* => " + turns + "\n")), 0);
  const std::string turn(std::size_t{64} << 10, 't');
  EXPECT_EQ(engine_->SendInput(turn), 0);
  EXPECT_EQ(engine_->GetAnswer().size(), std::size_t{64} << 20);
  EXPECT_EQ(engine_->SendInput(turn + "t"), -6);
  EXPECT_EQ(engine_->GetAnswer(), "");
  EXPECT_FALSE(engine_->HasNextPiece());

  // An empty model file loads with no rules, and the echo of 64 MiB + 1 bytes is still refused.
  ASSERT_EQ(engine_->LoadModel(Model("")), 0);
  EXPECT_EQ(engine_->SendInput(std::string((std::size_t{64} << 20) + 1, 'e')), -6)
      << "an echo is a reply too";
  EXPECT_EQ(engine_->GetAnswer(), "");
}

// Without SetConfig, all three placeholders expand to nothing.
TEST_F(OrvexLLMSimTest, PlaceholdersWithoutConfigurationAreEmpty) {
  ASSERT_EQ(engine_->LoadModel(Model("* => <{speaker}{prompt}{config}>\n")), 0);
  EXPECT_EQ(Answer("t"), "<>");
}

struct LoadCase {
  const char* name;
  const char* model;  // nullptr: no such file; "{dir}": the test's folder
  int status;
};

class OrvexLLMSimLoadTest : public OrvexLLMSimTest, public ::testing::WithParamInterface<LoadCase> {};

// Rules are loaded first so that a failing load can be seen to remove them.
TEST_P(OrvexLLMSimLoadTest, FailedLoadLeavesNoRules) {
  ASSERT_EQ(engine_->LoadModel(Model("* => old rules\n")), 0);
  const LoadCase& c = GetParam();
  const std::string path = c.model == nullptr            ? (dir_ / "missing.txt").string()
                           : std::string(c.model) == "{dir}" ? dir_.str()
                                                             : Model(c.model);
  EXPECT_EQ(engine_->LoadModel(path), c.status);
  EXPECT_EQ(Answer("User: t\n"), "User: t\n");
}

// Unreadable paths give -2. Files that read but break the rule syntax (no arrow, empty key, bad
// escape, trailing backslash) give -3.
INSTANTIATE_TEST_SUITE_P(Files, OrvexLLMSimLoadTest,
                         ::testing::Values(LoadCase{"Missing", nullptr, -2},
                                           LoadCase{"Directory", "{dir}", -2},
                                           LoadCase{"NoArrow", "* => ok\njust text\n", -3},
                                           LoadCase{"EmptyKey", " => reply\n", -3},
                                           LoadCase{"BadEscape", "k => \\q\n", -3},
                                           LoadCase{"TrailingBackslash", "k => x\\\n", -3}),
                         [](const auto& info) { return std::string(info.param.name); });

// 64 MiB are read; one byte more is a file that cannot be read. The files are
// sparse: their bytes are zeros, a line without " => ".
TEST_F(OrvexLLMSimTest, ModelFileBound) {
  const auto path = dir_ / "large.txt";
  testsupport::WriteFile(path, "");
  std::filesystem::resize_file(path, std::uintmax_t{64} << 20);
  // Exactly 64 MiB is read, but its zero bytes form no rule, so the result is -3. One byte more is
  // refused outright with -2.
  EXPECT_EQ(engine_->LoadModel(path.string()), -3);
  std::filesystem::resize_file(path, (std::uintmax_t{64} << 20) + 1);
  EXPECT_EQ(engine_->LoadModel(path.string()), -2);
}

// The empty path is refused with -1, unlike a missing file, which gives -2.
TEST_F(OrvexLLMSimTest, EmptyPathIsRejected) { EXPECT_EQ(engine_->LoadModel(""), -1); }

struct PieceCase {
  const char* name;
  std::string reply;
  std::vector<std::string> pieces;
};

class OrvexLLMSimPieceTest : public OrvexLLMSimTest, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(OrvexLLMSimPieceTest, WordByWord) {
  const PieceCase& c = GetParam();
  // SendInput's status is not checked.
  engine_->SendInput(c.reply);  // no model: the reply is the turn text
  EXPECT_EQ(AllPieces(*engine_), c.pieces);
  EXPECT_EQ(engine_->GetNextPiece(), "") << "nothing after the last piece";
  // Reading every piece still leaves GetAnswer returning the whole reply.
  EXPECT_EQ(engine_->GetAnswer(), c.reply) << "pieces leave the whole reply";
}

// Each piece is a word plus the whitespace after it. Leading whitespace forms a piece of its own,
// as "\n  " does, and multibyte UTF-8 characters are never split.
INSTANTIATE_TEST_SUITE_P(
    Replies, OrvexLLMSimPieceTest,
    ::testing::Values(PieceCase{"Empty", "", {}},
                      PieceCase{"OneWord", "word", {"word"}},
                      PieceCase{"Words", "User: Hi there\n", {"User: ", "Hi ", "there\n"}},
                      PieceCase{"LeadingBlanks", "\n  a\tb", {"\n  ", "a\t", "b"}},
                      PieceCase{"Utf8Kept", "caf\xc3\xa9 \xe4\xb8\xad", {"caf\xc3\xa9 ", "\xe4\xb8\xad"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A new SendInput drops the unread pieces of the previous reply and starts from the first piece of
// the new one.
TEST_F(OrvexLLMSimTest, NewInputRestartsThePieces) {
  engine_->SendInput("a b c");
  EXPECT_EQ(engine_->GetNextPiece(), "a ");
  engine_->SendInput("x y");
  EXPECT_EQ(AllPieces(*engine_), (std::vector<std::string>{"x ", "y"}));
}

// Destroying null, or an engine already destroyed, must not affect a live engine; the second
// engine keeps answering.
TEST(OrvexLLMSimRegistryTest, DestroyToleratesNullAndUnknownEngines) {
  OrvexLLM* first = OrvexLLM::Create();
  OrvexLLM* second = OrvexLLM::Create();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first, second);
  OrvexLLM::Destroy(nullptr);
  OrvexLLM::Destroy(first);
  OrvexLLM::Destroy(first);  // already gone: ignored
  second->SendInput("still here");
  EXPECT_EQ(second->GetAnswer(), "still here");
  OrvexLLM::Destroy(second);
}

}  // namespace

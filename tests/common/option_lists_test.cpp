// List options: splitting, repeated occurrences, empty defaults, item errors; the length check of
// the arguments that the parser matches.
#include "common/option_lists.h"
#include "option_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::OptionTable;
using testsupport::ParsedText;

// Prepends "prog" because the parser takes the first argument as the program name. The vector is
// taken by value so the char pointers from data() point into strings that outlive the parse call;
// argc counts every entry, and no null pointer is appended.
cxxopts::ParseResult Parse(cxxopts::Options& options, std::vector<std::string> args) {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return options.parse(static_cast<int>(argv.size()), argv.data());
}

// Unrecognised options are allowed so that free arguments and "--unknown" in the split cases do
// not throw. "names" and "dims" default to the empty text, which yields no items; "sizes" defaults
// to "1001,3", which yields two items when it is absent.
cxxopts::Options MakeOptions() {
  cxxopts::Options options("prog", "Options");
  options.allow_unrecognised_options();
  options.add_options("Group")
      ("names", "names", common::ListValue<std::string>()->default_value(""), "")
      ("dims", "dims", common::ListValue<uint32_t>()->default_value(""), "")
      ("sizes", "sizes", common::ListValue<std::string>()->default_value("1001,3"), "");
  return options;
}

// The arguments after the program name, and the items ListItems must return for "names".
struct SplitCase {
  std::vector<std::string> args;
  std::vector<std::string> names;
};

class ListSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ListSplitTest, SplitsAtEveryComma) {
  cxxopts::Options options = MakeOptions();
  const auto result = Parse(options, GetParam().args);
  EXPECT_EQ(common::ListItems<std::string>(result, "names"), GetParam().names);
}

// Traced cases: "a,,b" keeps an empty middle item, and ",a" keeps an empty first one, but "a,"
// yields only "a". An empty value yields nothing. Leading spaces stay part of an item. Repeated
// occurrences join in order, so "a" then "b,c" gives three items.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListSplitTest,
    ::testing::Values(SplitCase{{}, {}}, SplitCase{{"--names", ""}, {}},
                      SplitCase{{"--names", "a,,b"}, {"a", "", "b"}},
                      SplitCase{{"--names", ",a"}, {"", "a"}},
                      SplitCase{{"--names", "a,"}, {"a"}},
                      SplitCase{{"--names", " CPU, NPU"}, {" CPU", " NPU"}},
                      SplitCase{{"--names", "a", "--names", "b,c"}, {"a", "b", "c"}},
                      SplitCase{{"--names=x", "free", "--unknown"}, {"x"}}));

// "0x10" reads as 16, so hexadecimal items are accepted next to decimal ones across two
// occurrences of the option; "sizes" is not given, so its default is split.
TEST(ListOptionTest, DefaultsAndNumbers) {
  cxxopts::Options options = MakeOptions();
  const auto result = Parse(options, {"--dims", "0,1", "--dims", "0x10"});
  EXPECT_EQ(common::ListItems<uint32_t>(result, "dims"), (std::vector<uint32_t>{0, 1, 16}));
  EXPECT_EQ(common::ListItems<std::string>(result, "sizes"),
            (std::vector<std::string>{"1001", "3"}));

  // A second table, parsed with no arguments, so "dims" falls back to its empty default and yields
  // no items.
  cxxopts::Options absent = MakeOptions();
  EXPECT_TRUE(common::ListItems<uint32_t>(Parse(absent, {}), "dims").empty());
}

// The error comes from Parse itself, not from ListItems. For numbers, an empty item between commas
// is refused, unlike the string list; so are a letter and a negative value.
TEST(ListOptionTest, BadItemIsAnOptionError) {
  for (const char* bad : {"0,x", "-1", "1,,2"}) {
    cxxopts::Options options = MakeOptions();
    EXPECT_THROW(Parse(options, {"--dims", bad}), common::OptionError) << bad;
  }
}

// The name becomes the test's name through the lambda of the instantiation.
struct MatchedCase {
  const char* name;
  std::vector<std::string> args;  // "{long}" stands for the long argument
  bool matched;                   // whether the parser matches the long argument as an option
};

class MatchedLengthTest : public ::testing::TestWithParam<MatchedCase> {};

// Just over the limit, the parser itself still matches the argument: what it does with it
// shows that the check follows it.
TEST_P(MatchedLengthTest, RefusesExactlyWhatTheParserMatches) {
  // The replaced length 6 is the length of "{long}". The value alone is kMaxMatchedTextLength
  // bytes, so any argument holding it with a prefix is over the limit. argv ends with a null
  // pointer that argc leaves out.
  const std::string value(common::kMaxMatchedTextLength, 'v');
  std::vector<std::string> args = GetParam().args;
  for (std::string& arg : args) {
    const std::string::size_type at = arg.find("{long}");
    if (at != std::string::npos) arg.replace(at, 6, value);
  }
  args.insert(args.begin(), "prog");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());

  // The check's verdict is compared below with what the parser really stores under "long". A
  // refusal must match exactly the cases where the parser would take the long value.
  cxxopts::Options options = OptionTable();
  if (GetParam().matched) {
    EXPECT_THROW(common::CheckOptionArguments(options, argc, argv.data()), common::TextTooLong);
  } else {
    EXPECT_NO_THROW(common::CheckOptionArguments(options, argc, argv.data()));
  }
  const cxxopts::ParseResult result = options.parse(argc, argv.data());
  EXPECT_EQ(result.count("long") != 0 && result["long"].as<std::string>() == value,
            GetParam().matched);
}

// Traced: "--out" with no value takes "--" as its value, so the next argument is still an option.
// After "--out=x", or "-of" where o takes the rest "f", the "--" ends the options. A flag or an
// unknown option does not take "--". A second "--" ends the options. "--out --long=..." makes the
// long text out's value.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchedLengthTest,
    ::testing::Values(
        MatchedCase{"LongOption", {"--long={long}"}, true},
        MatchedCase{"ShortGroup", {"-l{long}"}, true},
        MatchedCase{"AfterAFreeArgument", {"free", "--long={long}"}, true},
        MatchedCase{"DashDashAsALongOptionsValue", {"--out", "--", "--long={long}"}, true},
        MatchedCase{"DashDashAsAShortOptionsValue", {"-o", "--", "-l{long}"}, true},
        MatchedCase{"DashDashAsTheValueOfAGroupsLastLetter", {"-fo", "--", "--long={long}"}, true},
        MatchedCase{"DashDashAfterAValueWithEquals", {"--out=x", "--", "--long={long}"}, false},
        MatchedCase{"DashDashAfterAGroupWithItsValue", {"-of", "--", "--long={long}"}, false},
        MatchedCase{"DashDashAfterAFlag", {"--flag", "--", "--long={long}"}, false},
        MatchedCase{"DashDashAfterAFlagGroup", {"-f", "--", "-l{long}"}, false},
        MatchedCase{"DashDashAfterAnUnknownOption", {"--other", "--", "--long={long}"}, false},
        MatchedCase{"SecondDashDashEndsTheOptions", {"--out", "--", "--", "--long={long}"}, false},
        MatchedCase{"TheValueOfAnOption", {"--out", "--long={long}"}, false},
        MatchedCase{"EndOfOptions", {"--", "--long={long}"}, false}),
    [](const ::testing::TestParamInfo<MatchedCase>& info) { return std::string(info.param.name); });

// A command line "prog" + args, each "{long}" replaced by `long_text`.
struct CommandLine {
  // The strings are moved into texts before any pointer is taken, and texts is not changed
  // afterwards, so argv points into them. Unlike the matched-length test, no null pointer ends
  // argv.
  CommandLine(std::vector<std::string> args, const std::string& long_text = "") {
    args.insert(args.begin(), "prog");
    for (std::string& arg : args) {
      const std::string::size_type at = arg.find("{long}");
      if (at != std::string::npos) arg.replace(at, 6, long_text);
    }
    texts = std::move(args);
    for (const std::string& arg : texts) argv.push_back(arg.c_str());
  }
  // Includes the program name, because argv holds "prog" first.
  int argc() const { return static_cast<int>(argv.size()); }
  std::vector<std::string> texts;
  std::vector<const char*> argv;
};

// One letter for each argument after "prog". The order of "ovse" must follow the numeric values of
// ArgumentRole, since the test indexes it with the cast role.
struct RolesCase {
  const char* name;
  std::vector<std::string> args;
  const char* roles;  // per argument: o option, v value, s skipped, e end of options
};

class ArgumentRolesTest : public ::testing::TestWithParam<RolesCase> {};

// The roles read by hand are the parser's: without the skipped arguments it parses the same.
TEST_P(ArgumentRolesTest, AreTheParsersRoles) {
  // roles leaves out the program name, so roles[i] belongs to argv[i + 1]. A line rebuilt without
  // the skipped arguments must parse to the same text as the full one. This shows that a skipped
  // argument changes nothing in the result.
  const CommandLine line(GetParam().args);
  const std::vector<common::ArgumentRole> roles =
      common::ReadArgumentRoles(OptionTable(), line.argc(), line.argv.data());
  std::string letters;
  std::vector<const char*> unskipped = {line.argv[0]};
  for (std::size_t i = 0; i < roles.size(); ++i) {
    letters += "ovse"[static_cast<int>(roles[i])];
    if (roles[i] != common::ArgumentRole::kSkipped) unskipped.push_back(line.argv[i + 1]);
  }
  EXPECT_EQ(letters, GetParam().roles);
  EXPECT_EQ(ParsedText(unskipped), ParsedText(line.argv));
}

// Traced: in "-of x", o takes the rest "f", so x is free and skipped. In "-fo x", the last letter
// o takes x. In "-zn 4", the unknown z is passed over and n takes 4. "--o" is one letter after two
// dashes and is not matched. "-n5" carries its value inside the group. At the end, "-n" with no
// value is still an option.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentRolesTest,
    ::testing::Values(
        RolesCase{"OptionsValuesAndFreeArguments", {"--out", "x", "free", "--zz", "-n", "3"},
                  "ovssov"},
        RolesCase{"FlagThenLastLetterTakingTheNext", {"-fo", "x"}, "ov"},
        RolesCase{"LetterTakingTheRestOfTheGroup", {"-of", "x"}, "os"},
        RolesCase{"KnownLetterBeforeUnknownOnes", {"-fzq", "x"}, "os"},
        RolesCase{"UnknownLettersOnly", {"-zq", "x"}, "ss"},
        RolesCase{"UnknownLetterBeforeAKnownOne", {"-zn", "4"}, "ov"},
        RolesCase{"ValueAfterEquals", {"--out=x", "y"}, "os"},
        RolesCase{"DashDashAsAValue", {"--out", "--", "-n", "1"}, "ovov"},
        RolesCase{"EndOfOptions", {"--", "--out", "x"}, "eee"},
        RolesCase{"NamesWithADot", {"--o.ut", "x", "--dot.ted", "y"}, "ssov"},
        RolesCase{"OneLetterAfterTwoDashes", {"--o", "x"}, "ss"},
        RolesCase{"NameFollowedByAnotherSign", {"--out!", "x", "--out+=y"}, "sss"},
        RolesCase{"LineEndInAValueAfterEquals", {"--out=a\nb", "-n", "1"}, "sov"},
        RolesCase{"CarriageReturnInAGroup", {"-o\rx", "y"}, "ss"},
        RolesCase{"LineEndAfterAName", {"--out\n", "x"}, "ss"},
        RolesCase{"NonAsciiLetters", {"-\xc3\xa9", "--\xc3\xa9x", "x"}, "sss"},
        RolesCase{"SignAfterTheFirstLetterOfAGroup", {"-f=o", "x"}, "ov"},
        RolesCase{"FlagWithAValue", {"--flag", "x", "--flag=false", "y"}, "osos"},
        RolesCase{"NegativeNumberAsAValue", {"--num", "-5", "-n5"}, "ovo"},
        RolesCase{"EmptyAndLoneDash", {"", "-", "-o", ""}, "ssov"},
        RolesCase{"MissingValueAtTheEnd", {"--zz", "-n"}, "so"}),
    [](const ::testing::TestParamInfo<RolesCase>& info) { return std::string(info.param.name); });

// An argument just over the limit, where the parser itself still reads it.
const std::string kLongText(common::kMaxMatchedTextLength + 1, 'v');

struct LongArgumentCase {
  const char* name;
  std::vector<std::string> args;  // "{long}" stands for kLongText
};

// Names the cases of both long-argument suites.
std::string CaseName(const ::testing::TestParamInfo<LongArgumentCase>& info) {
  return info.param.name;
}

class SkippedLongArgumentTest : public ::testing::TestWithParam<LongArgumentCase> {};

// Dropped before the parse, which then reads the rest as it reads the whole line.
TEST_P(SkippedLongArgumentTest, IsDroppedAndTheRestParsedAsBefore) {
  // kept must be exactly the arguments within the limit, "prog" included, in their order. The
  // parse of kept must equal the parse of the whole line, and must still reach num=7 placed after
  // the long arguments.
  const CommandLine line(GetParam().args, kLongText);
  const std::vector<const char*> kept =
      common::CheckOptionArguments(OptionTable(), line.argc(), line.argv.data());
  std::vector<const char*> short_ones;
  for (const char* arg : line.argv) {
    if (std::strlen(arg) <= common::kMaxMatchedTextLength) short_ones.push_back(arg);
  }
  EXPECT_EQ(kept, short_ones);
  EXPECT_EQ(ParsedText(kept), ParsedText(line.argv));
  EXPECT_NE(ParsedText(kept).find("num=7;"), std::string::npos) << ParsedText(kept);
}

// Traced: unknown names, unknown letter groups, free arguments, and names or letters the matcher
// refuses are dropped. An example is "-o\n{long}", where the line end stops the letter from being
// matched, as in the roles cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkippedLongArgumentTest,
    ::testing::Values(
        LongArgumentCase{"UnknownLongOption", {"--zz{long}", "--num", "7"}},
        LongArgumentCase{"UnknownLongOptionWithAValue", {"--zz={long}", "-n", "7"}},
        LongArgumentCase{"GroupOfUnknownLetters", {"-{long}", "-n7"}},
        LongArgumentCase{"FreeArgument", {"--out", "x", "{long}", "--num=7"}},
        LongArgumentCase{"NameTheMatcherRefuses", {"--a!{long}", "-n", "7"}},
        LongArgumentCase{"KnownNameWithALineEnd", {"--num=7", "--out={long}\n", "-o", "y"}},
        LongArgumentCase{"KnownLetterWithALineEnd", {"-o\n{long}", "-n", "7"}},
        LongArgumentCase{"FreeArgumentAfterIt", {"--zz{long}", "free", "--num", "7"}},
        LongArgumentCase{"SeveralInARow", {"--zz{long}", "{long}", "-{long}", "-fn", "7"}}),
    CaseName);

class RefusedLongArgumentTest : public ::testing::TestWithParam<LongArgumentCase> {};

// The block covers both the check and the parse of what it keeps, so the test passes whichever
// step throws TextTooLong.
TEST_P(RefusedLongArgumentTest, IsAnOptionError) {
  const CommandLine line(GetParam().args, kLongText);
  EXPECT_THROW(
      {
        const std::vector<const char*> kept =
            common::CheckOptionArguments(OptionTable(), line.argc(), line.argv.data());
        OptionTable().parse(static_cast<int>(kept.size()), kept.data());
      },
      common::TextTooLong);
}

// Each long text here is matched by the parser. Examples are the known f after unknown letters,
// n's value inside its group, num's value after a skipped argument, and the value of the group's
// last letter n.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLongArgumentTest,
    ::testing::Values(
        LongArgumentCase{"KnownLetterAfterUnknownOnes", {"-{long}f"}},
        LongArgumentCase{"KnownLetterWithAGroupValue", {"-n{long}"}},
        LongArgumentCase{"KnownNameWithAValue", {"--zz{long}", "--num={long}"}},
        LongArgumentCase{"NumberValueAfterASkippedOne", {"-{long}", "--num", "{long}"}},
        LongArgumentCase{"NumberValueOfAGroup", {"-fn", "{long}"}}),
    CaseName);

}  // namespace

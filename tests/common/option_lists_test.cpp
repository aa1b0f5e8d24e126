// List options: splitting, repeated occurrences, empty defaults, item errors; the length check of
// the arguments that the parser matches.
#include "common/option_lists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

cxxopts::ParseResult Parse(cxxopts::Options& options, std::vector<std::string> args) {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return options.parse(static_cast<int>(argv.size()), argv.data());
}

cxxopts::Options MakeOptions() {
  cxxopts::Options options("prog", "Options");
  options.allow_unrecognised_options();
  options.add_options("Group")
      ("names", "names", common::ListValue<std::string>()->default_value(""), "")
      ("dims", "dims", common::ListValue<uint32_t>()->default_value(""), "")
      ("sizes", "sizes", common::ListValue<std::string>()->default_value("1001,3"), "");
  return options;
}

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

INSTANTIATE_TEST_SUITE_P(
    Cases, ListSplitTest,
    ::testing::Values(SplitCase{{}, {}}, SplitCase{{"--names", ""}, {}},
                      SplitCase{{"--names", "a,,b"}, {"a", "", "b"}},
                      SplitCase{{"--names", ",a"}, {"", "a"}},
                      SplitCase{{"--names", "a,"}, {"a"}},
                      SplitCase{{"--names", " CPU, NPU"}, {" CPU", " NPU"}},
                      SplitCase{{"--names", "a", "--names", "b,c"}, {"a", "b", "c"}},
                      SplitCase{{"--names=x", "free", "--unknown"}, {"x"}}));

TEST(ListOptionTest, DefaultsAndNumbers) {
  cxxopts::Options options = MakeOptions();
  const auto result = Parse(options, {"--dims", "0,1", "--dims", "0x10"});
  EXPECT_EQ(common::ListItems<uint32_t>(result, "dims"), (std::vector<uint32_t>{0, 1, 16}));
  EXPECT_EQ(common::ListItems<std::string>(result, "sizes"),
            (std::vector<std::string>{"1001", "3"}));

  cxxopts::Options absent = MakeOptions();
  EXPECT_TRUE(common::ListItems<uint32_t>(Parse(absent, {}), "dims").empty());
}

TEST(ListOptionTest, BadItemIsAnOptionError) {
  for (const char* bad : {"0,x", "-1", "1,,2"}) {
    cxxopts::Options options = MakeOptions();
    EXPECT_THROW(Parse(options, {"--dims", bad}), common::OptionError) << bad;
  }
}

// Options of every kind the parser treats differently: a text, a number, a flag (implicit
// value) and the text option `l,long` whose long argument the cases place.
cxxopts::Options MakeMatchedOptions() {
  cxxopts::Options options("prog", "Options");
  options.allow_unrecognised_options();
  options.add_options("Group")
      ("o,out", "out", cxxopts::value<std::string>()->default_value(""), "")
      ("n,num", "num", common::Number<int>()->default_value("0"), "")
      ("f,flag", "flag", cxxopts::value<bool>()->default_value("false"), "")
      ("l,long", "long", cxxopts::value<std::string>()->default_value(""), "");
  return options;
}

struct MatchedCase {
  const char* name;
  std::vector<std::string> args;  // "{long}" stands for the long argument
  bool matched;                   // whether the parser matches the long argument as an option
};

class MatchedLengthTest : public ::testing::TestWithParam<MatchedCase> {};

// Just over the limit, the parser itself still matches the argument: what it does with it
// shows that the check follows it.
TEST_P(MatchedLengthTest, RefusesExactlyWhatTheParserMatches) {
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

  cxxopts::Options options = MakeMatchedOptions();
  if (GetParam().matched) {
    EXPECT_THROW(common::CheckOptionArguments(options, argc, argv.data()), common::TextTooLong);
  } else {
    EXPECT_NO_THROW(common::CheckOptionArguments(options, argc, argv.data()));
  }
  const cxxopts::ParseResult result = options.parse(argc, argv.data());
  EXPECT_EQ(result.count("long") != 0 && result["long"].as<std::string>() == value,
            GetParam().matched);
}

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

}  // namespace

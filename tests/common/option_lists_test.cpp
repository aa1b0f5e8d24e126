// List options: splitting, repeated occurrences, empty defaults, item errors.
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

}  // namespace

// Labels file reader and its text helpers.
#include "multiple_input_multiple_output.h"

#include <temp_dir.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// One SplitBy case: the expected pieces when empty pieces are dropped and when they are kept. The
// two lists differ only where delimiters touch each other or an end of the text.
struct SplitCase {
  std::string text;
  std::string delimiter;
  Names dropEmpty;
  Names keepEmpty;
};

class SplitByTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitByTest, CutsAtEveryOccurrence) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(SplitBy(c.text, c.delimiter, false), c.dropEmpty);
  EXPECT_EQ(SplitBy(c.text, c.delimiter, true), c.keepEmpty);
}

// Matches are taken left to right without overlap, so in "a::b:::c" with "::" the last colon run
// leaves ":c" as a piece. Empty text gives one empty piece when kept and none when dropped. An
// empty delimiter never cuts.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitByTest,
    ::testing::Values(SplitCase{"", ":", {}, {""}}, SplitCase{"a:b", ":", {"a", "b"}, {"a", "b"}},
                      SplitCase{"a::b", ":", {"a", "b"}, {"a", "", "b"}},
                      SplitCase{":a", ":", {"a"}, {"", "a"}},
                      SplitCase{"a:", ":", {"a"}, {"a", ""}}, SplitCase{":", ":", {}, {"", ""}},
                      SplitCase{"a,b", ":", {"a,b"}, {"a,b"}},
                      SplitCase{"a::b:::c", "::", {"a", "b", ":c"}, {"a", "b", ":c"}},
                      SplitCase{"abc", "", {"abc"}, {"abc"}}, SplitCase{"", "", {}, {""}}));

// Only the listed characters go, so a tab and a carriage return survive a strip of blanks. An
// empty set strips nothing, and text made only of listed characters becomes empty.
TEST(StripTest, TrimsOnlyTheGivenCharactersAtBothEnds) {
  EXPECT_EQ(Strip("  house cat  ", " "), "house cat");
  EXPECT_EQ(Strip("\tcat ", " "), "\tcat");
  EXPECT_EQ(Strip("cat\r", " "), "cat\r");
  EXPECT_EQ(Strip("   ", " "), "");
  EXPECT_EQ(Strip("", " "), "");
  EXPECT_EQ(Strip(" a ", ""), " a ");
  EXPECT_EQ(Strip("xyaxbyx", "xy"), "axb");
}

struct LineCase {
  std::string line;
  Names names;
};

class LabelsLineTest : public ::testing::TestWithParam<LineCase> {
 protected:
  testsupport::TempDir dir_;
};

TEST_P(LabelsLineTest, TakesTheNamesAfterTheLastColon) {
  const std::string path = (dir_ / "labels.txt").string();
  // Each line is read twice, with and without a final newline, so the last line of a file needs no
  // line break.
  for (const std::string ending : {"\n", ""}) {
    testsupport::WriteFile(path, GetParam().line + ending);
    testing::internal::CaptureStdout();
    const auto labels = LoadModelOutputLabels(path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(labels.size(), 1u) << "line end \"" << ending << "\"";
    EXPECT_EQ(labels[0], GetParam().names);
  }
}

// Names come from the last non-empty colon part, so "3:" gives "3" and "a:b::" gives "b". Commas
// split that part, and empty items are dropped before blanks are stripped, so "a, ,b" keeps an
// empty name. Only blanks are stripped, so a tab and "\r" stay. "," still makes one entry, with no
// names.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelsLineTest,
    ::testing::Values(LineCase{"3: cat, house cat", {"cat", "house cat"}}, LineCase{"cat", {"cat"}},
                      LineCase{"7:a:b", {"b"}}, LineCase{"3:", {"3"}}, LineCase{"a:b::", {"b"}},
                      LineCase{"a,,b", {"a", "b"}}, LineCase{"a, ,b", {"a", "", "b"}},
                      LineCase{"0:\ttabbed , x", {"\ttabbed", "x"}},
                      LineCase{"1: crlf\r", {"crlf\r"}}, LineCase{",", {}}));

class LabelsFileTest : public ::testing::Test {
 protected:
  // Captures standard output around the load, because the reader reports its errors there and not
  // through its return value.
  std::vector<Names> Load(const std::string& path, std::string* printed) {
    testing::internal::CaptureStdout();
    auto labels = LoadModelOutputLabels(path);
    *printed = testing::internal::GetCapturedStdout();
    return labels;
  }
  testsupport::TempDir dir_;
};

TEST_F(LabelsFileTest, ReadsEveryLineInOrderAndSkipsLinesWithoutParts) {
  const std::string path = (dir_ / "labels.txt").string();
  // The empty line and the line of colons alone have no part and add no entry. This differs from a
  // lone comma, which still adds an empty entry.
  testsupport::WriteFile(path, "0:background\n1: tench, Tinca tinca\n\n:::\n2:goldfish");
  std::string printed;
  const auto labels = Load(path, &printed);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(labels, (std::vector<Names>{{"background"}, {"tench", "Tinca tinca"}, {"goldfish"}}));
}

// Longer than the reader's reads: lines cross their ends, and one holds several of them.
TEST_F(LabelsFileTest, LinesLongerThanOneReadStayWhole) {
  const std::string path = (dir_ / "labels.txt").string();
  std::string text;
  std::vector<Names> expected;
  // Names grow by up to 96 x's until the text passes 300000 bytes. After entry 500, one line of
  // 150000 w's is added, which is longer than several reads together.
  for (int i = 0; text.size() < 300000; ++i) {
    const std::string name =
        "n" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'x');
    text += std::to_string(i) + ": " + name + "\n";
    expected.push_back({name});
    if (i == 500) {
      const std::string wide(150000, 'w');
      text += "1:" + wide + ",b\n";
      expected.push_back({wide, "b"});
    }
  }
  testsupport::WriteFile(path, text);
  std::string printed;
  EXPECT_EQ(Load(path, &printed), expected);
  EXPECT_EQ(printed, "");
}

TEST_F(LabelsFileTest, EmptyFileGivesNothing) {
  const std::string path = (dir_ / "empty.txt").string();
  testsupport::WriteFile(path, "");
  std::string printed;
  EXPECT_TRUE(Load(path, &printed).empty());
  EXPECT_EQ(printed, "");
}

TEST_F(LabelsFileTest, EmptyPathAndMissingFileAreReported) {
  std::string printed;
  EXPECT_TRUE(Load("", &printed).empty());
  // The empty-path message has no line break, while the open failure ends with one.
  EXPECT_EQ(printed, "Error! LoadModelOutputLabels modelOutputLabelsPath is empty!");
  const std::string missing = (dir_ / "missing.txt").string();
  EXPECT_TRUE(Load(missing, &printed).empty());
  EXPECT_EQ(printed, "Error! LoadModelOutputLabels can not open file: " + missing + "\n");
}

}  // namespace

// Multi-data helpers: field splitting, output file names and the data-directory scan.
#include "multi_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace {

using Pieces = std::vector<std::string>;

// One case for SplitAtChar: the text, the delimiter and the pieces it must yield. The cases show
// these rules. Empty text gives no pieces. A leading delimiter gives an empty first piece, but a
// trailing one adds no empty last piece. Each piece keeps only its first whitespace-separated
// word, so "img 01" becomes "img" and " " becomes "".
struct SplitCase {
  std::string text;
  char delimiter;
  Pieces pieces;
};

class SplitAtCharTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitAtCharTest, Fields) {
  EXPECT_EQ(SplitAtChar(GetParam().text, GetParam().delimiter), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(Texts, SplitAtCharTest,
                         testing::Values(SplitCase{"a/b/c", '/', {"a", "b", "c"}},
                                         SplitCase{"/a//b/", '/', {"", "a", "", "b"}},
                                         SplitCase{"", '/', {}}, SplitCase{"/", '/', {""}},
                                         SplitCase{"img 01.f32", '.', {"img", "f32"}},
                                         SplitCase{"  x y.z", '.', {"x", "z"}},
                                         SplitCase{" . ", '.', {"", ""}}));

// One case for MultiOutputFileName: the data file, the output name, the group number and the
// expected path under the "out" directory.
struct NameCase {
  std::string data_file;
  std::string output_name;
  uint32_t group;
  std::string path;
};

class MultiOutputFileNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(MultiOutputFileNameTest, Path) {
  const NameCase& c = GetParam();
  EXPECT_EQ(MultiOutputFileName("out", c.data_file, c.output_name, c.group), c.path);
}

// The data file name is cut at its first '.' and its first space, so "a.b.f32" and "my data.f32"
// keep only "a" and "my". Every '/' and ':' in the output name becomes '_'. An empty output name
// leaves out its part, and the group number always comes last, before ".bin".
INSTANTIATE_TEST_SUITE_P(Names, MultiOutputFileNameTest,
                         testing::Values(NameCase{"img_01.f32", "model/conv1:0", 0,
                                                  "out/img_01_model_conv1_0_0.bin"},
                                         NameCase{"img_01.f32", "prob", 3, "out/img_01_prob_3.bin"},
                                         NameCase{"a.b.f32", "y", 1, "out/a_y_1.bin"},
                                         NameCase{"my data.f32", "y", 0, "out/my_y_0.bin"},
                                         NameCase{"x.u8", "", 2, "out/x_2.bin"},
                                         NameCase{"x.u8", "a:b:c", 0, "out/x_a_b_c_0.bin"}));

// The name field becomes the test name. shared is the index pair of the first two outputs that map
// to the same file, or nullopt when every output maps to its own file.
struct SharedCase {
  const char* name;
  Pieces outputs;
  std::optional<std::pair<std::size_t, std::size_t>> shared;
};

class FirstSharedOutputFileTest : public testing::TestWithParam<SharedCase> {};

TEST_P(FirstSharedOutputFileTest, Pair) {
  EXPECT_EQ(FirstSharedOutputFile(GetParam().outputs), GetParam().shared);
}

// Collisions come from '/', ':' and '_' all becoming '_', from repeated names, and from only the
// first word counting. In "SameName" the pair {0, 2} is found before {1, 3}.
INSTANTIATE_TEST_SUITE_P(
    Names, FirstSharedOutputFileTest,
    testing::Values(SharedCase{"None", {}, std::nullopt},
                    SharedCase{"AllDistinct", {"prob", "model/conv1:0", "model/conv1"}, std::nullopt},
                    SharedCase{"SlashAndColon", {"x", "head/prob", "head:prob"}, {{1, 2}}},
                    SharedCase{"SlashAndUnderscore", {"x/y", "x_y"}, {{0, 1}}},
                    SharedCase{"SameName", {"a", "b", "a", "b"}, {{0, 2}}},
                    SharedCase{"FirstWordOnly", {"a b", "a"}, {{0, 1}}}),
    [](const testing::TestParamInfo<SharedCase>& info) { return std::string(info.param.name); });

// Each case gives the input data types as integer codes and the expected suffix. With no inputs,
// or with code 7 at the end, the suffix is "na".
TEST(MultiDataSuffixTest, LastInputTypeDecides) {
  const struct {
    std::vector<int32_t> types;
    const char* suffix;
  } cases[] = {{{}, "na"},      {{1}, ".f32"},   {{1, 3}, ".u8"}, {{3, 2}, ".u8"}, {{2, 0}, ".f16"},
               {{4}, ".int16"}, {{5}, ".int32"}, {{6}, ".int64"}, {{1, 7}, "na"}};
  for (const auto& c : cases) {
    // A fresh RunTensors for each case keeps inputs from one case out of the next.
    RunTensors tensors;
    for (int32_t type : c.types) {
      tensors.input_info.emplace_back();
      tensors.input_info.back().data_type = static_cast<velmor::DataType>(type);
    }
    // The input count is streamed only to tell failing cases apart.
    EXPECT_EQ(MultiDataSuffix(tensors), c.suffix) << c.types.size();
  }
}

// Fixture over a fresh temporary directory. P builds a path as dir + "/" + name, which is the form
// CollectDataFiles is expected to report.
class CollectDataFilesTest : public testing::Test {
 protected:
  void Touch(const std::string& name) { testsupport::WriteFile(dir_ / name, "x"); }
  void MakeDir(const std::string& name) { std::filesystem::create_directories(dir_ / name); }
  std::string P(const std::string& name) { return dir_.str() + "/" + name; }

  // Collect fails the test if the scan reports failure, then returns the groups it filled.
  std::vector<std::vector<std::string>> Collect(const std::string& suffix) {
    std::vector<std::vector<std::string>> groups;
    EXPECT_TRUE(CollectDataFiles(dir_.str(), groups, suffix));
    return groups;
  }

  testsupport::TempDir dir_;
};

// The scan makes one group per directory, and a subdirectory's group comes before its parent's, so
// the root comes last. Inside a group, only names holding the suffix are kept, which drops "c.u8",
// and "a" comes before "b".
TEST_F(CollectDataFilesTest, GroupsBelowComeBeforeTheirDirectory) {
  MakeDir("d1/sub");
  Touch("top.f32");
  Touch("d1/a.f32");
  Touch("d1/b.f32.bak");  // the suffix may stand anywhere in the name
  Touch("d1/c.u8");
  Touch("d1/sub/x.f32");
  const auto groups = Collect(".f32");
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0], Pieces({P("d1/sub/x.f32")}));
  EXPECT_EQ(groups[1], Pieces({P("d1/a.f32"), P("d1/b.f32.bak")}));
  EXPECT_EQ(groups[2], Pieces({P("top.f32")}));
}

// An empty directory still adds an empty group. A symbolic link to a matching file is not listed.
TEST_F(CollectDataFilesTest, EmptyDirectoriesGiveEmptyGroupsAndLinksAreSkipped) {
  MakeDir("empty");
  Touch("real.u8");
  ASSERT_EQ(::symlink((dir_ / "real.u8").c_str(), (dir_ / "link.u8").c_str()), 0);
  const auto groups = Collect(".u8");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_TRUE(groups[0].empty());
  EXPECT_EQ(groups[1], Pieces({P("real.u8")}));
}

// Failing to open the root returns false and prints a fatal line to stdout that ends with the
// system error text. It adds no group.
TEST_F(CollectDataFilesTest, MissingDirectoryGivesNoGroupAndIsReported) {
  std::vector<std::vector<std::string>> groups;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(CollectDataFiles(P("missing"), groups, ".f32"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Fatal: Cannot open folder of multidata_path: " + P("missing") +
                " (No such file or directory)\n");
  EXPECT_TRUE(groups.empty());
}

}  // namespace

// The backend search among many entries: its resolutions counted through the filesystem calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "NnaITTestBase.h"
#include "ghc_filesystem.h"
#include "temp_dir.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const std::string kBase = "Halcyra_Nna_backend.so";

class SearchProbe : public velmor::NnaITTestBase {
 public:
  void TestBody() override {}
};

struct Calls {
  int canonical;
  int status;
};

// A search of a folder holding the backend, `others` files sorted ahead of it
// and as many behind, and three links ahead, one of them dangling.
Calls SearchAmong(int others) {
  testsupport::TempDir work;
  testsupport::WriteFile(work / kBase, "x");
  for (int i = 0; i < others; ++i) {
    const std::string number = std::to_string(100000 + i);
    testsupport::WriteFile(work / ("z-other-" + number), "");
    testsupport::WriteFile(work / ("A-other-" + number), "");
  }
  std::filesystem::create_symlink(kBase, work / "y-link-1");
  std::filesystem::create_symlink("z-other-100000", work / "y-link-2");
  std::filesystem::create_symlink("missing", work / "y-link-3");

  ghc::filesystem::canonicalCalls = 0;
  ghc::filesystem::statusCalls = 0;
  SearchProbe probe;
  CaptureStdout();
  const std::string result = probe.GetSharedObject(work.str() + "/");
  const std::string output = GetCapturedStdout();
  EXPECT_EQ(result, std::filesystem::canonical(work / kBase).string());
  EXPECT_EQ(output.rfind("GetSharedObjects filesystem_error: ", 0), 0u) << output;
  EXPECT_NE(output.find(work.str() + "/y-link-3"), std::string::npos) << output;
  EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
  return {ghc::filesystem::canonicalCalls, ghc::filesystem::statusCalls};
}

TEST(SearchCostTest, OtherFilesAddNoResolution) {
  const Calls few = SearchAmong(3);
  const Calls many = SearchAmong(3000);
  EXPECT_EQ(many.canonical, few.canonical);
  EXPECT_EQ(many.status, few.status);
  // The first plain file ahead, the dangling link for its message, the match.
  EXPECT_LE(many.canonical, 3);
}

// Where the first plain entry does not resolve, none is taken to: each is
// resolved and reported as it comes.
TEST(SearchCostTest, EveryEntryReportedWhereTheFirstDoesNotResolve) {
  testsupport::TempDir work;
  const std::vector<std::string> names = {"z-other", "y-other", kBase + ".1", kBase};
  for (const std::string& name : names) testsupport::WriteFile(work / name, "");
  std::filesystem::create_symlink(kBase, work / "x-link");

  ghc::filesystem::searchDenied = true;
  SearchProbe probe;
  CaptureStdout();
  const std::string result = probe.GetSharedObject(work.str() + "/");
  const std::string output = GetCapturedStdout();
  ghc::filesystem::searchDenied = false;

  EXPECT_EQ(result, "");
  std::string expected;
  const std::vector<std::string> inOrder = {"z-other", "y-other", "x-link", kBase + ".1", kBase};
  for (const std::string& name : inOrder) {
    expected += "GetSharedObjects filesystem_error: " +
                std::string(ghc::filesystem::filesystem_error(
                                "cannot make canonical path", work.str() + "/" + name,
                                std::make_error_code(std::errc::permission_denied))
                                .what()) +
                "\n";
  }
  EXPECT_EQ(output, expected);
}

}  // namespace

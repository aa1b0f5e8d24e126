// Unit tests of backend file discovery: byte order, pattern, links, directories, messages, cost.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "NnaITTestBase.h"
#include "ghc_filesystem.h"
#include "temp_dir.h"

namespace {

// Fixtures are laid with std::filesystem; the program's own errors are ghc::filesystem's.
namespace fs = std::filesystem;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The empty TestBody override lets the probe be built directly, outside a gtest test, so
// GetSharedObject can be called on any directory.
class DiscoveryProbe : public velmor::NnaITTestBase {
 public:
  void TestBody() override {}
};

enum class Kind { File, Dir, Link };

struct Entry {
  Kind kind;
  std::string name;
  std::string target;  // links only; relative to the directory, may be missing
};

struct DiscoveryCase {
  const char* label;
  std::vector<Entry> entries;
  std::string chosen;                   // the entry whose canonical path is expected; empty: none
  std::vector<std::string> unresolved;  // candidates reported as filesystem errors, in order
};

const std::string kBase = "Halcyra_Nna_backend.so";

Entry File(const std::string& name) { return {Kind::File, name, ""}; }
Entry Dir(const std::string& name) { return {Kind::Dir, name, ""}; }
Entry Link(const std::string& name, const std::string& target) {
  return {Kind::Link, name, target};
}

// Entries are made in the listed order. A link's target is stored as given, relative to the link's
// own directory, and need not exist, which is how the dangling and looping links are made.
void Lay(const fs::path& dir, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    switch (e.kind) {
      case Kind::File:
        testsupport::WriteFile(dir / e.name, "x");
        break;
      case Kind::Dir:
        fs::create_directory(dir / e.name);
        break;
      case Kind::Link:
        fs::create_symlink(e.target, dir / e.name);
        break;
    }
  }
}

void PrintTo(const DiscoveryCase& c, std::ostream* os) { *os << c.label; }

class DiscoveryTest : public testing::TestWithParam<DiscoveryCase> {};

// The chosen entry is compared as a canonical path, so a link is expected to resolve to its
// target. Each entry the search fails to resolve must print one line, in the order listed in
// unresolved.
TEST_P(DiscoveryTest, ChoosesTheGreatestMatchingEntry) {
  const DiscoveryCase& c = GetParam();
  testsupport::TempDir work;
  Lay(work.path(), c.entries);
  DiscoveryProbe probe;
  // The trailing slash matters because each reported line must contain dir followed by the entry
  // name.
  const std::string dir = work.str() + "/";

  CaptureStdout();
  const std::string result = probe.GetSharedObject(dir);
  const std::string output = GetCapturedStdout();

  const std::string expected = c.chosen.empty() ? "" : fs::canonical(work / c.chosen).string();
  EXPECT_EQ(result, expected);

  std::vector<std::string> lines;
  // A last line without '\n' is still kept. A trailing '\n' adds no empty line, because start then
  // equals the size: "a\nb\n" gives {"a", "b"}.
  for (std::string::size_type start = 0; start < output.size();) {
    const auto end = output.find('\n', start);
    lines.push_back(output.substr(start, end - start));
    start = end == std::string::npos ? output.size() : end + 1;
  }
  ASSERT_EQ(lines.size(), c.unresolved.size()) << output;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_THAT(lines[i], testing::StartsWith("GetSharedObjects filesystem_error: "));
    EXPECT_THAT(lines[i], testing::HasSubstr(dir + c.unresolved[i]));
  }
}

// The cases expect the greatest matching name by byte order. ".2" beats ".10" since '2' > '1'.
// ".10" beats ".1" as the longer string with the same prefix, and the bare name sorts below any
// suffixed one. Entries above the choice are resolved from the top down whatever their names, so
// zz-loop and dangling links there are reported and skipped. A resolvable zz-link is not reported,
// and entries below the choice are never reached. In BytesCompareUnsigned the first byte, 0xC3,
// sorts above 'H' only when compared unsigned.
const DiscoveryCase kCases[] = {
    {"EmptyDirectory", {}, "", {}},
    {"BareName", {File(kBase), File("other.so")}, kBase, {}},
    {"ByteOrderNotNumeric",
     {File(kBase), File(kBase + ".1"), File(kBase + ".10"), File(kBase + ".2")},
     kBase + ".2",
     {}},
    {"TenBeforeOne", {File(kBase), File(kBase + ".1"), File(kBase + ".10")}, kBase + ".10", {}},
    {"OneBeforeBare", {File(kBase), File(kBase + ".1")}, kBase + ".1", {}},
    {"SeveralVersionGroups", {File(kBase), File(kBase + ".1.2.30")}, kBase + ".1.2.30", {}},
    {"AnyCharacterBeforeSo", {File("Halcyra_Nna_backend_so")}, "Halcyra_Nna_backend_so", {}},
    {"LettersAfterVersionDot",
     {File(kBase + ".1a"), File(kBase + ".abc"), File(kBase + ".1.txt")},
     "",
     {}},
    {"OtherLetterCase",
     {File("halcyra_Nna_backend.so"), File("Halcyra_NNA_backend.so"),
      File("Halcyra_Nna_backend.SO")},
     "",
     {}},
    {"WholeNameOnly", {File("lib" + kBase), File(kBase + "."), File(kBase + "x")}, "", {}},
    {"LinkResolvesToTarget",
     {File("impl.bin"), Link(kBase + ".3", "impl.bin"), File(kBase)},
     "impl.bin",
     {}},
    {"DanglingLinkAheadIsReported",
     {Link(kBase + ".9", "missing"), File(kBase)},
     kBase,
     {kBase + ".9"}},
    {"DanglingLinkOfAnyNameIsResolvedFirst",
     {Link("zz-dangling", "missing"), File(kBase)},
     kBase,
     {"zz-dangling"}},
    {"LinkLoopAheadIsReported",
     {Link("zz-loop", "zz-loop"), Link("zz-link", "zz-other"), File("zz-other"), File(kBase)},
     kBase,
     {"zz-loop"}},
    {"DanglingLinkAfterTheChoiceIsNotReached",
     {Link(kBase + ".1", "missing"), File(kBase + ".2")},
     kBase + ".2",
     {}},
    {"BytesCompareUnsigned",
     {Link("\xc3\xa9-dangling", "missing"), File(kBase)},
     kBase,
     {"\xc3\xa9-dangling"}},
    {"DirectoryIsChosenLikeAFile", {Dir(kBase + ".5"), File(kBase)}, kBase + ".5", {}},
};

INSTANTIATE_TEST_SUITE_P(Entries, DiscoveryTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DiscoveryCase>& info) {
                           return std::string(info.param.label);
                         });

// A relative directory, with or without its trailing slash, must still yield an absolute canonical
// path.
TEST(DiscoveryPathTest, RelativeDirectoryGivesAnAbsolutePath) {
  testsupport::TempDir work;
  testsupport::WriteFile(work / kBase, "x");
  DiscoveryProbe probe;
  const std::string relative = fs::relative(work.path(), fs::current_path()).string();
  for (const std::string& dir : {relative, relative + "/"}) {
    SCOPED_TRACE(dir);
    const std::string result = probe.GetSharedObject(dir);
    EXPECT_EQ(result, fs::canonical(work / kBase).string());
    EXPECT_TRUE(fs::path(result).is_absolute());
  }
}

// A missing directory and a plain file both throw when listed, and print nothing. Entries that
// fail to resolve are instead reported and skipped.
TEST(DiscoveryPathTest, UnlistableDirectoryThrows) {
  testsupport::TempDir work;
  testsupport::WriteFile(work / "plain", "x");
  DiscoveryProbe probe;
  CaptureStdout();
  EXPECT_THROW(probe.GetSharedObject((work / "absent").string()),
               ghc::filesystem::filesystem_error);
  EXPECT_THROW(probe.GetSharedObject((work / "plain").string()), ghc::filesystem::filesystem_error);
  EXPECT_EQ(GetCapturedStdout(), "");
}

// Seconds of the fastest of a few searches of `dir`.
double FastestSearch(const std::string& dir) {
  // Taking the minimum of five runs damps scheduling noise and cold caches. Each run must still
  // find the backend.
  DiscoveryProbe probe;
  double fastest = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::string result = probe.GetSharedObject(dir);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(result.empty());
    fastest = std::min(fastest, took.count());
  }
  return fastest;
}

// The same number of other entries sorted after the backend, where the search
// never reaches them, and ahead of it, where it takes each in turn: the names
// ahead cost little more than their listing.
TEST(DiscoveryCostTest, EntriesAheadCostLittleMoreThanTheirListing) {
  // "A-other-" names sort below 'H', so the search stops before them. "z-other-" names sort above
  // it, so all 2000 are resolved first. Adding 100000 keeps every number six digits long, so the
  // two sets differ only in their prefix.
  constexpr int kEntries = 2000;
  testsupport::TempDir behind;
  testsupport::TempDir ahead;
  for (const testsupport::TempDir* dir : {&behind, &ahead}) {
    testsupport::WriteFile(*dir / kBase, "x");
  }
  for (int i = 0; i < kEntries; ++i) {
    const std::string number = std::to_string(100000 + i);
    testsupport::WriteFile(behind / ("A-other-" + number), "");
    testsupport::WriteFile(ahead / ("z-other-" + number), "");
  }
  const double behindSeconds = FastestSearch(behind.str() + "/");
  const double aheadSeconds = FastestSearch(ahead.str() + "/");
  // About 1.3 here (2 under AddressSanitizer); 30 when each name ahead builds
  // its own pattern.
  EXPECT_LT(aheadSeconds, 8 * behindSeconds)
      << "ahead " << aheadSeconds << " s, behind " << behindSeconds << " s";
}

}  // namespace

// Every "[function:line] " prefix vexcli prints names one printing statement of that function.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "case_common.h"
#include "case_mem.h"
#include "case_output.h"
#include "demo_golden.h"
#include "vexcli_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace vexcli_test;

// An inclusive span of source lines.
struct Span {
  int first, last;  // 1-based lines
};

// Where each function of vexcli's sources is defined, and the statements that print.
class Sources {
 public:
  // Reads every .cpp and .h file directly in VEXCLI_SOURCES, not in subdirectories, line by line
  // and keyed by file name. The directory order does not matter, because Check accepts a match in
  // any file.
  Sources() {
    for (const auto& entry : fs::directory_iterator(VEXCLI_SOURCES)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path());
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      files_.emplace_back(entry.path().filename().string(), std::move(lines));
    }
  }

  // Empty when `line` lies in a printing statement inside a definition of `func`, else what is wrong.
  std::string Check(const std::string& func, int line) const {
    // A definition line starts with a letter, has `func` right after a space, colon, star or
    // ampersand, then "(", and does not end in ";". So "int foo(int a) {" matches foo, while a
    // prototype ending in ";" or an indented call does not. `func` comes from the prefix pattern,
    // so it holds no regex metacharacters.
    const std::regex definition("^[A-Za-z].*[ :*&]" + func + R"(\(.*[^;]\s*$)");
    bool defined = false;
    for (const auto& file : files_) {
      const auto& lines = file.second;
      for (size_t i = 0; i < lines.size(); ++i) {
        if (!std::regex_search(lines[i], definition)) continue;
        defined = true;
        // The body is taken to end at the first line that is exactly "}", a brace in column 0;
        // when no such line follows, it runs to the end of the file.
        size_t end = i + 1;
        while (end < lines.size() && lines[end] != "}") ++end;
        // Every definition of the name in every file is tried, so same-named functions in several
        // files all count.
        for (const Span& s : Prints(lines, i, end))
          if (line >= s.first && line <= s.last) return "";
      }
    }
    return defined ? "line " + std::to_string(line) + " is no printing statement of " + func
                   : "no definition of " + func;
  }

 private:
  // The printing statements between the lines `from` and `to` (0-based), as 1-based line spans.
  static std::vector<Span> Prints(const std::vector<std::string>& lines, size_t from, size_t to) {
    // A printing statement is one of these names, matched as a whole word and followed by "(".
    static const std::regex print(R"(\b(VDSP_PRINT|VDSP_STEP|printf|VEXCLI_SYSLOG)\()");
    std::vector<Span> spans;
    // `to` is included, so the closing-brace line is scanned too.
    for (size_t i = from; i <= to && i < lines.size(); ++i) {
      if (!std::regex_search(lines[i], print)) continue;
      // The span runs from the print line to the first line whose last non-blank character is ';'.
      // A blank line or reaching `to` also ends it.
      size_t end = i;
      while (end < to && lines[end].find_last_not_of(" \t") != std::string::npos &&
             lines[end][lines[end].find_last_not_of(" \t")] != ';')
        ++end;
      spans.push_back({static_cast<int>(i) + 1, static_cast<int>(end) + 1});
    }
    return spans;
  }

  std::vector<std::pair<std::string, std::vector<std::string>>> files_;
};

// Built on first use and then shared by every test.
const Sources& VexcliSources() {
  static const Sources sources;
  return sources;
}

// Every prefix of the output that does not name a printing statement of its function.
std::set<std::string> WrongPrefixes(const std::string& output) {
  // Matches "[name:number] " including the trailing space. The set means each distinct pair is
  // checked only once, however often it is printed.
  static const std::regex prefix(R"(\[([A-Za-z_][A-Za-z_0-9]*):([0-9]+)\] )");
  std::set<std::pair<std::string, int>> seen;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), prefix); it != std::sregex_iterator(); ++it)
    seen.emplace((*it)[1].str(), std::stoi((*it)[2].str()));
  std::set<std::string> wrong;
  for (const auto& p : seen) {
    const std::string problem = VexcliSources().Check(p.first, p.second);
    if (!problem.empty()) wrong.insert("[" + p.first + ":" + std::to_string(p.second) + "] " + problem);
  }
  return wrong;
}

// Rebuilds the command line for failure messages.
std::string Joined(const std::vector<std::string>& args) {
  std::string text = "vexcli";
  for (const auto& a : args) text += " " + a;
  return text;
}

class ReportLines : public testing::Test {
 protected:
  // Each test starts from a fresh root with the standard libraries, every demo case, a remap
  // library with key 0xE00, and vendor files: demo_lib holds an add image, and demo_data0 to
  // demo_data2 hold 16 bytes of 'a', 'b' and 'c'.
  void SetUp() override {
    ResetRoot();
    WriteStandardLibraries();
    for (const DemoCase& c : DemoCases()) WriteDemo(c);
    WriteLibrary("rgb_remap_demo_bin", "remap", 0x00000E00u);
    WriteVendorFile("demo_lib", LibraryImage("add"));
    for (int i = 0; i < 3; ++i) WriteVendorFile("demo_data" + std::to_string(i), std::string(16, 'a' + i));
  }
  // Runs each command line (with the stand-in's failure rules) and checks every prefix it prints.
  static void ExpectRightPrefixes(const std::vector<std::vector<std::string>>& runs, const std::string& failures = "",
                                  const std::string& exe = FixtureExe()) {
    // Only the fixture executable goes through RunRecorded with the failure rules; any other
    // executable runs through RunBuild without them. Each run's exit code must match the verdict
    // it prints, and neither stdout nor stderr may hold a wrong prefix.
    for (const auto& args : runs) {
      testsupport::ProcessResult r;
      if (exe == FixtureExe()) {
        r = RunRecorded(args, failures).result;
      } else {
        r = RunBuild(exe, args);
      }
      EXPECT_EQ(r.exit_code, StatusOfVerdict(r.out)) << Joined(args) << "\n" << r.err;
      const std::set<std::string> none;
      EXPECT_EQ(WrongPrefixes(r.out), none) << Joined(args);
      EXPECT_EQ(WrongPrefixes(r.err), none) << Joined(args);
    }
  }
};

TEST_F(ReportLines, CasesThatSucceed) {
  ExpectRightPrefixes({{"abc"}, {"2", "3"}, {"3"}, {"3", "1"}, {"3", "2"}, {"3", "9"}, {"4"}, {"4", "5"}, {"5"},
                       {"5", "5"}, {"30"}, {"30", "2", "1", "1", "1", "1", "1", "1", "1"},
                       {"30", "1", "-1", "0", "0", "0", "0", "0", "0"}, {"31"}, {"31", "1"}, {"32"},
                       {"33"}, {"33", "1", "1", "-1"}, {"35"}, {"36"}, {"36", "0"}, {"37"}, {"37", "demo", "3"}});
}

// Each call sets its own failure list for its runs, so the service fails at different points on
// the way through each case.
TEST_F(ReportLines, FailuresOfTheServiceAndTheLoops) {
  ExpectRightPrefixes({{"35", "1"}, {"32", "-1", "5", "0", "0"}, {"abc"}},
                      "send:libmul:3,send:fa_demo:3,load:fss_demo:2,send:libadd_unified:1,send:hp_demo:1");
  ExpectRightPrefixes({{"34"}}, "send:fa_demo:3,load:fss_demo:1");
  ExpectRightPrefixes({{"35", "0"}}, "open:*:7");
  ExpectRightPrefixes({{"35", "2"}}, "unload:libsub:2");
  ExpectRightPrefixes({{"35", "0"}}, "load:*:4");
  ExpectRightPrefixes({{"35", "0"}}, "close:*:4");
  ExpectRightPrefixes({{"30", "1", "1", "1", "1", "1", "1", "1", "1"}, {"19"}, {"23"}, {"37", "demo", "2"},
                       {"32", "1", "5", "0", "0"}},
                      "power:*:1");
}

TEST_F(ReportLines, MismatchesAndMissingFiles) {
  // Every demo case is rewritten spoiled, so golden files no longer match the outputs. libmul with
  // param 1 and remap with key 0 change their results as well. The second batch runs after
  // ResetRoot with nothing rewritten.
  for (const DemoCase& c : DemoCases()) WriteDemo(c, true);
  WriteLibrary("libmul", "mul", 1);
  WriteLibrary("rgb_remap_demo_bin", "remap", 0);
  ExpectRightPrefixes({{"abc"}, {"35", "2"}});
  ResetRoot();
  ExpectRightPrefixes({{"abc"}, {"2", "3"}, {"31", "1"}, {"32", "1", "5", "0", "0"}, {"35", "0"}, {"37", "demo", "2"}});
}

// Runs the same checks against the build without dmabuf buffers; the empty failure list is not
// used on this path.
TEST_F(ReportLines, WithoutDmabufBuffers) {
  ExpectRightPrefixes({{"abc"}, {"4", "1"}, {"35", "0"}, {"32", "1", "5", "0", "0"}, {"37", "demo", "3"}}, "",
                      NoDmabufExe());
}

// Calls the reader and print helpers in-process and captures stdout. The calls cover a 4-byte
// buffer read from a 10-byte file, a missing file, and a null address with size 10.
TEST_F(ReportLines, ReadersAndPrintsNoCaseCalls) {
  WriteVendorFile("vendor", "0123456789");
  testing::internal::CaptureStdout();
  char mem[4] = {};
  zevo_vdsp_client_inout d{};
  d.viraddr = mem;
  d.size = sizeof mem;
  read_buf_data_path_bin(&d, "vendor");
  read_buf_data_path_bin(&d, "missing");
  d.size = 10;
  d.viraddr = nullptr;
  read_buf_data_path_bin(&d, "vendor");
  zevo_vdsp_client_inout a{};
  zevo_free_ext_mem(alloc_read_buf_data_path_bin(&a, "vendor"));
  alloc_read_buf_data_path_bin(&a, "missing");
  printf_vdsp_buf(&d, 1);
  // A file past what a signed 32-bit size holds; sparse, so it takes no room.
  const fs::path big = FirmwareDir() / "big.bin";
  { std::ofstream(big.string()).put('x'); }
  // The file is 2^32 + 7 bytes long.
  ASSERT_EQ(truncate(big.c_str(), (off_t{1} << 32) + 7), 0);
  get_file_size("big");
  uint8_t byte = 0;
  read_file_data(&byte, 7, "big");
  read_buf_data(&d, "big");
  alloc_read_buf_data(&a, "big");
  alloc_read_buf_data_unified(&a, "big", -1);
  // Only stdout is captured here, so prefixes these helpers print to stderr are not checked.
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(WrongPrefixes(out), std::set<std::string>()) << out;
}

}  // namespace

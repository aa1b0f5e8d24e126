// vexcli end to end on the fixture root: counted-step process cases and library golden-value cases.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "case_output.h"
#include "vexcli_fixture.h"

namespace {

using namespace vexcli_test;

// Counts every match of `what`, overlaps included, because each search restarts one character
// after the last hit rather than after its end. For example, Count("aaa", "aa") finds positions 0
// and 1 and gives 2. The checks below only pass whole log phrases, so overlaps do not arise there.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// Builds the parameter block the program prints before a process case. `c` must hold at least
// seven counts, in the order open, load, send, unload, close, ph_set and ph_release. For example,
// case 6 passes {1, 0, 0, 0, 1, 0, 0}, which is one open and one close. The 512-byte buffer holds
// the whole text; a longer library name would be cut off by snprintf.
std::string Para(const char* lib, const char* nsid, int power, int cycle, const std::vector<int>& c) {
  char text[512];
  snprintf(text, sizeof text,
           "[printf_test_para:L]  test para:\n run cycle:%d, libname:%s,\n nsid:%s, power:%d,\n"
           " priority:1, open_cnt:%d,\n load_cnt:%d, send_cnt:%d,\n unload_cnt:%d, close_cnt:%d,\n"
           " ph_set_cnt:%d, ph_release_cnt:%d,\n",
           cycle, lib, nsid, power, c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
  return text;
}

// Allocation lines that process cases print before opening the device: two 81920-byte buffers,
// then a 64-byte buffer read from test_lib.bin. Case 10 has no library, so it shows only the first
// two lines.
const char kProcessBuffers[] =
    "alloc mem[DMABUF] size[81920]\n"
    "alloc mem[DMABUF] size[81920]\n"
    "alloc mem[DMABUF] size[64]\n"
    "[alloc_read_buf_data:L] read test_lib.bin succeeded, size:64\n"
    "[vdsp_process:L] read lib succeed\n";
// One free for each of the three allocations in kProcessBuffers; runs without the image buffer
// free only two.
const char kProcessFrees[] = "free mem[DMABUF]\nfree mem[DMABUF]\nfree mem[DMABUF]\n";

class VexcliCases : public ::testing::Test {
 protected:
  // Each test starts from a fresh root with the standard libraries. A test may remove or overwrite
  // one of them without touching the other tests.
  void SetUp() override {
    ResetRoot();
    WriteStandardLibraries();
  }
  // The output of a run, whose exit status follows its verdict.
  std::string Run(const std::vector<std::string>& args) {
    // The exit status must follow the verdict printed in the output. This is an EXPECT rather than
    // an ASSERT, so the normalised text is still returned and the caller's own checks still run.
    const auto r = RunVexcli(args);
    EXPECT_EQ(r.exit_code, StatusOfVerdict(r.out)) << r.out;
    return NormaliseLines(r.out);
  }
};

// Case 6 is compared whole: only open and close run, between the three allocations and their three
// frees, and "run end(0)" comes before the verdict.
TEST_F(VexcliCases, OnlyOpenClose) {
  EXPECT_EQ(Run({"6"}), std::string("test caseid :6\n[reset_test_para:L] reset test para\n") +
                            Para("test_lib", "test_lib", 5, 1, {1, 0, 0, 0, 1, 0, 0}) +
                            kProcessBuffers +
                            "[vdsp_process:L] open device, ret:succeeded\n"
                            "[vdsp_process:L] close device, ret:succeeded\n" +
                            kProcessFrees +
                            "[vdsp_process:L] run end(0)\n"
                            "\n case id: 6 (test vdsp only open close) :succeeded\n");
}

TEST_F(VexcliCases, PowerHintRunsTheSevenStepsInOrder) {
  // The seven calls a full cycle makes, in this order: open, power acquire, load, send, unload,
  // power release, close. Cases 8 and 9 differ only in the power level shown in Para (5 against
  // 6).
  const char kSteps[] =
      "[vdsp_process:L] open device, ret:succeeded\n"
      "[vdsp_process:L] power hint acquire, ret:succeeded\n"
      "[vdsp_process:L] load library[test_lib], ret:succeeded\n"
      "[vdsp_process:L] send cmd nsid:test_lib ret:succeeded\n"
      "[vdsp_process:L] unload library[test_lib], ret:succeeded\n"
      "[vdsp_process:L] power hint release, ret:succeeded\n"
      "[vdsp_process:L] close device, ret:succeeded\n";
  const std::string eight = Run({"8"});
  // Looks for the whole run of case 8, from the parameter block to "run end(0)", as one piece.
  // This proves that the buffers come before the steps and the frees after them.
  EXPECT_NE(eight.find(Para("test_lib", "test_lib", 5, 1, {1, 1, 1, 1, 1, 1, 1}) + kProcessBuffers +
                       kSteps + kProcessFrees + "[vdsp_process:L] run end(0)\n"),
            std::string::npos)
      << eight;
  EXPECT_NE(eight.find(":succeeded\n"), std::string::npos);
  const std::string nine = Run({"9"});
  EXPECT_NE(nine.find(Para("test_lib", "test_lib", 6, 1, {1, 1, 1, 1, 1, 1, 1})), std::string::npos);
  EXPECT_NE(nine.find(kSteps), std::string::npos) << nine;
  EXPECT_NE(nine.find("(test vdsp standard process + power hint max) :succeeded\n"), std::string::npos);
}

TEST_F(VexcliCases, UnsupportedNsidSucceedsWhenTheSendFails) {
  // The send fails and the run ends with code 1, yet the case's verdict is "succeeded", since case
  // 10 expects that failure. The library name prints as "(null)", and the counts mark open, send
  // and close.
  EXPECT_EQ(Run({"10"}), std::string("test caseid :10\n[reset_test_para:L] reset test para\n") +
                             Para("(null)", "testunsupportlib", 5, 1, {1, 0, 1, 0, 1, 0, 0}) +
                             "alloc mem[DMABUF] size[81920]\n"
                             "alloc mem[DMABUF] size[81920]\n"
                             "[vdsp_process:L] open device, ret:succeeded\n"
                             "[vdsp_process:L] send cmd nsid:testunsupportlib ret:failed\n"
                             "free mem[DMABUF]\nfree mem[DMABUF]\n"
                             "[vdsp_process:L] run end(1)\n"
                             "\n case id: 10 (test vdsp unsupport nsid, fail) :succeeded\n");
}

TEST_F(VexcliCases, FailingStepEndsTheRunWithoutCleanup) {
  // The library written with "fail" makes the send fail. The run then frees the three buffers and
  // ends at once, so neither unload nor close is logged.
  WriteLibrary("test_lib", "fail");
  const std::string out = Run({"7"});
  EXPECT_NE(out.find("[vdsp_process:L] load library[test_lib], ret:succeeded\n"
                     "[vdsp_process:L] send cmd nsid:test_lib ret:failed\n"
                     "free mem[DMABUF]\nfree mem[DMABUF]\nfree mem[DMABUF]\n"
                     "[vdsp_process:L] run end(1)\n"
                     "\n case id: 7 (test vdsp open load send unload close) :failed\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(Count(out, "unload library"), 0u);
  EXPECT_EQ(Count(out, "close device"), 0u);
}

TEST_F(VexcliCases, MissingLibraryImageStopsBeforeAnyServiceCall) {
  // Without test_lib.bin the image read fails after the two large buffers are allocated. Those two
  // are freed and the case fails before the device is ever opened.
  std::filesystem::remove(FirmwareDir() / "test_lib.bin");
  const std::string out = Run({"6"});
  EXPECT_NE(out.find("alloc mem[DMABUF] size[81920]\nalloc mem[DMABUF] size[81920]\n"
                     "[alloc_read_buf_data:L] fopen test_lib.bin failed\n"
                     "[vdsp_process:L] alloc lib buf fail\n"
                     "free mem[DMABUF]\nfree mem[DMABUF]\n"
                     "\n case id: 6 (test vdsp only open close) :failed\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(Count(out, "open device"), 0u);
}

TEST_F(VexcliCases, TwoThreads) {
  // Each of the two threads ends with its own "run end(0)". Case 11 loads test_lib and test_lib1
  // once each, while case 12 sends to test_lib twice.
  std::string out = Run({"11"});
  EXPECT_EQ(Count(out, "run end(0)"), 2u) << out;
  EXPECT_EQ(Count(out, "] load library[test_lib1], ret:succeeded"), 1u);
  EXPECT_EQ(Count(out, "] load library[test_lib], ret:succeeded"), 1u);
  EXPECT_NE(out.find("(test 2 thread load different lib) :succeeded\n"), std::string::npos);

  out = Run({"12"});
  EXPECT_EQ(Count(out, "run end(0)"), 2u) << out;
  EXPECT_EQ(Count(out, "send cmd nsid:test_lib ret:succeeded"), 2u);
  EXPECT_NE(out.find("(test 2 thread load same lib) :succeeded\n"), std::string::npos);

  // One thread without its image fails the case.
  std::filesystem::remove(FirmwareDir() / "test_lib1.bin");
  out = Run({"11"});
  EXPECT_EQ(Count(out, "run end(0)"), 1u) << out;
  EXPECT_EQ(Count(out, "alloc lib buf fail"), 1u);
  EXPECT_NE(out.find("(test 2 thread load different lib) :failed\n"), std::string::npos);
  out = Run({"12"});
  EXPECT_NE(out.find("(test 2 thread load same lib) :succeeded\n"), std::string::npos);
}

// A user limited to one thread (as in the runner's and the image test's tests, under an id of its own)
// cannot start a case's threads: each start that fails is named, and the case fails.
TEST(VexcliThreads, ACaseWhoseThreadsCannotStartFails) {
  // Switching to another user needs root. `starts` is the number of thread starts expected to
  // fail: two for most rows and three for case 35.
  if (geteuid() != 0) GTEST_SKIP() << "switching to another user takes root";
  struct Row {
    std::vector<std::string> args;
    size_t starts;
  };
  for (const Row& row : {Row{{"11"}, 2}, Row{{"12"}, 2}, Row{{"32", "1", "0", "0", "0"}, 2},
                         Row{{"34"}, 2}, Row{{"35", "0"}, 3}}) {
    std::vector<std::string> argv{FixtureExe()};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    // Runs the fixture executable under user id 54323 with its thread limit, as the comment above
    // the test describes; the run must exit normally, not by a signal.
    const auto r = testsupport::RunWithoutThreads(54323, argv);
    const std::string out = NormaliseLines(r.out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(Count(out, "[start_case_thread:L] [Error]create thread fail: "
                         "Resource temporarily unavailable\n"),
              row.starts)
        << out;
    // Checks that the output ends in ") :failed\n". The size of the literal minus its terminating
    // NUL is 10. std::min keeps substr in range when the output is shorter than that.
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), sizeof ") :failed\n" - 1)), ") :failed\n") << out;
    EXPECT_EQ(r.exit_code, 1);
  }
}

// One row: the arguments that follow case id 30, the expected count of each successful step line,
// and the verdict.
struct Customize {
  std::vector<std::string> args;
  size_t open, power, load, send, unload, close;
  const char* verdict;
};

// Reuses VexcliCases's SetUp and Run for every parameter row.
class VexcliCustomize : public VexcliCases, public ::testing::WithParamInterface<Customize> {};

TEST_P(VexcliCustomize, CountsFromTheCommandLine) {
  const Customize& c = GetParam();
  // Case id 30 comes first; the row's eight fields follow in the order the usage text at the
  // short-command-line test lists: cycle, open, load, send, unload, close, ph_set, ph_release.
  std::vector<std::string> args{"30"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const std::string out = Run(args);
  EXPECT_EQ(Count(out, "open device, ret:succeeded"), c.open) << out;
  EXPECT_EQ(Count(out, "power hint acquire, ret:succeeded"), c.power);
  EXPECT_EQ(Count(out, "] load library[test_lib], ret:succeeded"), c.load);
  EXPECT_EQ(Count(out, "send cmd nsid:test_lib ret:succeeded"), c.send);
  EXPECT_EQ(Count(out, "unload library[test_lib], ret:succeeded"), c.unload);
  EXPECT_EQ(Count(out, "close device, ret:succeeded"), c.close);
  EXPECT_NE(out.find(std::string("(test process Customize Cmd) :") + c.verdict + "\n"),
            std::string::npos);
}

// First row, traced: cycle 2 with open 1, load 1, send 3, unload 1 and close 1 gives 2 opens, 2
// loads, 2 × 3 = 6 sends, 2 unloads and 2 closes. A ninth argument ("extra") changes nothing. With
// unload 2, the second unload fails and no close follows.
INSTANTIATE_TEST_SUITE_P(
    Counts, VexcliCustomize,
    ::testing::Values(Customize{{"2", "1", "1", "3", "1", "1", "0", "0"}, 2, 0, 2, 6, 2, 2, "succeeded"},
                      Customize{{"1", "2", "0", "0", "0", "1", "0", "0"}, 2, 0, 0, 0, 0, 1, "succeeded"},
                      // No cycle, or no step in a cycle: no call is made, and the case fails.
                      Customize{{"0", "1", "1", "1", "1", "1", "1", "1"}, 0, 0, 0, 0, 0, 0, "failed"},
                      Customize{{"2", "0", "0", "0", "0", "0", "0", "0"}, 0, 0, 0, 0, 0, 0, "failed"},
                      Customize{{"1", "1", "1", "1", "1", "1", "1", "1", "extra"}, 1, 1, 1, 1, 1, 1, "succeeded"},
                      // A second unload of the same nsid fails and ends the run.
                      Customize{{"1", "1", "1", "1", "2", "1", "0", "0"}, 1, 0, 1, 1, 1, 0, "failed"}));

TEST_F(VexcliCases, CustomizeWithNegativeCountIsAParameterError) {
  // An open count of -1 is printed in the parameter block, then refused by check_test_para. The
  // check runs before any buffer is allocated, so no "alloc mem" line appears.
  const std::string out = Run({"30", "1", "-1", "0", "0", "0", "0", "0", "0"});
  EXPECT_NE(out.find(Para("test_lib", "test_lib", 5, 1, {-1, 0, 0, 0, 0, 0, 0}) +
                     "[check_test_para:L] para error, please check!\n"
                     "[vdsp_process:L] test para error!\n"
                     "\n case id: 30 (test process Customize Cmd) :failed\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(Count(out, "alloc mem"), 0u);
}

TEST_F(VexcliCases, CustomizeWithANegativeCycleRunsUntilACallFails) {
  // The fourth open fails: three whole cycles, then the failed open ends the run.
  const RecordedRun run = RunRecorded({"30", "-2147483648", "1", "1", "1", "1", "1", "0", "0"}, "open:*:4");
  EXPECT_EQ(run.result.exit_code, 1) << run.result.err;
  const std::string out = NormaliseLines(run.result.out);
  EXPECT_NE(out.find(Para("test_lib", "test_lib", 5, INT32_MIN, {1, 1, 1, 1, 1, 0, 0})), std::string::npos) << out;
  EXPECT_EQ(Count(out, "open device, ret:succeeded"), 3u);
  EXPECT_EQ(Count(out, "send cmd nsid:test_lib ret:succeeded"), 3u);
  EXPECT_EQ(Count(out, "close device, ret:succeeded"), 3u);
  EXPECT_NE(out.find(std::string("[vdsp_process:L] close device, ret:succeeded\n"
                                 "[vdsp_process:L] open device, ret:failed\n") +
                     kProcessFrees + "[vdsp_process:L] run end(1)\n"
                     "\n case id: 30 (test process Customize Cmd) :failed\n"),
            std::string::npos)
      << out;
  // Each cycle records five calls (open, load, send, unload, close), and the failed open adds one:
  // 3 × 5 + 1 = 16.
  ASSERT_EQ(run.calls.size(), 3u * 5u + 1u);
  // The failed open has no device number ("dev=-") and records return code 8.
  EXPECT_EQ(run.calls.back(), "open type=0 dev=- ret=8");
}

TEST_F(VexcliCases, CustomizeWithShortCommandLine) {
  // Runs without Run, so the exit status is not checked. With only two arguments after the
  // executable, argc is 4, and the case prints its arguments and the usage text instead of a
  // parameter block.
  const auto r = RunVexcli({"30", "1", "1"});
  EXPECT_EQ(NormaliseLines(r.out),
            "test caseid :30\n[reset_test_para:L] reset test para\n"
            "[parse_customize_settings:L] argc: 4\n"
            "[parse_customize_settings:L] 0:" + FixtureExe() + "\n"
            "[parse_customize_settings:L] 1:30\n"
            "[parse_customize_settings:L] 2:1\n"
            "[parse_customize_settings:L] 3:1\n"
            "[parse_customize_settings:L] \nCustomize Cmd:vexcli case_id(1)  cycle(2) open_cnt(3)\n"
            "load_cnt(4)  send_cnt(5) unload_cnt(6)  close_cnt(7)\nph_set_cnt(8) ph_release_cnt(9) \n"
            "[test_process_customize:L] please check input\n"
            "\n case id: 30 (test process Customize Cmd) :failed\n");
}

// Expected body of one golden case: three buffers of `size`, the 64-byte image, flush lines only
// for cached buffers, the five steps, an "invalid" line only for cached buffers, the result line,
// then four frees. For example, case 16 gives three "size[10]" allocations.
std::string LibRun(const char* nsid, int size, bool cached, const char* result) {
  std::string s;
  const std::string sz = std::to_string(size);
  for (int i = 0; i < 3; ++i) s += "alloc mem[DMABUF] size[" + sz + "]\n";
  s += "alloc mem[DMABUF] size[64]\n";
  s += std::string("[alloc_read_buf_data:L] read ") + nsid + ".bin succeeded, size:64\n";
  if (cached) {
    for (int i = 0; i < 3; ++i) s += "flush mem[DMABUF], size[" + sz + "]\n";
    s += "flush mem[DMABUF], size[64]\n";
  }
  for (const char* step : {"open device", "load library", "send cmd", "unload library", "close device"})
    s += std::string("[test_lib_process:L] ") + nsid + " " + step + ", ret:succeeded\n";
  if (cached) s += "invalid mem[DMABUF]\n";
  s += std::string("[test_lib_process:L] ") + nsid + " " + result + "\n";
  s += "free mem[DMABUF]\nfree mem[DMABUF]\nfree mem[DMABUF]\nfree mem[DMABUF]\n";
  return s;
}

// One golden case: id, nsid, buffer size, whether buffers are cached, the result line and the case
// name.
struct Golden {
  const char* id;
  const char* nsid;
  int size;
  bool cached;
  const char* line;
  const char* name;
};

class VexcliGolden : public VexcliCases, public ::testing::WithParamInterface<Golden> {};

TEST_P(VexcliGolden, Passes) {
  const Golden& g = GetParam();
  // The whole output is compared exactly, so any extra or missing log line fails the row.
  EXPECT_EQ(Run({g.id}), std::string("test caseid :") + g.id + "\n" +
                             LibRun(g.nsid, g.size, g.cached, g.line) + "\n case id: " + g.id +
                             " (" + g.name + ") :succeeded\n");
}

// Case 16 runs the add library on a 10-byte buffer. Case 17 runs it on uncached buffers, which
// drops the flush and invalid lines from LibRun.
INSTANTIATE_TEST_SUITE_P(
    Cases, VexcliGolden,
    ::testing::Values(
        Golden{"13", "libadd", 1048576, true, "test succeeded, Golden:0x35, start:0x35, end:0x35",
               "test lib add(+) function"},
        Golden{"14", "libsub", 1048576, true, "test succeeded, Golden:0x34, start:0x34, end:0x34",
               "test lib sub(-) function"},
        Golden{"15", "libmul", 1048576, true, "test succeeded, Golden:0xaf, start:0xaf, end:0xaf",
               "test lib mul(*) function"},
        Golden{"16", "libadd", 10, true, "test succeeded, Golden:0x35, start:0x35, end:0x35",
               "test lib small buffer(less than 16bytes)"},
        Golden{"17", "libadd", 1048576, false, "test succeeded, Golden:0x35, start:0x35, end:0x35",
               "test lib noncache buffer"}));

TEST_F(VexcliCases, GoldenMismatchInTheLastByte) {
  // With the extra argument 1, the last byte comes out 0x36 against the golden 0x35, while the
  // first byte still matches. This holds for both the 1 MiB and the 10-byte buffer.
  WriteLibrary("libadd", "add", 1);
  for (const auto& c : {std::pair<const char*, int>{"13", 1048576}, {"16", 10}}) {
    const std::string out = Run({c.first});
    EXPECT_NE(out.find("[test_lib_process:L] libadd test failed, Golden:0x35, start:0x35, end:0x36\n\n"
                       "[test_lib_process:L] libadd -------F-A-I-L-------\n"
                       "free mem[DMABUF]\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" :failed\n"), std::string::npos);
  }
  // No mismatch dump is written.
  for (const auto& entry : std::filesystem::directory_iterator(FirmwareDir()))
    EXPECT_EQ(entry.path().string().find("_diff"), std::string::npos) << entry.path();
}

TEST_F(VexcliCases, GoldenMismatchInTheFirstByte) {
  WriteLibrary("libsub", "add");  // 87 + 35: every byte wrong
  // Here the first byte is already wrong: start and end both read 0x7a where 0x34 is expected.
  EXPECT_NE(Run({"14"}).find("libsub test failed, Golden:0x34, start:0x7a, end:0x7a\n\n"), std::string::npos);
}

TEST_F(VexcliCases, GoldenCaseWithoutImage) {
  std::filesystem::remove(FirmwareDir() / "libadd.bin");
  // Without the image, the three 1 MiB buffers are allocated, the read fails, they are freed, and
  // no step runs. Golden cases print no parameter reset line.
  const std::string missing =
      "test caseid :13\n"
      "alloc mem[DMABUF] size[1048576]\nalloc mem[DMABUF] size[1048576]\n"
      "alloc mem[DMABUF] size[1048576]\n"
      "[alloc_read_buf_data:L] fopen libadd.bin failed\n"
      "free mem[DMABUF]\nfree mem[DMABUF]\nfree mem[DMABUF]\n"
      "\n case id: 13 (test lib add(+) function) :failed\n";
  EXPECT_EQ(Run({"13"}), missing);
  // A directory in the image's place gets the same line with the reason.
  std::filesystem::create_directory(FirmwareDir() / "libadd.bin");
  std::string directory = missing;
  // 17 is the length of "libadd.bin failed", so the reason is inserted right after that text.
  directory.replace(directory.find("libadd.bin failed") + 17, 0, ": Is a directory");
  EXPECT_EQ(Run({"13"}), directory);
}

TEST_F(VexcliCases, GoldenCaseWithFailingServiceStep) {
  // The failing libmul makes the send fail after the load, so no unload follows. The libsub image
  // of 64 'x' bytes makes the load itself fail, so no send follows.
  WriteLibrary("libmul", "fail");
  WriteFirmwareFile("libsub", std::string(64, 'x'));
  std::string out = Run({"15"});
  EXPECT_NE(out.find("[test_lib_process:L] libmul send cmd, ret:failed\n"
                     "free mem[DMABUF]\nfree mem[DMABUF]\nfree mem[DMABUF]\nfree mem[DMABUF]\n"
                     "\n case id: 15 (test lib mul(*) function) :failed\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(Count(out, "unload library"), 0u);
  out = Run({"14"});
  EXPECT_NE(out.find("[test_lib_process:L] libsub load library, ret:failed\nfree mem"), std::string::npos)
      << out;
  EXPECT_EQ(Count(out, "send cmd"), 0u);
}

TEST_F(VexcliCases, TagRunAddsTheCasesResults) {
  // Three cases on a failing libadd return the send's code 6 each.
  WriteLibrary("libadd", "fail");
  // Tag run "1" prints one line per case. Among cases 6 to 15 only case 13 uses libadd, so it
  // alone fails there, and cases 16 and 17, both libadd, fail as well.
  const std::string out = Run({"1"});
  for (int id = 6; id <= 15; ++id) {
    const char* verdict = id == 13 ? "failed" : "succeeded";
    EXPECT_NE(out.find("case id(" + std::to_string(id) + "):" + verdict + "\n"), std::string::npos) << id;
  }
  EXPECT_NE(out.find("case id(16):failed\n"), std::string::npos);
  EXPECT_NE(out.find("case id(17):failed\n"), std::string::npos);
  EXPECT_NE(out.find("Run case tag(TAG_PROCESS), case pass:"), std::string::npos);
  EXPECT_NE(out.find("\n case id: 1 (run all process test cases) :failed\n"), std::string::npos);

  // An unknown case id ("abc") runs every case; the verdict line names case 0. The process tag's
  // summary comes before case 22 is started, and the algo tag's summary comes after.
  const std::string all = Run({"abc"});
  const size_t process = all.find("Run case tag(TAG_PROCESS)");
  const size_t algo = all.find("Run case tag(TAG_ALGO)");
  ASSERT_NE(process, std::string::npos);
  ASSERT_NE(algo, std::string::npos);
  EXPECT_LT(process, all.find("case id(22:"));
  EXPECT_LT(all.find("case id(22:"), algo);
  EXPECT_NE(all.find("\n case id: 0 (run all (process + algo) test cases) :failed\n"), std::string::npos);
}

TEST(VexcliWeakDefaults, EveryAllocationFailsAndIsLogged) {
  // In this build the allocator cannot be created. The first allocation fails, and the case ends
  // with no image read or free. The reasons go to stderr as two syslog lines.
  const auto r = RunBuild(NoDmabufExe(), {"13"});
  EXPECT_EQ(NormaliseLines(r.out),
            "test caseid :13\nalloc mem[DMABUF] size[1048576]\n"
            "\n case id: 13 (test lib add(+) function) :failed\n");
  EXPECT_EQ(NormaliseLines(r.err),
            "syslog<3>: [vdsp-MemDmaBuf][MemDmaBuf:L] create dmabuf allocator failed!\n\n"
            "syslog<7>: [vdsp-dmabuf-api][zevo_alloc_dmabufmem:L] alloc dmabufmem size:1048576, -> "
            "viraddr:(nil) , fd:-1\n\n");
  EXPECT_EQ(r.exit_code, 1);
}

TEST(VexcliWeakDefaults, ProcessCaseGoesOnWithoutBuffers) {
  // The shipped build: no image is read for case 10, and the unsupported nsid still fails.
  const auto r = RunBuild(ShippedExe(), {"10"});
  const std::string out = NormaliseLines(r.out);
  EXPECT_NE(out.find("alloc mem[DMABUF] size[81920]\nalloc mem[DMABUF] size[81920]\n"
                     "[vdsp_process:L] open device, ret:succeeded\n"
                     "[vdsp_process:L] send cmd nsid:testunsupportlib ret:failed\n"
                     "free mem[DMABUF]\nfree mem[DMABUF]\n[vdsp_process:L] run end(1)\n"
                     "\n case id: 10 (test vdsp unsupport nsid, fail) :succeeded\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
}

}  // namespace

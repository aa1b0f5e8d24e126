// vexcli robustness case 36 and kernel device case 33: nothing crashes, the lines are exact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_output.h"
#include "temp_dir.h"
#include "vexcli_fixture.h"

namespace {

using namespace vexcli_test;

// Index 0 is the selector that runs everything; indices 1 to 9 name the rows in the order vexcli
// numbers them, so kRows[row] is the name printed for selector row.
const char* const kRows[] = {
    "run all hacker test cases",         "vdsp_hacker_case_npe_device_open",
    "vdsp_hacker_case_npe_device_send",  "vdsp_hacker_case_load_long_nsid",
    "vdsp_hacker_case_unload_long_nsid", "vdsp_hacker_case_npe_device_close",
    "vdsp_hacker_case_load_null_nsid",   "vdsp_hacker_case_unload_null_nsid",
    "vdsp_hacker_case_load_null_handle", "vdsp_hacker_case_unload_null_handle",
};

const char kHacker[] = "test hacker case";
const char kKernel[] = "test kernel open close api";

// For example Announce(4) gives "[test_hacker_case:L] \t4 : (vdsp_hacker_case_unload_long_nsid)
// run:\n", the line printed just before row 4 runs.
std::string Announce(int row) {
  return "[test_hacker_case:L] \t" + std::to_string(row) + " : (" + kRows[row] + ") run:\n";
}

TEST(HackerCase, WithoutSelectorListsTheTenRowsAndFails) {
  std::string expected = "test caseid :36\n[test_hacker_case:L] please input the second param:\n";
  // The listing lines end in " \n" where Announce ends in "run:\n", and all ten rows are listed,
  // row 0 included.
  for (int i = 0; i < 10; ++i)
    expected += "[test_hacker_case:L] \t" + std::to_string(i) + " : (" + kRows[i] + ") \n";
  const auto r = RunVexcli({"36"});
  EXPECT_EQ(NormaliseLines(r.out), expected + Verdict("36", kHacker, false));
  EXPECT_EQ(r.exit_code, 1);
}

TEST(HackerCase, SelectorZeroRunsEveryRowInOrderWithoutCrashing) {
  const auto r = RunVexcli({"36", "0"});
  std::string expected = "test caseid :36\n" + Announce(1);
  // Row 1 prints its open line three times. The expected text keeps only "ret:", dropping the code
  // and the newline, so it matches the masked output.
  for (int i = 0; i < 3; ++i) expected += "[vdsp_hacker_case_npe_device_open:L] hacker open device, ret:";
  // After masking, each row 1 line runs straight into the next announcement, as in
  // "...ret:[test_hacker_case:L] \t2 : ...".
  std::string out = NormaliseLines(r.out);
  // The codes are the service's; only their presence is fixed.
  out = std::regex_replace(out, std::regex(R"(ret:-?[0-9]+\n)"), "ret:");
  // Row 0 is never announced, because selector 0 runs only rows 1 to 9.
  for (int row = 2; row <= 9; ++row) expected += Announce(row);
  EXPECT_EQ(out, expected + Verdict("36", kHacker, true));
  // A signal of 0 shows that no row crashed the process.
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 0);
}

TEST(HackerCase, OneSelectorRunsOneRowAndOthersRunNothingAndFail) {
  EXPECT_EQ(NormaliseLines(RunVexcli({"36", "4"}).out),
            "test caseid :36\n" + Announce(4) + Verdict("36", kHacker, true));
  // 10 is one past the last row and -1 is below the first. Both give the "no cases run" line with
  // the selector echoed inside the brackets.
  for (const char* sel : {"10", "-1"}) {
    const auto r = RunVexcli({"36", sel});
    EXPECT_EQ(NormaliseLines(r.out), std::string("test caseid :36\n") + "[test_hacker_case:L] no cases run,input fail[" +
                                         sel + "]\n" + Verdict("36", kHacker, false));
    EXPECT_EQ(r.exit_code, 1);
  }
}

// Rows 2 to 9 make their wrong call on a device of their own: without it they test nothing.
// Row 1's calls with a null handle fail all the same, as they must.
TEST(HackerCase, RowsWhoseDeviceDoesNotOpenFail) {
  // The recorded run makes the device opens fail, and run.calls lists the service calls the
  // process made.
  const RecordedRun run = RunRecorded({"36", "0"}, "open:*:1");
  std::string expected = "test caseid :36\n" + Announce(1);
  // The code is left unmasked here because the failure comes from the rule, so its value is fixed.
  for (int i = 0; i < 3; ++i) expected += "[vdsp_hacker_case_npe_device_open:L] hacker open device, ret:8\n";
  // Each of rows 2 to 9 is announced and then reported failed, with no line in between.
  for (int row = 2; row <= 9; ++row)
    expected += Announce(row) + "[test_hacker_case:L] \t" + std::to_string(row) + " : (" + kRows[row] + ") failed\n";
  EXPECT_EQ(NormaliseLines(run.result.out), expected + Verdict("36", kHacker, false));
  EXPECT_EQ(run.result.exit_code, 1);
  // The wrong calls were never made.
  for (const std::string& call : run.calls) EXPECT_EQ(call.rfind("open ", 0), 0u) << call;
}

// SetUp resets the root before every test. The test that expects every open to give -1 needs the
// node that another test writes under DevDir to be absent.
class KernelCase : public testing::Test {
 protected:
  void SetUp() override { ResetRoot(); }
  // This mirrors vexcli echoing its argv. argc counts the executable too, so Args({"33","1","1"})
  // starts with "argc: 4", then "0:" with the fixture path, then "1:33", "2:1" and "3:1".
  static std::string Args(const std::vector<std::string>& words) {
    std::string text = "[test_kernel_open_close:L] argc: " + std::to_string(words.size() + 1) + "\n";
    text += "[test_kernel_open_close:L] 0:" + FixtureExe() + "\n";
    for (size_t i = 0; i < words.size(); ++i)
      text += "[test_kernel_open_close:L] " + std::to_string(i + 1) + ":" + words[i] + "\n";
    return text;
  }
};

TEST_F(KernelCase, ShortCommandLinePrintsUsageAndFails) {
  // Only the case id, the open count and the close count are given. Without the fourth argument
  // the usage line is printed and the case fails.
  EXPECT_EQ(NormaliseLines(RunVexcli({"33", "1", "1"}).out),
            "test caseid :33\n" + Args({"33", "1", "1"}) +
                "[test_kernel_open_close:L] \n kernel api:vexcli case_id(1)  open_cnt(2) close_cnt(3) close_fd(4)\n" +
                Verdict("33", kKernel, false));
}

TEST_F(KernelCase, OpensTheNodeKeepsTheLastDescriptorAndClosesItAgain) {
  testsupport::WriteFile(DevDir() / "vdsp0", "");
  // The arguments ask for three opens, two closes and close_fd 0.
  const std::string out = NormaliseLines(RunVexcli({"33", "3", "2", "0"}).out);
  std::smatch m;
  // In std::regex a "." does not match a newline, so each ".*" spans only the prefix of the next
  // line and the five lines must be consecutive.
  ASSERT_TRUE(std::regex_search(out, m,
                                std::regex(R"(open device, fd:(\d+)\n.*open device, fd:(\d+)\n.*open device, fd:(\d+)\n)"
                                           R"(.*close device, fd:(\d+)\n.*close device, fd:(\d+)\n)")))
      << out;
  // Adjacent opens must return different descriptors.
  EXPECT_NE(m[1], m[2]);
  EXPECT_NE(m[2], m[3]);
  // Both closes use the last descriptor opened, not the close_fd argument 0.
  EXPECT_EQ(m[4], m[3]);
  EXPECT_EQ(m[5], m[3]);
  EXPECT_TRUE(Contains(out, Verdict("33", kKernel, true))) << out;
}

// The driver is never reached: the case fails, the closes still run.
TEST_F(KernelCase, WithoutTheNodeEveryOpenGivesMinusOneAndFails) {
  // Both opens give -1, and the single close is made on that -1.
  EXPECT_EQ(NormaliseLines(RunVexcli({"33", "2", "1", "0"}).out),
            "test caseid :33\n" + Args({"33", "2", "1", "0"}) +
                "[test_kernel_open_close:L] open device, fd:-1\n"
                "[test_kernel_open_close:L] open device, fd:-1\n"
                "[test_kernel_open_close:L] close device, fd:-1\n" +
                Verdict("33", kKernel, false));
}

TEST_F(KernelCase, OpenCountZeroClosesTheGivenDescriptor) {
  // With no opens, each of the two closes uses the close_fd argument 77, and the case succeeds.
  EXPECT_EQ(NormaliseLines(RunVexcli({"33", "0", "2", "77"}).out),
            "test caseid :33\n" + Args({"33", "0", "2", "77"}) +
                "[test_kernel_open_close:L] close device, fd:77\n"
                "[test_kernel_open_close:L] close device, fd:77\n" +
                Verdict("33", kKernel, true));
}

}  // namespace

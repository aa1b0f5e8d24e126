// vexcli three-library switch case 35: modes, the shared stop on a failure, the mismatch listing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "case_output.h"
#include "vexcli_fixture.h"

namespace {

using namespace vexcli_test;

// This is the case name as the verdict line prints it.
const char kName[] = "test 3lib switch(ca+dma)";

// The lines of the mul thread: its own, and the mismatch listing (only the mul thread fails).
std::string MulLines(const std::string& out) {
  // Empty lines are kept because the failure message ends in a blank line (the "\n\n" at 249).
  // This way the mul thread's listing reads as one block even when the other threads' lines
  // interleave in out.
  std::istringstream in(out);
  std::string line, picked;
  while (std::getline(in, line))
    if (Contains(line, " libmul ") || line.rfind("[printf_fail_case:L]", 0) == 0 || line.empty())
      picked += line + "\n";
  return picked;
}

// Without a failure the loops never end: every test makes one thread fail, and so the case.
class LibSwitchCase : public testing::Test {
 protected:
  void SetUp() override {
    ResetRoot();
    WriteStandardLibraries();
  }
  // The EXPECTs here count against whichever test calls Run, so a run that hangs, crashes or
  // succeeds is flagged before its output is compared.
  static std::string Run(const std::string& mode) {
    const auto r = RunVexcli({"35", mode});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 1) << r.err;  // every run here fails
    return NormaliseLines(r.out);
  }
};

// The help lists modes 0 to 2 only.
TEST_F(LibSwitchCase, WithoutModePrintsHelpAndFails) {
  EXPECT_EQ(NormaliseLines(RunVexcli({"35"}).out),
            std::string("test caseid :35\n"
                        "[test_3lib_switch:L] please input the second param:\n"
                        "[test_3lib_switch:L] 0:while(open-load-run-unload-colse)\n"
                        "[test_3lib_switch:L] 1:while(add-cmd7/sub-load9/mul-cmd8)\n"
                        "[test_3lib_switch:L] 2:open-while(load-run-unload)-colse\n") +
                Verdict("35", kName, false));
}

TEST_F(LibSwitchCase, AFailedSendStopsAllThreeAndFailsTheCase) {
  // The "fail" library makes every libsub send fail.
  WriteLibrary("libsub", "fail");
  // Mode 7 is not in the help, so it prints no case0 banner (checked on the next line), but it
  // still runs the same three threads.
  for (const std::string mode : {"0", "7"}) {
    const std::string out = Run(mode);
    EXPECT_EQ(Contains(out, "[test_3lib_switch:L] case0:while(open-load-run-unload-colse) run\n"), mode == "0") << out;
    EXPECT_TRUE(Contains(out, "[lib_switch_process:L] libsub [in]\n")) << out;
    // There is exactly one failed send, because the failure stops the libsub thread before a
    // second send.
    EXPECT_EQ(CountOf(out, "[lib_switch_process:L] libsub send cmd failed, ret:"), 1u) << out;
    EXPECT_FALSE(Contains(out, "libsub [out]")) << out;
    EXPECT_FALSE(Contains(out, "libsub test")) << out;
    // The add and mul threads still complete their compares before the shared stop.
    EXPECT_TRUE(Contains(out, "[lib_switch_process:L] libadd test succeeded, Golden:0x35, start:0x35, end:0x35\n"))
        << out;
    EXPECT_TRUE(Contains(out, "[lib_switch_process:L] libmul test succeeded, Golden:0xaf, start:0xaf, end:0xaf\n"))
        << out;
    EXPECT_TRUE(Contains(out, Verdict("35", kName, false))) << out;
  }
}

TEST_F(LibSwitchCase, AWrongMulByteIsListedAndStopsEveryThread) {
  // The trailing 1 spoils one byte of the mul result. The listing reports it as Out 0xb0 against
  // Golden 0xaf at index 4095.
  WriteLibrary("libmul", "mul", 1);
  const std::string out = Run("1");
  EXPECT_TRUE(Contains(out, "[test_3lib_switch:L] case1:add-cmd7/sub-load9/mul-cmd8\n")) << out;
  // The check is counted within MulLines so that the listing's lines are contiguous, and the
  // listing must appear exactly once.
  EXPECT_EQ(CountOf(MulLines(out), "[lib_switch_process:L] libmul test failed, Golden:0xaf, start:0xaf, end:0xb0\n\n"
                         "[lib_switch_process:L] libmul -------F-A-I-L-------\n"
                         "[printf_fail_case:L] ************\n"
                         "[printf_fail_case:L] Golden:0xaf, Out:0xb0, index:4095\n"
                         "[printf_fail_case:L] ************\n"),
            1u)
      << out;
  // The sub thread loads and unloads without sending, so it never compares.
  EXPECT_FALSE(Contains(out, "libsub test")) << out;
  EXPECT_TRUE(Contains(out, "libadd test succeeded")) << out;
  // Each thread finishes its iteration with its delay: 0, 100 and 200 rounds squared.
  EXPECT_TRUE(Contains(out, "[delay_cycle:L] delay cycle:10000\n")) << out;
  EXPECT_TRUE(Contains(out, "[delay_cycle:L] delay cycle:40000\n")) << out;
  // The mul thread stops inside its iteration, so it never prints "[out]".
  EXPECT_FALSE(Contains(out, "libmul [out]")) << out;
  EXPECT_TRUE(Contains(out, Verdict("35", kName, false))) << out;
}

TEST_F(LibSwitchCase, AThreadWithoutItsImageEndsAloneWhileTheOthersRun) {
  // Without its image the add thread ends before "[in]". The sub thread still meets its failed
  // send, and the mul thread still starts.
  std::filesystem::remove(FirmwareDir() / "libadd.bin");
  WriteLibrary("libsub", "fail");
  const std::string out = Run("2");
  EXPECT_TRUE(Contains(out, "[test_3lib_switch:L] case2:while-load-cmd-unload\n")) << out;
  EXPECT_TRUE(Contains(out, "[alloc_read_buf_data:L] fopen libadd.bin failed\n")) << out;
  EXPECT_FALSE(Contains(out, "libadd [in]")) << out;
  EXPECT_TRUE(Contains(out, "libsub send cmd failed, ret:")) << out;
  EXPECT_TRUE(Contains(out, "[lib_switch_process:L] libmul [in]\n")) << out;
  EXPECT_TRUE(Contains(out, Verdict("35", kName, false))) << out;
}

TEST_F(LibSwitchCase, WithoutDmabufBuffersEveryThreadEndsAtOnce) {
  // NoDmabufExe is a build without dmabuf buffers. No thread reaches "[in]", and the process must
  // still not end on a signal.
  const auto r = RunBuild(NoDmabufExe(), {"35", "0"});
  const std::string out = NormaliseLines(r.out);
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(Contains(out, "[in]")) << out;
  EXPECT_TRUE(Contains(out, Verdict("35", kName, false))) << out;
}

}  // namespace

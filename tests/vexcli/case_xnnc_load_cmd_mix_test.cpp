// vexcli load and command mix cases 32 and 34: the command thread beside the load/unload thread.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "case_output.h"
#include "case_xnnc_load_cmd_mix.h"
#include "vexcli_fixture.h"

namespace {

using namespace vexcli_test;

// The two case names differ only by the space before "(ca+dma)", so each verdict check below must
// use the name of its own case.
const char kName32[] = "test fa cmd and fss load/unload mix(ca+dma)";
const char kName34[] = "test fa cmd and fss load/unload mix (ca+dma)";

// Before each test, the fixture writes both libraries and the network and image files for both
// nsids, so every pass can load and send unless a test overwrites one of these files.
class LoadCmdMix : public testing::Test {
 protected:
  void SetUp() override {
    ResetRoot();
    WriteLibrary("fa_demo_bin", "noop");
    WriteLibrary("fss_demo_bin", "noop");
    for (const char* name : {"fa_demo_network", "fa_demo_img", "fss_demo_network", "fss_demo_img"})
      WriteFirmwareFile(name, "demo-data");
  }
  // Each run must finish within its time limit. Its exit code must match the verdict printed in
  // its output. The returned text is normalised so that whole lines can be compared.
  static std::string Run(const std::vector<std::string>& args) {
    const auto r = RunVexcli(args);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, StatusOfVerdict(r.out)) << r.out;
    return NormaliseLines(r.out);
  }
};

// Only three settings follow the case id, while the prompt asks for four (loop, power, fa_sleep,
// fss_sleep). The case therefore prints its help and fails without running either thread.
TEST_F(LoadCmdMix, TooFewSettingsPrintTheHelpAndFail) {
  EXPECT_EQ(Run({"32", "1", "0", "0"}),
            std::string("test caseid :32\n"
                        "[test_fa_cmd_fss_load_user_powerhint:L] "
                        "please input param(loop, power, fa_sleep, fss_sleep)(1000, 0, 0, 20):\n") +
                Verdict("32", kName32, false));
}

// With loop 3, the index counts down 2, 1, 0 on both threads. The command thread loads fa_demo
// once and sends once per pass. The other thread loads and unloads fss_demo on every pass.
TEST_F(LoadCmdMix, ThreePassesOnEachThread) {
  const std::string out = Run({"32", "3", "6", "0", "0"});
  EXPECT_EQ(LinesOf(out, "test_xnnc_loop_cmd"),
            "open device, ret:succeeded\n"
            "power hint acquire, ret:succeeded\n"
            "load library[fa_demo], ret:succeeded\n"
            "loop[2],send cmd nsid:fa_demo ret:succeeded\n"
            "loop[1],send cmd nsid:fa_demo ret:succeeded\n"
            "loop[0],send cmd nsid:fa_demo ret:succeeded\n"
            "unload library[fa_demo], ret:succeeded\n"
            "power hint release, ret:succeeded\n"
            "close device, ret:succeeded\n");
  EXPECT_EQ(LinesOf(out, "test_xnnc_loop_load_unload_process"),
            "open device, ret:succeeded\n"
            "loop[2], load library[fss_demo], ret:succeeded\n"
            "loop[2], unload library[fss_demo], ret:succeeded\n"
            "loop[1], load library[fss_demo], ret:succeeded\n"
            "loop[1], unload library[fss_demo], ret:succeeded\n"
            "loop[0], load library[fss_demo], ret:succeeded\n"
            "loop[0], unload library[fss_demo], ret:succeeded\n"
            "close device, ret:succeeded\n");
  // The command thread's buffers, sized by their files and the table; the other thread allocates none.
  EXPECT_FALSE(Contains(out, "size[409600]")) << out;
  // These five sizes are those of the face-analysis buffers that have no file; the sizes read from
  // files are not checked here.
  for (const char* size : {"[4]", "[254256]", "[124]", "[6]", "[424]"})
    EXPECT_TRUE(Contains(out, std::string("alloc mem[DMABUF] size") + size + "\n")) << size;
  EXPECT_TRUE(Contains(out, Verdict("32", kName32, true))) << out;
}

// A loop count of zero runs no pass on either thread, yet both threads still open and close the
// device.
TEST_F(LoadCmdMix, LoopCountZeroSendsAndLoadsNothing) {
  const std::string out = Run({"32", "0", "5", "0", "0"});
  EXPECT_EQ(LinesOf(out, "test_xnnc_loop_cmd"),
            "open device, ret:succeeded\n"
            "power hint acquire, ret:succeeded\n"
            "load library[fa_demo], ret:succeeded\n"
            "unload library[fa_demo], ret:succeeded\n"
            "power hint release, ret:succeeded\n"
            "close device, ret:succeeded\n");
  EXPECT_EQ(LinesOf(out, "test_xnnc_loop_load_unload_process"),
            "open device, ret:succeeded\nclose device, ret:succeeded\n");
  // Nothing was mixed: the case fails.
  EXPECT_TRUE(Contains(out, Verdict("32", kName32, false))) << out;
}

// Overwriting the fss library image with text makes its first load, at loop[1], fail. That ends
// the load thread, while the command thread still sends through loop[0].
TEST_F(LoadCmdMix, AFailureEndsOnlyItsOwnThreadAndFailsTheCase) {
  WriteFirmwareFile("fss_demo_bin", "not an image");
  const std::string out = Run({"32", "2", "5", "0", "0"});
  EXPECT_EQ(LinesOf(out, "test_xnnc_loop_load_unload_process"),
            "open device, ret:succeeded\n"
            "loop[1], load library[fss_demo], ret:failed\n"
            "close device, ret:succeeded\n");
  EXPECT_TRUE(Contains(out, "loop[0],send cmd nsid:fa_demo ret:succeeded\n")) << out;
  EXPECT_TRUE(Contains(out, Verdict("32", kName32, false))) << out;
}

// The index is printed after being decremented, so a count of -1 first shows as -2, just as 3
// first shows as 2. Since the count never reaches zero, only the failing send and the failing load
// end the threads.
TEST_F(LoadCmdMix, ANegativeCountNeverReachesZero) {
  WriteLibrary("fa_demo_bin", "fail");
  WriteFirmwareFile("fss_demo_bin", "not an image");
  const std::string out = Run({"32", "-1", "5", "0", "0"});
  EXPECT_TRUE(Contains(LinesOf(out, "test_xnnc_loop_cmd"),
                       "loop[-2],send cmd nsid:fa_demo ret:failed\nunload library[fa_demo], ret:succeeded\n"))
      << out;
  EXPECT_TRUE(Contains(out, "loop[-2], load library[fss_demo], ret:failed\n")) << out;
}

// Case 34 takes no settings; its first pass prints index 99999. Both libraries are made to fail so
// that the run stops after one pass on each thread.
TEST_F(LoadCmdMix, FixedCaseRunsItsHundredThousandPassesUntilAStepFails) {
  WriteLibrary("fa_demo_bin", "fail");
  WriteFirmwareFile("fss_demo_bin", "not an image");
  const std::string out = Run({"34"});
  EXPECT_TRUE(Contains(out, "[test_xnnc_loop_cmd:L] power hint acquire, ret:succeeded\n")) << out;
  EXPECT_TRUE(Contains(out, "[test_xnnc_loop_cmd:L] loop[99999],send cmd nsid:fa_demo ret:failed\n")) << out;
  EXPECT_TRUE(Contains(out, "loop[99999], load library[fss_demo], ret:failed\n")) << out;
  EXPECT_TRUE(Contains(out, Verdict("34", kName34, false))) << out;
}

// The block is called directly with one buffer. It returns 1 and prints only the error line,
// without opening the device.
TEST_F(LoadCmdMix, ALoadUnloadBlockWithFewerThanTwoBuffersEndsAtOnce) {
  char nsid[] = "fss_demo", lib[] = "fss_demo_bin";
  loop_para para{};
  para.nsid = nsid;
  para.libname = lib;
  para.loop = 1;
  para.buf_num = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(test_xnnc_loop_load_unload_process(&para), 1);
  EXPECT_EQ(NormaliseLines(testing::internal::GetCapturedStdout()),
            "[test_xnnc_loop_load_unload_process:L] input buf num error:1\n");
}

}  // namespace

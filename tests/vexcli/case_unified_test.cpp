// vexcli service-memory flow: library cases 18 to 21, demo cases 28 and 29, the three-library loop 31.
#include <gtest/gtest.h>

#include <string>

#include "case_main.h"
#include "case_output.h"
#include "case_unified.h"
#include "demo_golden.h"
#include "temp_dir.h"
#include "vexcli_fixture.h"

namespace {

using namespace vexcli_test;

// Each test starts from a reset root with the standard libraries written.
class UnifiedCase : public testing::Test {
 protected:
  void SetUp() override {
    ResetRoot();
    WriteStandardLibraries();
  }
};

// This builds the case info block that the flow prints before running. Cache, power, priority and
// buf_num are fixed, and the three buffers share size and data source but take attr1 to attr3 in
// order.
std::string Description(const std::string& nsid, const std::string& lib, int size, int attr1, int attr2,
                        int attr3, int source) {
  std::string text =
      "[printf_test_struct:L]  case info:\n"
      "[printf_test_struct:L]  cache:0\n"
      "[printf_test_struct:L]  power:5\n"
      "[printf_test_struct:L]  nsid:" + nsid + "\n"
      "[printf_test_struct:L]  libname:" + lib + "\n"
      "[printf_test_struct:L]  priority:0\n"
      "[printf_test_struct:L]  buf_num:3\n";
  // For example, case 18 passes 0, 0, 0, and the arithmetic cases pass 1, 2, 1 with source 3.
  const int attrs[3] = {attr1, attr2, attr3};
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    text += "[printf_test_struct:L]  buf_name[" + n + "]:(null)\n"
            "[printf_test_struct:L]  buf_size[" + n + "]:" + std::to_string(size) + "\n"
            "[printf_test_struct:L]  buf_attr[" + n + "]:" + std::to_string(attrs[i]) + "\n"
            "[printf_test_struct:L]  buf_data_source[" + n + "]:" + std::to_string(source) + "\n";
  }
  return text;
}

// Case 18 has no compare, so its lines go straight from send to unload. Descriptors are masked by
// NormaliseFds, so the text matches "device fd:N".
TEST_F(UnifiedCase, PlainLibraryRunsEveryStepOverUntouchedServiceMemory) {
  const auto r = RunVexcli({"18"});
  EXPECT_EQ(NormaliseFds(NormaliseLines(r.out)),
            "test caseid :18\n" + Description("lib_unified", "test_lib", 4000, 0, 0, 0, 0) +
                "[test_cavdsp_unified_process:L] open device, device fd:N, ret:succeeded\n"
                "[test_cavdsp_unified_process:L] power hint acquire, ret:succeeded\n"
                "[alloc_read_buf_data_unified:L] read test_lib.bin succeeded, size:64\n"
                "[test_cavdsp_unified_process:L] load library[lib_unified], ret:succeeded\n"
                "[test_cavdsp_unified_process:L] send cmd nsid:lib_unified ret:succeeded\n"
                "[test_cavdsp_unified_process:L] unload library[lib_unified], ret:succeeded\n"
                "[test_cavdsp_unified_process:L] power hint release, ret:succeeded\n"
                "[test_cavdsp_unified_process:L] close device, ret:succeeded\n" +
                Verdict("18", "test vdsp lib(ca+unified)", true));
  EXPECT_EQ(r.exit_code, 0);
}

// id and name make up the verdict line, and nsid is what the flow prints. lib names the image
// file, op is the kind of library WriteLibrary writes, and size is each buffer's size.
struct ArithCase {
  std::string id, name, nsid, lib, op;
  int size;
};

// gtest prints this instead of the struct's bytes when it names a failed instance.
void PrintTo(const ArithCase& c, std::ostream* os) { *os << "case " << c.id; }

class ArithCaseRun : public UnifiedCase, public testing::WithParamInterface<ArithCase> {};

TEST_P(ArithCaseRun, OutputMatchesTheGoldenValue) {
  const ArithCase& c = GetParam();
  const auto r = RunVexcli({c.id});
  const std::string out = NormaliseFds(NormaliseLines(r.out));
  EXPECT_TRUE(Contains(out, Description(c.nsid, c.lib, c.size, 1, 2, 1, 3))) << out;
  // The buf1 compare must sit directly between the send and the unload.
  EXPECT_TRUE(Contains(out, "[test_cavdsp_unified_process:L] send cmd nsid:" + c.nsid +
                                " ret:succeeded\n"
                                "[test_cavdsp_unified_process:L] data compare check:buf1, ret:succeeded\n"
                                "[test_cavdsp_unified_process:L] unload library[" + c.nsid + "], ret:succeeded\n"))
      << out;
  EXPECT_TRUE(Contains(out, Verdict(c.id, c.name, true))) << out;
}

TEST_P(ArithCaseRun, AWrongLastByteIsReportedAndTheWholeOutputDumped) {
  const ArithCase& c = GetParam();
  // The trailing 1 makes the library's result differ in one byte, so the buf1 compare fails.
  WriteLibrary(c.lib, c.op, 1);
  const std::string out = NormaliseLines(RunVexcli({c.id}).out);
  // The dump lands in FirmwareDir as buf1_diff.bin, and its reported length is the full buffer
  // size.
  EXPECT_TRUE(Contains(out, "[test_cavdsp_unified_process:L] data error:buf1\n[dump_to_file:L] dump file:" +
                                (FirmwareDir() / "buf1_diff.bin").string() + " , data:" + std::to_string(c.size) +
                                "\n[test_cavdsp_unified_process:L] data compare check:buf1, ret:failed\n"))
      << out;
  EXPECT_TRUE(Contains(out, "[test_cavdsp_unified_process:L] data check compare:1, ret:failed\n")) << out;
  // The whole buffer is dumped, not only the differing bytes; for case 21 that is 1048576 bytes.
  EXPECT_EQ(testsupport::ReadFile(FirmwareDir() / "buf1_diff.bin").size(), static_cast<size_t>(c.size));
  EXPECT_TRUE(Contains(out, Verdict(c.id, c.name, false))) << out;
}

TEST_P(ArithCaseRun, AFailedSendAlsoMissesTheGolden) {
  const ArithCase& c = GetParam();
  // After a failed send, buf1 still lacks the golden, so the compare runs and reports a data
  // error. The device is closed all the same.
  WriteLibrary(c.lib, "fail");
  const std::string out = NormaliseLines(RunVexcli({c.id}).out);
  EXPECT_TRUE(Contains(out, "send cmd nsid:" + c.nsid + " ret:failed\n[test_cavdsp_unified_process:L] data error:buf1\n"))
      << out;
  EXPECT_TRUE(Contains(out, "close device, ret:succeeded\n")) << out;
  EXPECT_TRUE(Contains(out, Verdict(c.id, c.name, false))) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArithCaseRun,
    testing::Values(ArithCase{"19", "test vdsp libadd(ca+unified)", "libadd_unified", "libadd", "add", 4000},
                    ArithCase{"20", "test vdsp libsub(ca+unified)", "libsub_unified", "libsub", "sub", 16384},
                    ArithCase{"21", "test vdsp libmul(ca+unified)", "libmul_unified", "libmul", "mul", 1048576}));

// A data buffer that the service does not give fails the case; the flow's lines stay as they are.
struct NotObtainedCase {
  const char* name;
  std::string failures;  // QUORIN_SIM_FAIL rules; the first allocation is the library image
  std::string missing;   // the flow's lines for the buffers not obtained
};

// This gives each instance a readable name in failure output.
void PrintTo(const NotObtainedCase& c, std::ostream* os) { *os << c.name; }

class NotObtainedRun : public UnifiedCase, public testing::WithParamInterface<NotObtainedCase> {};

// The flow goes on without its buffers: send, unload, release and close still succeed, and only
// the verdict fails.
TEST_P(NotObtainedRun, FailsTheCaseWithTheSameLines) {
  const RecordedRun run = RunRecorded({"18"}, GetParam().failures);
  const std::string out = NormaliseFds(NormaliseLines(run.result.out));
  EXPECT_EQ(LinesOf(out, "test_cavdsp_unified_process"),
            "open device, device fd:N, ret:succeeded\n"
            "power hint acquire, ret:succeeded\n"
            "load library[lib_unified], ret:succeeded\n" +
                GetParam().missing +
                "send cmd nsid:lib_unified ret:succeeded\n"
                "unload library[lib_unified], ret:succeeded\n"
                "power hint release, ret:succeeded\n"
                "close device, ret:succeeded\n");
  EXPECT_TRUE(Contains(out, Verdict("18", "test vdsp lib(ca+unified)", false))) << out;
}

// With the image as allocation 1, buffers 0 to 2 are allocations 2 to 4. The rule at 2 loses all
// three buffers, and the rule at 4 loses only buf[2]. The lambda names each instance by its name
// field.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotObtainedRun,
    testing::Values(NotObtainedCase{"NoDataBuffer", "alloc:*:2",
                                    "[Error]alloc buf[0] fail, size:4000\n"
                                    "[Error]alloc buf[1] fail, size:4000\n"
                                    "[Error]alloc buf[2] fail, size:4000\n"},
                    NotObtainedCase{"NoExtraBuffer", "alloc:*:4", "[Error]alloc buf[2] fail, size:4000\n"}),
    [](const testing::TestParamInfo<NotObtainedCase>& info) { return std::string(info.param.name); });

TEST_F(UnifiedCase, AMissingLibraryImageEndsTheFlowAfterReleasingAndClosing) {
  // Case 19 uses libadd, so it is left with no image to load.
  std::filesystem::remove(FirmwareDir() / "libadd.bin");
  const std::string out = NormaliseLines(RunVexcli({"19"}).out);
  // After the failed image read the flow skips load, send and compare, yet it still releases the
  // power hint and closes before the verdict.
  EXPECT_TRUE(Contains(out, "[test_cavdsp_unified_process:L] power hint acquire, ret:succeeded\n"
                            "[alloc_read_buf_data_unified:L] fopen libadd.bin failed\n"
                            "[test_cavdsp_unified_process:L] alloc lib buf fail\n"
                            "[test_cavdsp_unified_process:L] power hint release, ret:succeeded\n"
                            "[test_cavdsp_unified_process:L] close device, ret:succeeded\n"
                            "\n case id: 19"))
      << out;
  // No "data " line appears, because no compare or dump was attempted.
  EXPECT_FALSE(Contains(out, "data ")) << out;
}

TEST_F(UnifiedCase, DemoCasesOverServiceMemoryCompareTheirGoldens) {
  for (int demo : {0, 1}) {
    const DemoCase& c = DemoCases()[demo];
    WriteDemo(c);
    // DemoCases()[0] belongs to case 29 and DemoCases()[1] to case 28.
    const std::string id = demo == 0 ? "29" : "28";
    const std::string out = NormaliseLines(RunVexcli({id}).out);
    for (const auto& g : c.goldens)
      EXPECT_TRUE(Contains(out, "[test_cavdsp_unified_process:L] data compare check:" + g.name + ", ret:succeeded\n"))
          << out;
    EXPECT_TRUE(Contains(out, " :succeeded\n")) << out;

    // Spoiling the demo makes every golden compare fail, so the failed count equals the number of
    // goldens.
    WriteDemo(c, /*spoil=*/true);
    const std::string bad = NormaliseLines(RunVexcli({id}).out);
    EXPECT_TRUE(Contains(bad, "data check compare:" + std::to_string(c.goldens.size()) + ", ret:failed\n")) << bad;
    // The first golden's diff file must equal GenBytes called with that golden's size and position
    // and with its last flag set.
    EXPECT_EQ(testsupport::ReadFile(FirmwareDir() / (c.goldens[0].name + "_diff.bin")),
              GenBytes(c.goldens[0].size, kSeed, c.goldens[0].position, true));
  }
}

TEST_F(UnifiedCase, LoopWithoutCountFailsWithoutRunning) {
  const std::string out = NormaliseLines(RunVexcli({"31"}).out);
  // Without a count the case prints its help, runs nothing and fails.
  EXPECT_EQ(out, "test caseid :31\n"
                 "[test_3lib_loop_unified:L] please input the second param:\n"
                 "[test_3lib_loop_unified:L] 1:loop num\n" +
                     Verdict("31", "test add/sub/mul 3lib loop(ca+unified)", false));
}

TEST_F(UnifiedCase, LoopRunsAddSubMulPerPassAndSumsTheResults) {
  const std::string out = NormaliseLines(RunVexcli({"31", "2"}).out);
  EXPECT_TRUE(Contains(out, "[test_3lib_loop_unified:L] case num:2\n")) << out;
  // Two passes of three sends each give six sends.
  EXPECT_EQ(CountOf(out, "send cmd nsid:"), 6u);
  const size_t add = out.find("send cmd nsid:libadd_unified");
  const size_t sub = out.find("send cmd nsid:libsub_unified");
  const size_t mul = out.find("send cmd nsid:libmul_unified");
  // The first send of each library keeps the order add, then sub, then mul.
  EXPECT_LT(add, sub);
  EXPECT_LT(sub, mul);
  EXPECT_TRUE(Contains(out, Verdict("31", "test add/sub/mul 3lib loop(ca+unified)", true))) << out;

  WriteLibrary("libsub", "fail");
  char prog[] = "vexcli", id[] = "31", count[] = "3";
  // The case function is called in-process to read its return value, which the command line shows
  // only as a verdict.
  case_args args{3, {prog, id, count}};
  // The output is captured and dropped, so it does not fill the test log.
  testing::internal::CaptureStdout();
  const int32_t sum = test_3lib_loop_unified(&args);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(sum, 3);  // plain sum of three failed sub runs
}

// A count below 1 runs no pass, and the case fails.
TEST_F(UnifiedCase, LoopCountBelowOneRunsNothingAndFails) {
  // "abc" takes the same path as 0 and -1, and no send is made.
  for (const char* count : {"0", "-1", "abc"}) {
    const std::string out = NormaliseLines(RunVexcli({"31", count}).out);
    EXPECT_EQ(CountOf(out, "send cmd"), 0u) << count;
    EXPECT_TRUE(Contains(out, Verdict("31", "test add/sub/mul 3lib loop(ca+unified)", false)))
        << out;
  }
}

}  // namespace

// vexcli firmware debug cases 4 (dmabuf, direct send) and 5 (service memory): help, number and level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_output.h"
#include "vexcli_fixture.h"

namespace {

using namespace vexcli_test;

const char kName4[] = "test firmware debug(ca+dma)";
const char kName5[] = "test firmware debug(ca+unified)";

// Each line carries the "[func:L] " prefix. Help("f", "5:X") gives "[f:L] please input the second
// param:\n", then numbers 1 to 4, and last "[f:L] 5:X\n".
std::string Help(const std::string& func, const std::string& last) {
  const std::string p = "[" + func + ":L] ";
  return p + "please input the second param:\n" + p + "1:VDSP_VERSION_INFO\n" + p + "2:VDSP_THREAD_INFO\n" + p +
         "3:VDSP_IDMA_REG\n" + p + "4:VDSP_FORCE_UNSUPPRT\n" + p + last + "\n";
}

// Without a number nothing is sent: the help, and the case fails.
TEST(DebugCase, WithoutNumberBothPrintTheirHelpAndFail) {
  // The two cases differ only in the function name and in the text of number 5, which for case 4
  // asks for a level.
  EXPECT_EQ(NormaliseLines(RunVexcli({"4"}).out),
            "test caseid :4\n" + Help("test_firmware_debug", "5:VDSP_LOG_LEVEL(input * level)") +
                Verdict("4", kName4, false));
  EXPECT_EQ(NormaliseLines(RunVexcli({"5"}).out),
            "test caseid :5\n" + Help("test_firmware_debug_unified", "5:VDSP_LOG_LEVEL") + Verdict("5", kName5, false));
}

// Number 1 on case 4 allocates two DMABUF buffers before the device opens and frees both after it
// closes. The case passes with exit code 0.
TEST(DebugCase, DmabufFlowOpensSendsDirectlyAndCloses) {
  const auto r = RunVexcli({"4", "1"});
  EXPECT_EQ(NormaliseLines(r.out),
            "test caseid :4\n"
            "[test_firmware_debug:L] case num:1\n"
            "alloc mem[DMABUF] size[1000]\n"
            "alloc mem[DMABUF] size[1000]\n"
            "[vdsp_debug_process:L] open device, nsid:debug, ret:0\n"
            "[vdsp_debug_process:L] send cmd nsid:debug ret:succeeded\n"
            "[vdsp_debug_process:L] close device, ret:succeeded\n"
            "free mem[DMABUF]\n"
            "free mem[DMABUF]\n" +
                Verdict("4", kName4, true));
  EXPECT_EQ(r.exit_code, 0);
}

// Number 5 with level 2 on case 5. The expected text has N where the device descriptor is printed,
// so the output also goes through NormaliseFds.
TEST(DebugCase, ServiceMemoryFlowPrintsItsDescription) {
  const auto r = RunVexcli({"5", "5", "2"});
  EXPECT_EQ(NormaliseFds(NormaliseLines(r.out)),
            "test caseid :5\n"
            "[test_firmware_debug_unified:L] case num:5\n"
            "[printf_test_struct:L]  case info:\n"
            "[printf_test_struct:L]  cache:0\n"
            "[printf_test_struct:L]  power:0\n"
            "[printf_test_struct:L]  nsid:debug\n"
            "[printf_test_struct:L]  libname:\n"
            "[printf_test_struct:L]  priority:1\n"
            "[printf_test_struct:L]  buf_num:2\n"
            "[printf_test_struct:L]  buf_name[0]:(null)\n"
            "[printf_test_struct:L]  buf_size[0]:4096\n"
            "[printf_test_struct:L]  buf_attr[0]:1\n"
            "[printf_test_struct:L]  buf_data_source[0]:3\n"
            "[printf_test_struct:L]  buf_name[1]:(null)\n"
            "[printf_test_struct:L]  buf_size[1]:4096\n"
            "[printf_test_struct:L]  buf_attr[1]:3\n"
            "[printf_test_struct:L]  buf_data_source[1]:0\n"
            "[test_cavdsp_unified_debug_process:L] open device, device fd:N, ret:succeeded\n"
            "[test_cavdsp_unified_debug_process:L] send cmd nsid:debug ret:succeeded\n"
            "[test_cavdsp_unified_debug_process:L] close device, ret:succeeded\n" +
                Verdict("5", kName5, true));
}

// The stand-in's debug answer fails number 4 and any level the number does not take, so the
// send result shows what reached the parameter block.
struct DebugRun {
  // The number, then any level.
  std::vector<std::string> args;  // after the case id
  // Whether the send line ends in "succeeded"; this also decides the verdict.
  bool sent_ok;
  // Whether "please input log level" appears in the output.
  bool asks_level;
};

// The two case ids combined with the seven runs below give fourteen tests.
class DebugParameters : public testing::TestWithParam<std::tuple<std::string, DebugRun>> {};

TEST_P(DebugParameters, ReachTheFirmwareUnchanged) {
  const std::string id = std::get<0>(GetParam());
  const DebugRun& run = std::get<1>(GetParam());
  std::vector<std::string> args{id};
  args.insert(args.end(), run.args.begin(), run.args.end());
  const std::string out = NormaliseLines(RunVexcli(args).out);
  // Case 4's send is logged by vdsp_debug_process, case 5's by test_cavdsp_unified_debug_process.
  const std::string func = id == "4" ? "vdsp_debug_process" : "test_cavdsp_unified_debug_process";
  EXPECT_TRUE(Contains(out, "[" + func + ":L] send cmd nsid:debug ret:" + (run.sent_ok ? "succeeded" : "failed")))
      << out;
  EXPECT_EQ(Contains(out, "please input log level\n"), run.asks_level) << out;
  EXPECT_TRUE(Contains(out, Verdict(id, id == "4" ? kName4 : kName5, run.sent_ok))) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DebugParameters,
    testing::Combine(testing::Values("4", "5"),
                     testing::Values(DebugRun{{"3", "9"}, true, false},  // level 0 for every number but 5
                                     DebugRun{{"4"}, false, false},      // number 4 arrives as 4
                                     DebugRun{{"5", "2"}, true, false},  // level 2 taken
                                     DebugRun{{"5", "9"}, false, false},  // level 9 arrives as 9
                                     DebugRun{{"5"}, true, true},         // no level: 0, still sent
                                     DebugRun{{"9"}, true, false},        // out of 1 to 5: sent unchanged
                                     DebugRun{{"abc"}, true, false})));   // reads as 0

// A buffer that the allocation does not give fails the case; the flow's lines stay as they are
// (case 4's allocation layer reports it on its own lines).
struct NotObtained {
  const char* name;
  std::string id;
  // The build run when failures is empty.
  std::string exe;
  std::string failures;  // QUORIN_SIM_FAIL rules for the fixture build
  std::string flow;      // the flow function and its lines
  // The flow function's lines, written without their "[flow:L] " prefix.
  std::string lines;
};

// Lets gtest print a parameter by its name.
void PrintTo(const NotObtained& c, std::ostream* os) { *os << c.name; }

class BufferNotObtained : public testing::TestWithParam<NotObtained> {};

TEST_P(BufferNotObtained, FailsTheCaseWithTheSameLines) {
  const NotObtained& c = GetParam();
  const std::vector<std::string> args = {c.id, "2"};
  // With no failure rules the named build runs directly. Otherwise RunRecorded applies the rules
  // and its result is used.
  const testsupport::ProcessResult r =
      c.failures.empty() ? RunBuild(c.exe, args) : RunRecorded(args, c.failures).result;
  const std::string out = NormaliseFds(NormaliseLines(r.out));
  // Open, send and close appear whether or not a buffer was obtained; only the error lines differ.
  EXPECT_EQ(LinesOf(out, c.flow), c.lines) << out;
  // The missing buffer fails the case even though the send line reports success.
  EXPECT_TRUE(Contains(out, Verdict(c.id, c.id == "4" ? kName4 : kName5, false))) << out;
}

// The two failure rules give different error lines: with the first, both buffer allocations fail;
// with the second, only buf[1] fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, BufferNotObtained,
    testing::Values(NotObtained{"DmabufWithoutAllocator", "4", NoDmabufExe(), "", "vdsp_debug_process",
                                "open device, nsid:debug, ret:0\n"
                                "send cmd nsid:debug ret:succeeded\n"
                                "close device, ret:succeeded\n"},
                    NotObtained{"NoServiceMemory", "5", FixtureExe(), "alloc:*:1",
                                "test_cavdsp_unified_debug_process",
                                "open device, device fd:N, ret:succeeded\n"
                                "[Error]alloc buf[0] fail, size:4096\n"
                                "[Error]alloc buf[1] fail, size:4096\n"
                                "send cmd nsid:debug ret:succeeded\n"
                                "close device, ret:succeeded\n"},
                    NotObtained{"NoOutputServiceMemory", "5", FixtureExe(), "alloc:*:2",
                                "test_cavdsp_unified_debug_process",
                                "open device, device fd:N, ret:succeeded\n"
                                "[Error]alloc buf[1] fail, size:4096\n"
                                "send cmd nsid:debug ret:succeeded\n"
                                "close device, ret:succeeded\n"}),
    [](const testing::TestParamInfo<NotObtained>& info) { return std::string(info.param.name); });

// Number 5 on case 4 with no level: both buffers are allocated before the level prompt, and the
// device opens after it.
TEST(DebugCase, TheMissingLevelIsReportedAfterTheBuffersAreObtained) {
  EXPECT_TRUE(Contains(NormaliseLines(RunVexcli({"4", "5"}).out),
                       "[test_firmware_debug:L] case num:5\n"
                       "alloc mem[DMABUF] size[1000]\n"
                       "alloc mem[DMABUF] size[1000]\n"
                       "[test_firmware_debug:L] please input log level\n"
                       "[vdsp_debug_process:L] open device, nsid:debug, ret:0\n"));
}

TEST(DebugCase, NoLibraryIsLoadedForTheDebugNsid) {
  // With number 2 on both cases, the debug nsid must neither load a library nor take a power hint.
  for (const char* id : {"4", "5"}) {
    // Raw output is enough here, since only the absence of two substrings is checked.
    const std::string out = RunVexcli({id, "2"}).out;
    EXPECT_FALSE(Contains(out, "load library")) << out;
    EXPECT_FALSE(Contains(out, "power hint")) << out;
  }
}

}  // namespace

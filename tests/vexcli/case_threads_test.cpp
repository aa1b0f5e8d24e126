// vexcli's threaded cases 11, 12, 32, 34 and 35 over several iterations, ended by stand-in failures;
// the ThreadSanitizer build runs these (CTest label tsan).
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "case_output.h"
#include "vexcli_fixture.h"

namespace {

using namespace vexcli_test;

// Runs the fixture build with the stand-in's failure rules; the run must end normally and cleanly,
// with the status of its verdict.
std::string RunCase(const std::vector<std::string>& args, const std::string& failures) {
  const RecordedRun run = RunRecorded(args, failures);
  const auto& r = run.result;
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, StatusOfVerdict(r.out)) << r.err;
  EXPECT_EQ(r.err.find("ThreadSanitizer"), std::string::npos) << r.err;
  return NormaliseLines(r.out);
}

class ThreadedCases : public testing::Test {
 protected:
  void SetUp() override {
    ResetRoot();
    WriteStandardLibraries();
    WriteLibrary("fa_demo_bin", "noop");
    WriteLibrary("fss_demo_bin", "noop");
    for (const char* name : {"fa_demo_network", "fa_demo_img", "fss_demo_network", "fss_demo_img"})
      WriteFirmwareFile(name, "demo-data");
  }
};

TEST_F(ThreadedCases, TwoProcessRunsSideBySide) {
  for (const char* id : {"11", "12"}) {
    const std::string out = RunCase({id}, "");
    EXPECT_EQ(CountOf(out, "[vdsp_process:L] run end(0)\n"), 2u) << out;
    EXPECT_EQ(CountOf(out, "[vdsp_process:L] close device, ret:succeeded\n"), 2u) << out;
    EXPECT_TRUE(Contains(out, ") :succeeded\n")) << out;
  }
  // A failed send ends only its own thread's run, and fails the case.
  for (const char* id : {"11", "12"}) {
    const std::string out = RunCase({id}, "send:*:2");
    EXPECT_EQ(CountOf(out, "[vdsp_process:L] run end(0)\n"), 1u) << out;
    EXPECT_EQ(CountOf(out, "[vdsp_process:L] run end(1)\n"), 1u) << out;
    EXPECT_EQ(CountOf(out, "[vdsp_process:L] close device, ret:succeeded\n"), 1u) << out;
    EXPECT_TRUE(Contains(out, ") :failed\n")) << out;
  }
}

TEST_F(ThreadedCases, EndlessCommandMixEndsWhenEachThreadMeetsAFailure) {
  const std::string out = RunCase({"32", "-1", "4", "0", "0"}, "send:fa_demo:6,load:fss_demo:4");
  EXPECT_EQ(LinesOf(out, "test_xnnc_loop_cmd"),
            "open device, ret:succeeded\n"
            "power hint acquire, ret:succeeded\n"
            "load library[fa_demo], ret:succeeded\n"
            "loop[-2],send cmd nsid:fa_demo ret:succeeded\n"
            "loop[-3],send cmd nsid:fa_demo ret:succeeded\n"
            "loop[-4],send cmd nsid:fa_demo ret:succeeded\n"
            "loop[-5],send cmd nsid:fa_demo ret:succeeded\n"
            "loop[-6],send cmd nsid:fa_demo ret:succeeded\n"
            "loop[-7],send cmd nsid:fa_demo ret:failed\n"
            "unload library[fa_demo], ret:succeeded\n"
            "power hint release, ret:succeeded\n"
            "close device, ret:succeeded\n");
  EXPECT_EQ(LinesOf(out, "test_xnnc_loop_load_unload_process"),
            "open device, ret:succeeded\n"
            "loop[-2], load library[fss_demo], ret:succeeded\n"
            "loop[-2], unload library[fss_demo], ret:succeeded\n"
            "loop[-3], load library[fss_demo], ret:succeeded\n"
            "loop[-3], unload library[fss_demo], ret:succeeded\n"
            "loop[-4], load library[fss_demo], ret:succeeded\n"
            "loop[-4], unload library[fss_demo], ret:succeeded\n"
            "loop[-5], load library[fss_demo], ret:failed\n"
            "close device, ret:succeeded\n");
  EXPECT_TRUE(Contains(out, Verdict("32", "test fa cmd and fss load/unload mix(ca+dma)", false))) << out;
}

TEST_F(ThreadedCases, FixedCommandMixSendsUntilASendFails) {
  // The load/unload thread would sleep a minute after a load: its first load fails.
  const std::string out = RunCase({"34"}, "send:fa_demo:5,load:fss_demo:1");
  EXPECT_EQ(LinesOf(out, "test_xnnc_loop_cmd"),
            "open device, ret:succeeded\n"
            "power hint acquire, ret:succeeded\n"
            "load library[fa_demo], ret:succeeded\n"
            "loop[99999],send cmd nsid:fa_demo ret:succeeded\n"
            "loop[99998],send cmd nsid:fa_demo ret:succeeded\n"
            "loop[99997],send cmd nsid:fa_demo ret:succeeded\n"
            "loop[99996],send cmd nsid:fa_demo ret:succeeded\n"
            "loop[99995],send cmd nsid:fa_demo ret:failed\n"
            "unload library[fa_demo], ret:succeeded\n"
            "power hint release, ret:succeeded\n"
            "close device, ret:succeeded\n");
  EXPECT_EQ(LinesOf(out, "test_xnnc_loop_load_unload_process"),
            "open device, ret:succeeded\n"
            "loop[99999], load library[fss_demo], ret:failed\n"
            "close device, ret:succeeded\n");
  EXPECT_TRUE(Contains(out, Verdict("34", "test fa cmd and fss load/unload mix (ca+dma)", false))) << out;
}

// A case fails when one of its threads met a failed call or had no library image, and when
// the device of a case that must see a send fail does not open.
struct VerdictCase {
  std::vector<std::string> args;
  const char* failures;
  std::vector<const char*> removed;  // files taken out of lib/firmware
  bool ok;
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
  for (const auto& a : c.args) *os << a << " ";
  *os << "with '" << c.failures << "'";
  for (const char* r : c.removed) *os << " without " << r;
}

class CaseVerdicts : public ThreadedCases, public testing::WithParamInterface<VerdictCase> {};

TEST_P(CaseVerdicts, FollowWhatTheThreadsMet) {
  const VerdictCase& c = GetParam();
  for (const char* name : c.removed) std::filesystem::remove(FirmwareDir() / (std::string(name) + ".bin"));
  const RecordedRun run = RunRecorded(c.args, c.failures);
  const std::string& out = run.result.out;
  const std::string verdict = std::string(") :") + (c.ok ? "succeeded" : "failed") + "\n";
  ASSERT_GE(out.size(), verdict.size());
  EXPECT_EQ(out.substr(out.size() - verdict.size()), verdict) << out;
  EXPECT_EQ(run.result.exit_code, c.ok ? 0 : 1);
  EXPECT_EQ(run.result.signal, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaseVerdicts,
    testing::Values(VerdictCase{{"32", "1", "0", "0", "0"}, "open:*:1", {}, false},
                    VerdictCase{{"32", "1", "0", "0", "0"}, "", {"fss_demo_bin"}, false},
                    VerdictCase{{"32", "2", "0", "0", "0"}, "send:fa_demo:2", {}, false},
                    VerdictCase{{"34"}, "", {"fa_demo_bin", "fss_demo_bin"}, false},
                    VerdictCase{{"34"}, "open:*:1", {}, false},
                    VerdictCase{{"35", "0"}, "open:*:1,load:*:1", {}, false},
                    VerdictCase{{"35", "1"}, "open:*:1,load:*:1", {}, false},
                    VerdictCase{{"35", "2"}, "open:*:1,load:*:1", {}, false},
                    VerdictCase{{"35", "0"}, "", {"libadd", "libsub", "libmul"}, false},
                    VerdictCase{{"10"}, "open:*:1", {}, false},
                    VerdictCase{{"10"}, "", {}, true},
                    VerdictCase{{"32", "2", "0", "0", "0"}, "", {}, true}));

struct SwitchCase {
  const char* mode;
  const char* failures;
  const char* failed_line;  // the one step failure, its library and code
  const char* lib;          // the library of the failing thread, "" when it may be any
  size_t compares;          // that thread's good compares before it failed (-1: any)
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << "mode " << c.mode << " with " << c.failures; }

class LibSwitchThreads : public ThreadedCases, public testing::WithParamInterface<SwitchCase> {};

// Every thread leaves through the stop flag: its last iteration prints "[in]" but no "[out]".
TEST_P(LibSwitchThreads, OneFailureStopsAllThreeAfterSeveralIterations) {
  const SwitchCase& c = GetParam();
  const std::string out = RunCase({"35", c.mode}, c.failures);
  // A rule for one library fails one thread; a rule for every library may also fail a thread that
  // was still finishing its iteration.
  const size_t failures = CountOf(out, "failed, ret:");
  EXPECT_EQ(CountOf(out, c.failed_line), failures) << out;
  if (*c.lib != '\0') {
    EXPECT_EQ(failures, 1u) << out;
  } else {
    EXPECT_GE(failures, 1u) << out;
  }
  for (const std::string lib : {"libadd", "libsub", "libmul"}) {
    const size_t in = CountOf(out, "[lib_switch_process:L] " + lib + " [in]\n");
    const size_t done = CountOf(out, "[lib_switch_process:L] " + lib + " [out]\n");
    EXPECT_GE(in, 1u) << lib << "\n" << out;
    EXPECT_EQ(in, done + 1) << lib << "\n" << out;
    EXPECT_EQ(CountOf(out, lib + " test failed"), 0u) << out;
  }
  if (c.compares != static_cast<size_t>(-1)) {
    EXPECT_EQ(CountOf(out, std::string("[lib_switch_process:L] ") + c.lib + " test succeeded"), c.compares) << out;
  }
  EXPECT_TRUE(Contains(out, Verdict("35", "test 3lib switch(ca+dma)", false))) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LibSwitchThreads,
    testing::Values(
        SwitchCase{"0", "send:libmul:4", "[lib_switch_process:L] libmul send cmd failed, ret:8\n", "libmul", 3},
        SwitchCase{"0", "close:*:9", "close device failed, ret:8\n", "", static_cast<size_t>(-1)},
        SwitchCase{"1", "send:libadd:5", "[lib_switch_process:L] libadd send cmd failed, ret:8\n", "libadd", 4},
        SwitchCase{"1", "load:libsub:4", "[lib_switch_process:L] libsub load library failed, ret:8\n", "libsub", 0},
        SwitchCase{"2", "unload:libsub:3", "[lib_switch_process:L] libsub unload library failed, ret:8\n", "libsub",
                   2},
        SwitchCase{"7", "open:*:8", "open device failed, ret:8\n", "", static_cast<size_t>(-1)}));

}  // namespace

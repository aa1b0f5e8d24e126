// What reaches the VDSP service: the stand-in's record of each case's calls, a table over the cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "case_output.h"
#include "demo_golden.h"
#include "vexcli_fixture.h"

namespace {

using namespace vexcli_test;
using Calls = std::vector<std::string>;

// The calls of each device in order, "dev=N" dropped, the devices in a fixed order: threads
// open their devices in any order.
std::vector<Calls> PerDevice(const Calls& calls) {
  static const std::regex dev(R"( dev=([0-9]+|-))");
  std::map<std::string, Calls> by_dev;
  for (const std::string& call : calls) {
    std::smatch m;
    const std::string key = std::regex_search(call, m, dev) ? m[1].str() : "";
    by_dev[key].push_back(std::regex_replace(call, dev, ""));
  }
  std::vector<Calls> groups;
  for (auto& entry : by_dev) groups.push_back(entry.second);
  std::sort(groups.begin(), groups.end());
  return groups;
}

const std::string kBB(16, 'b');
const char kProcessSend[] = "in=81920/0 out=81920/0 extra=0 priority=1 head=bbbbbbbbbbbbbbbb";

struct RecordCase {
  std::vector<std::string> args;
  Calls calls;                 // every call in order (single-threaded cases)
  std::vector<Calls> devices = {};  // or each device's calls, for the cases with threads
};

void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << "vexcli";
  for (const auto& a : c.args) *os << ' ' << a;
}

// The counted steps of cases 8 and 9 at a power level ("" for the device: no "dev=").
Calls ProcessSteps(const std::string& dev, int power, const std::string& lib = "test_lib") {
  const std::string d = dev.empty() ? "" : " dev=" + dev;
  const std::string level = " level=" + std::to_string(power);
  return {"open type=0" + d + " ret=0",
          "power" + d + level + " mode=0 ret=0",
          "load" + d + " nsid=" + lib + " image=64/2 ret=0",
          "send" + d + " nsid=" + lib + " " + kProcessSend + " ret=0",
          "unload" + d + " nsid=" + lib + " ret=0",
          "power" + d + level + " mode=1 ret=0",
          "close" + d + " ret=0"};
}

// The library golden-value flow (cases 13 to 17).
Calls LibFlow(const std::string& lib, uint32_t size, int priority, const std::string& head) {
  const std::string buf = std::to_string(size) + "/0";
  return {"open type=0 dev=1 ret=0", "load dev=1 nsid=" + lib + " image=64/2 ret=0",
          "send dev=1 nsid=" + lib + " in=" + buf + " out=" + buf + " extra=1 extras=" + buf +
              " priority=" + std::to_string(priority) + " head=" + head + " ret=0",
          "unload dev=1 nsid=" + lib + " ret=0", "close dev=1 ret=0"};
}

// The service-memory flow of an arithmetic case (19 to 21).
Calls UnifiedFlow(const std::string& nsid, uint32_t size, const std::string& head) {
  const std::string buf = std::to_string(size) + "/5";
  const std::string alloc = "alloc size=" + std::to_string(size) + " flags=0 ret=mem";
  return {"open type=0 dev=1 ret=0", "device_fd dev=1 ret=fd", "power dev=1 level=5 mode=0 ret=0",
          "alloc size=64 flags=0 ret=mem", "load dev=1 nsid=" + nsid + " image=64/5 ret=0", alloc, alloc, alloc,
          "send dev=1 nsid=" + nsid + " in=" + buf + " out=" + buf + " extra=1 extras=" + buf +
              " priority=0 head=" + head + " ret=0",
          "free mem=mem", "free mem=mem", "free mem=mem", "unload dev=1 nsid=" + nsid + " ret=0", "free mem=mem",
          "power dev=1 level=5 mode=1 ret=0", "close dev=1 ret=0"};
}

// The face analysis command loop (cases 32, 34) with `sends` passes, and the face skin
// segmentation load/unload loop with `loads`, at the command thread's power level.
std::vector<Calls> MixThreads(int power, int sends, int loads) {
  const std::string level = " level=" + std::to_string(power);
  Calls cmd = {"open type=0 ret=0", "power" + level + " mode=0 ret=0", "load nsid=fa_demo image=64/2 ret=0"};
  for (int i = 0; i < sends; ++i)
    cmd.push_back(
        "send nsid=fa_demo in=10/2 out=4/2 extra=5 extras=254256/2,10/2,124/2,6/2,424/2 priority=0 "
        "head=2164656d6f2d6461 ret=0");
  cmd.insert(cmd.end(), {"unload nsid=fa_demo ret=0", "power" + level + " mode=1 ret=0", "close ret=0"});
  Calls load = {"open type=0 ret=0"};
  for (int i = 0; i < loads; ++i)
    load.insert(load.end(), {"load nsid=fss_demo image=64/2 ret=0", "unload nsid=fss_demo ret=0"});
  load.push_back("close ret=0");
  return {cmd, load};
}

class ServiceRecord : public testing::TestWithParam<RecordCase> {
 protected:
  void SetUp() override {
    ResetRoot();
    WriteStandardLibraries();
    for (const DemoCase& c : DemoCases()) WriteDemo(c);
    WriteLibrary("fa_demo_bin", "noop");  // the command mix sends with other buffers than case 23
    WriteLibrary("fss_demo_bin", "noop");
    WriteLibrary("rgb_remap_demo_bin", "remap", 0x00000E00u);
    WriteVendorFile("demo_lib", LibraryImage("add"));
    for (int i = 0; i < 3; ++i) WriteVendorFile("demo_data" + std::to_string(i), std::string(16, 'a' + i));
  }
};

TEST_P(ServiceRecord, ArgumentsReachTheService) {
  const RecordCase& c = GetParam();
  const RecordedRun run = RunRecorded(c.args);
  ASSERT_EQ(run.result.exit_code, StatusOfVerdict(run.result.out)) << run.result.err;
  if (!c.devices.empty()) {
    std::vector<Calls> expected = c.devices;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(PerDevice(run.calls), expected);
  } else {
    EXPECT_EQ(run.calls, c.calls);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceRecord,
    testing::Values(
        // Power levels: 5, and case 9's 6, for both hints.
        RecordCase{{"8"}, ProcessSteps("1", 5)}, RecordCase{{"9"}, ProcessSteps("1", 6)},
        // Case 10 sends without a library and stops at the failed send.
        RecordCase{{"10"},
                   {"open type=0 dev=1 ret=0",
                    std::string("send dev=1 nsid=testunsupportlib ") + kProcessSend + " ret=3"}},
        // Priorities 0 and 1, the argument buffer as the one extra, the fill bytes.
        RecordCase{{"13"}, LibFlow("libadd", 1048576, 0, "1212121212121212")},
        RecordCase{{"15"}, LibFlow("libmul", 1048576, 1, "0505050505050505")},
        RecordCase{{"16"}, LibFlow("libadd", 10, 0, "1212121212121212")},
        // The debug bytes: number and level, the level only with number 5; case 4 sends directly
        // with priority 2, case 5 over service memory with priority 1.
        RecordCase{{"4", "3", "7"},
                   {"open type=0 dev=1 ret=0",
                    "send_direct dev=1 nsid=debug in=1000/2 out=1000/2 extra=0 priority=2 head=0300000000000000 ret=0",
                    "close dev=1 ret=0"}},
        RecordCase{{"4", "5"},
                   {"open type=0 dev=1 ret=0",
                    "send_direct dev=1 nsid=debug in=1000/2 out=1000/2 extra=0 priority=2 head=0500000000000000 ret=0",
                    "close dev=1 ret=0"}},
        RecordCase{{"5", "5", "2"},
                   {"open type=0 dev=1 ret=0", "device_fd dev=1 ret=fd", "alloc size=4096 flags=0 ret=mem",
                    "alloc size=4096 flags=0 ret=mem",
                    "send dev=1 nsid=debug in=4096/5 out=4096/5 extra=0 priority=1 head=0500000002000000 ret=0",
                    "free mem=mem", "free mem=mem", "close dev=1 ret=0"}},
        RecordCase{{"19"}, UnifiedFlow("libadd_unified", 4000, "1212121212121212")},
        RecordCase{{"21"}, UnifiedFlow("libmul_unified", 1048576, "0505050505050505")},
        // Rgb remap: two buffers, no extras.
        RecordCase{{"22"},
                   {"open type=0 dev=1 ret=0", "power dev=1 level=5 mode=0 ret=0",
                    "load dev=1 nsid=rgb_remap_demo image=64/2 ret=0",
                    "send dev=1 nsid=rgb_remap_demo in=33177600/2 out=33177600/2 extra=0 priority=0 "
                    "head=03167860820b36f8 ret=0",
                    "unload dev=1 nsid=rgb_remap_demo ret=0", "power dev=1 level=5 mode=1 ret=0",
                    "close dev=1 ret=0"}},
        // Face analysis: seven buffers, five extras in order.
        RecordCase{{"23"},
                   {"open type=0 dev=1 ret=0", "power dev=1 level=5 mode=0 ret=0",
                    "load dev=1 nsid=fa_demo image=64/2 ret=0",
                    "send dev=1 nsid=fa_demo in=10/2 out=4/2 extra=5 extras=254256/2,10/2,124/2,6/2,424/2 "
                    "priority=0 head=2164656d6f2d6461 ret=0",
                    "unload dev=1 nsid=fa_demo ret=0", "power dev=1 level=5 mode=1 ret=0",
                    "close dev=1 ret=0"}},
        // The demo file case: three buffers give one extra, one buffer no output.
        RecordCase{{"37", "demo", "3"},
                   {"open type=0 dev=1 ret=0", "power dev=1 level=5 mode=0 ret=0",
                    "load dev=1 nsid=demo image=64/2 ret=0",
                    "send dev=1 nsid=demo in=16/2 out=16/2 extra=1 extras=16/2 priority=0 head=6161616161616161 ret=0",
                    "unload dev=1 nsid=demo ret=0", "power dev=1 level=5 mode=1 ret=0", "close dev=1 ret=0"}},
        RecordCase{{"37", "demo", "1"},
                   {"open type=0 dev=1 ret=0", "power dev=1 level=5 mode=0 ret=0",
                    "load dev=1 nsid=demo image=64/2 ret=0",
                    "send dev=1 nsid=demo in=16/2 out=- extra=0 priority=0 head=6161616161616161 ret=6",
                    "unload dev=1 nsid=demo ret=0", "power dev=1 level=5 mode=1 ret=0", "close dev=1 ret=0"}},
        // Two threads, each with its own device: cases 11 and 12 at the defaults.
        RecordCase{{"11"}, {}, {ProcessSteps("", 5), ProcessSteps("", 5, "test_lib1")}},
        RecordCase{{"12"}, {}, {ProcessSteps("", 5), ProcessSteps("", 5)}},
        // The command mix: the power level from the command line reaches only the command thread.
        RecordCase{{"32", "2", "3", "0", "0"}, {}, MixThreads(3, 2, 2)}));

}  // namespace

// The child-process helper: output streams, input, exit status, working folder, memory bound.
#include "process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

using testsupport::RunProcess;

testsupport::ProcessOptions Host() {
  testsupport::ProcessOptions options;
  options.emulate = false;
  return options;
}

TEST(ProcessTest, CapturesStreamsStatusAndInput) {
  testsupport::ProcessOptions options = Host();
  options.input = "typed\n";
  const auto r = RunProcess({"/bin/sh", "-c", "read x; echo out:$x; echo err >&2; exit 3"}, options);
  EXPECT_EQ(r.out, "out:typed\n");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.signal, 0);
}

TEST(ProcessTest, RunsInWorkingDirectoryWithEnvironment) {
  testsupport::TempDir dir;
  testsupport::ProcessOptions options = Host();
  options.working_dir = dir.str();
  options.env_set = {{"SUITE_PROBE", "42"}};
  const auto r = RunProcess({"/bin/sh", "-c", "pwd; echo $SUITE_PROBE"}, options);
  EXPECT_EQ(r.out, dir.path().string() + "\n42\n");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(ProcessTest, ReportsSignalAndTimeout) {
  testsupport::ProcessOptions options = Host();
  options.timeout_seconds = 0.5;
  const auto r = RunProcess({"/bin/sh", "-c", "sleep 5"}, options);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.signal, 9);
}

TEST(ProcessTest, KillsAChildPastItsMemoryBound) {
  testsupport::ProcessOptions options = Host();
  options.max_resident_bytes = std::size_t{32} << 20;
  // tail keeps all of a file that has no line break: /dev/zero without end.
  const auto r = RunProcess({"/usr/bin/tail", "/dev/zero"}, options);
  EXPECT_TRUE(r.memory_exceeded);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, 9);
}

}  // namespace

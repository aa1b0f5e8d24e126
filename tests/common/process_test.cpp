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

TEST(ProcessTest, BoundsTheProgramsOwnMemoryOnly) {
  testsupport::ProcessOptions options = Host();
  options.max_resident_bytes = std::size_t{64} << 20;
  // A test's own memory, copied into the child by fork, is gone at exec; the
  // variables keep the child a while between the two.
  const std::string held(std::size_t{256} << 20, 'x');
  for (int i = 0; i < 2000; ++i) options.env_set.emplace_back("SUITE_V" + std::to_string(i), "1");
  const auto r = RunProcess({"/bin/sh", "-c", "exit 0"}, options);
  EXPECT_FALSE(r.memory_exceeded);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(held.size(), std::size_t{256} << 20);
}

TEST(ProcessTest, ChildKeepsTheDefaultActionOfAClosedPipe) {
  // yes ignoring SIGPIPE would report the write error instead of ending quietly.
  const auto r = RunProcess({"/bin/sh", "-c", "yes | head -c 1 >/dev/null; echo ended"}, Host());
  EXPECT_EQ(r.out, "ended\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace

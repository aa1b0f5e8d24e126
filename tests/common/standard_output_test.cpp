// The end of a run: a failed write to standard output turns status 0 into 1 with one line.
#include "common/standard_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "temp_dir.h"

namespace {

// A full device of the test's own, not the machine's.
class StandardOutputDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::MakeFullDevice(full_); }
  testsupport::TempDir dir_;
  const std::string full_ = (dir_ / "full").string();
};

void RunWithOutputOn(const std::string& device, int status) {
  const int fd = open(device.c_str(), O_WRONLY | O_CREAT, 0600);
  if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) std::_Exit(99);
  std::cout << "a line" << std::endl;
  std::printf("more");
  std::exit(common::FinishStandardOutput("prog", status));
}

TEST_F(StandardOutputDeathTest, AFailedWriteEndsWithOneLineAndStatus1) {
  EXPECT_EXIT(RunWithOutputOn(full_, 0), ::testing::ExitedWithCode(1),
              "^prog: write error on standard output: No space left on device\n$");
  // A failure status is kept.
  EXPECT_EXIT(RunWithOutputOn(full_, 255), ::testing::ExitedWithCode(255),
              "write error on standard output");
  EXPECT_EXIT(RunWithOutputOn("/dev/null", 0), ::testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(RunWithOutputOn("/dev/null", 3), ::testing::ExitedWithCode(3), "^$");
}

TEST_F(StandardOutputDeathTest, AWriteThatFailedEarlierIsSeenAtTheEnd) {
  EXPECT_EXIT(
      {
        const int fd = open(full_.c_str(), O_WRONLY);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) std::_Exit(99);
        std::cout << "flushed and lost" << std::endl;  // nothing left pending
        std::exit(common::FinishStandardOutput("prog", 0));
      },
      ::testing::ExitedWithCode(1), "^prog: write error on standard output: No space left");
}

// Standard output appended to a file already at the size limit, SIGXFSZ
// ignored; the limit leaves room for the line on standard error.
void RunPastTheSizeLimit(const std::string& path) {
  testsupport::WriteFile(path, std::string(200, 'x'));
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = 200;
  if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || signal(SIGXFSZ, SIG_IGN) == SIG_ERR ||
      setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    std::_Exit(99);
  }
  std::cout << "a line longer than the limit";
  std::exit(common::FinishStandardOutput("prog", 0));
}

// The reason of a write that fails in std::cout's own flush.
TEST_F(StandardOutputDeathTest, AFailureInTheStreamsFlushKeepsItsReason) {
  EXPECT_EXIT(RunPastTheSizeLimit((dir_ / "out.txt").string()), ::testing::ExitedWithCode(1),
              "^prog: write error on standard output: File too large\n$");
}

TEST_F(StandardOutputDeathTest, AClosedStandardOutputIsAFailure) {
  EXPECT_EXIT(
      {
        close(STDOUT_FILENO);
        std::printf("x");
        std::exit(common::FinishStandardOutput("prog", 0));
      },
      ::testing::ExitedWithCode(1), "^prog: write error on standard output: Bad file descriptor");
}

}  // namespace

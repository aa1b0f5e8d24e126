// The end of a run: a failed write to standard output turns status 0 into 1 with one line.
#include "common/standard_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

void RunWithOutputOn(const char* device, int status) {
  const int fd = open(device, O_WRONLY);
  if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) std::_Exit(99);
  std::cout << "a line" << std::endl;
  std::printf("more");
  std::exit(common::FinishStandardOutput("prog", status));
}

TEST(StandardOutputDeathTest, AFailedWriteEndsWithOneLineAndStatus1) {
  EXPECT_EXIT(RunWithOutputOn("/dev/full", 0), ::testing::ExitedWithCode(1),
              "^prog: write error on standard output: No space left on device\n$");
  // A failure status is kept.
  EXPECT_EXIT(RunWithOutputOn("/dev/full", 255), ::testing::ExitedWithCode(255),
              "write error on standard output");
  EXPECT_EXIT(RunWithOutputOn("/dev/null", 0), ::testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(RunWithOutputOn("/dev/null", 3), ::testing::ExitedWithCode(3), "^$");
}

TEST(StandardOutputDeathTest, AWriteThatFailedEarlierIsSeenAtTheEnd) {
  EXPECT_EXIT(
      {
        const int fd = open("/dev/full", O_WRONLY);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) std::_Exit(99);
        std::cout << "flushed and lost" << std::endl;  // nothing left pending
        std::exit(common::FinishStandardOutput("prog", 0));
      },
      ::testing::ExitedWithCode(1), "^prog: write error on standard output: No space left");
}

TEST(StandardOutputDeathTest, AClosedStandardOutputIsAFailure) {
  EXPECT_EXIT(
      {
        close(STDOUT_FILENO);
        std::printf("x");
        std::exit(common::FinishStandardOutput("prog", 0));
      },
      ::testing::ExitedWithCode(1), "^prog: write error on standard output: Bad file descriptor");
}

}  // namespace

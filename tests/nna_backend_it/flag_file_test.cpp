// Unit tests of the flag-file check: a path that changes under it never makes it wait.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "report_file.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// "flags" is a link that another thread turns between a regular flag file and a
// FIFO without a writer as fast as it can, swapping it with "other": a check
// that looks at the path and then opens it again waits for a writer now and
// then, which a watchdog counts and ends by opening the FIFO itself.
TEST(FlagFileTest, PathTurnedIntoAFifoNeverWaits) {
  testsupport::TempDir work;
  testsupport::WriteFile(work / "regular", "--gtest_output=xml:from_file.xml\n");
  const std::string fifo = (work / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string flags = (work / "flags").string();
  const std::string other = (work / "other").string();
  fs::create_symlink("regular", flags);
  fs::create_symlink("fifo", other);

  std::atomic<bool> stop{false};
  std::atomic<int> turns{0};
  std::atomic<int> parses{0};
  std::atomic<int> waits{0};
  std::atomic<int> turnError{0};
  std::thread turner([&] {
    while (!stop) {
      if (::renameat2(AT_FDCWD, flags.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0) {
        turnError = errno;
        return;
      }
      ++turns;
    }
  });
  std::thread watchdog([&] {
    int seen = -1;
    for (int idle = 0; !stop; ++idle) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (parses != seen) {
        seen = parses;
        idle = 0;
      } else if (idle == 200) {
        ++waits;
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
      }
    }
  });

  std::string arg = "--gtest_flagfile=" + flags;
  char* argv[] = {nullptr, &arg[0], nullptr};
  while (turns == 0 && turnError == 0) std::this_thread::yield();
  int refused = 0;
  int read = 0;
  const int turnsBefore = turns;
  for (int i = 0; i < 50000 && waits == 0 && turns - turnsBefore < 20000; ++i, ++parses) {
    const velmor::FlagParse parse = velmor::ParseFlags("xml:", 2, argv);
    if (parse.Refused()) {
      ++refused;
      EXPECT_EQ(parse.reason, "Not a regular file");
    } else {
      ++read;
      EXPECT_EQ(parse.outputFlag, "xml:from_file.xml");
    }
  }
  stop = true;
  turner.join();
  watchdog.join();
  if (turnError != 0) {
    GTEST_SKIP() << "this file system cannot swap two names: " << std::strerror(turnError);
  }
  EXPECT_EQ(waits, 0);
  EXPECT_GT(refused, 0);
  EXPECT_GT(read, 0);
}

}  // namespace

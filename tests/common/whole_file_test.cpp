// The shared reader: regular files, streams, folders, read errors, bounds; the regular-file open.
#include "common/whole_file.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using common::FileLimits;
using common::ReadFailure;
using common::ReadWholeFile;

// The first bound applies to regular files and the second to streams, as the apart-bounds test
// shows. Here both are 1000, so the parameterized sizes refuse at 1001 on either path.
constexpr FileLimits kLimits{1000, 1000};

// A pipe's read end by path, fed `bytes` from a thread and then closed.
class FedPipe {
 public:
  // The writer loops over partial writes and stops on any failed write. Closing the write end lets
  // the reader see end of file. path() names the read end through /proc, so the reader opens it by
  // path as it would any file.
  explicit FedPipe(std::string bytes) {
    if (pipe(fds_) != 0) throw std::runtime_error("pipe");
    writer_ = std::thread([this, bytes = std::move(bytes)] {
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n = write(fds_[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      close(fds_[1]);
    });
  }
  // The read end is closed before join. A writer blocked on a full pipe that nobody drains would
  // otherwise keep join waiting forever.
  ~FedPipe() {
    close(fds_[0]);  // a writer still blocked gets EPIPE
    writer_.join();
  }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fds_[0]); }

 private:
  // fds_[0] is the read end, kept until destruction; fds_[1] is the write end, which only the
  // writer thread closes.
  int fds_[2] = {-1, -1};
  std::thread writer_;
};

struct SizeCase {
  const char* name;
  std::size_t size;
  ReadFailure failure;
};

class RegularAndStream : public ::testing::TestWithParam<SizeCase> {};

// The same bytes go through a regular file and through a pipe; both must read whole up to 1000 and
// both must refuse 1001. The reason text is checked on the regular result only.
TEST_P(RegularAndStream, ReadsUpToTheBoundAndRefusesOneBytePast) {
  const SizeCase& c = GetParam();
  const std::string bytes(c.size, 'x');
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "f", bytes);
  const auto regular = ReadWholeFile((dir / "f").c_str(), kLimits);
  EXPECT_EQ(regular.failure, c.failure);
  FedPipe pipe(bytes);
  const auto stream = ReadWholeFile(pipe.path().c_str(), kLimits);
  EXPECT_EQ(stream.failure, c.failure);
  if (c.failure == ReadFailure::kNone) {
    EXPECT_EQ(regular.file.view(), bytes);
    EXPECT_EQ(stream.file.view(), bytes);
  } else {
    EXPECT_EQ(common::ReadFailureReason(regular), "File too large");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RegularAndStream,
    ::testing::Values(SizeCase{"empty", 0, ReadFailure::kNone},
                      SizeCase{"small", 7, ReadFailure::kNone},
                      SizeCase{"at_bound", 1000, ReadFailure::kNone},
                      SizeCase{"past_bound", 1001, ReadFailure::kTooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

// The regular file is refused by its size before the prefix check runs, so read stays false. The
// pipe ignores the first bound of 10 and reads all 300000 bytes under the second.
TEST(WholeFileTest, StreamAndRegularBoundsApartAndLargeStreams) {
  testsupport::TempDir dir;
  const std::string bytes(300000, 'y');  // past the first stream buffer
  testsupport::WriteFile(dir / "f", bytes);
  // A regular file past its bound is refused by its size: not one byte is read.
  bool read = false;
  common::PrefixCheck check{1, [&](const unsigned char*, std::size_t) { return read = true; }};
  EXPECT_EQ(ReadWholeFile((dir / "f").c_str(), FileLimits{299999, 1 << 20}, &check).failure,
            ReadFailure::kTooLarge);
  EXPECT_FALSE(read);
  FedPipe pipe(bytes);
  const auto stream = ReadWholeFile(pipe.path().c_str(), FileLimits{10, 300000});
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream.file.view(), bytes);
}

// truncate makes a sparse file of 5 GiB without writing its bytes, so the refusal must come from
// its size alone.
TEST(WholeFileTest, RefusesAFileLargerThan32BitsByItsSize) {
  testsupport::TempDir dir;
  const std::string path = (dir / "sparse").string();
  testsupport::WriteFile(path, "");
  ASSERT_EQ(truncate(path.c_str(), (off_t{5} << 30)), 0);
  EXPECT_EQ(ReadWholeFile(path.c_str(), kLimits).failure, ReadFailure::kTooLarge);
}

// Reading /proc/self/mem at offset 0 fails with EIO, giving kRead with its errno kept. /dev/zero
// never ends, so it reaches the stream bound of 1000. A null path counts as a failed open.
TEST(WholeFileTest, ReportsWhatCannotBeRead) {
  testsupport::TempDir dir;
  const auto missing = ReadWholeFile((dir / "missing").c_str(), kLimits);
  EXPECT_EQ(missing.failure, ReadFailure::kOpen);
  EXPECT_EQ(common::ReadFailureReason(missing), "No such file or directory");
  const auto folder = ReadWholeFile(dir.str().c_str(), kLimits);
  EXPECT_EQ(folder.failure, ReadFailure::kDirectory);
  EXPECT_EQ(common::ReadFailureReason(folder), "Is a directory");
  const auto memory = ReadWholeFile("/proc/self/mem", kLimits);
  EXPECT_EQ(memory.failure, ReadFailure::kRead);
  EXPECT_EQ(memory.error, EIO);
  EXPECT_EQ(ReadWholeFile("/dev/zero", kLimits).failure, ReadFailure::kTooLarge);
  EXPECT_EQ(ReadWholeFile(nullptr, kLimits).failure, ReadFailure::kOpen);
}

// This /proc file gives no size, yet it is read whole until end of file within the 1 MiB bound.
TEST(WholeFileTest, ReadsFilesThatGiveNoSize) {
  const auto status = ReadWholeFile("/proc/self/status", FileLimits{1 << 20, 1 << 20});
  ASSERT_TRUE(status);
  EXPECT_NE(status.file.view().find("Name:"), std::string_view::npos);
}

// With a check of 4 bytes, the callback sees "abcd" once and the file is still kept whole.
// /dev/zero fails the check on its first byte, long before its huge bound. A 3-byte file is
// shorter than the check, so the callback is never called and the read succeeds.
TEST(WholeFileTest, PrefixCheckSeesTheFirstBytesOnly) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "f", "abcdef");
  std::string seen;
  common::PrefixCheck check{4, [&](const unsigned char* bytes, std::size_t size) {
                              seen.assign(reinterpret_cast<const char*>(bytes), size);
                              return bytes[0] == 'a';
                            }};
  const auto accepted = ReadWholeFile((dir / "f").c_str(), kLimits, &check);
  EXPECT_EQ(seen, "abcd");
  EXPECT_EQ(accepted.file.view(), "abcdef");
  // An endless device stops at the check, not at the bound.
  const auto zeros = ReadWholeFile("/dev/zero", FileLimits{0, uint64_t{1} << 40}, &check);
  EXPECT_EQ(zeros.failure, ReadFailure::kRejected);
  testsupport::WriteFile(dir / "short", "abc");
  seen.clear();
  EXPECT_TRUE(ReadWholeFile((dir / "short").c_str(), kLimits, &check));
  EXPECT_EQ(seen, "");
}

// ToStream takes over the descriptor that is moved into it. The zeroed buffer gives EXPECT_STREQ a
// terminator after the 3 bytes read.
TEST(OpenRegularFileTest, OpensARegularFileInBlockingMode) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "f", "abc");
  common::RegularFileOpen opened = common::OpenRegularFile((dir / "f").c_str());
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened.size, 3u);
  EXPECT_EQ(fcntl(opened.fd.get(), F_GETFL) & O_NONBLOCK, 0);
  const common::UniqueFile stream = common::ToStream(std::move(opened.fd), "rb");
  ASSERT_TRUE(stream);
  char bytes[8] = {};
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, stream.get()), 3u);
  EXPECT_STREQ(bytes, "abc");
}

// A FIFO and a device are kNotRegular with error 0 and a fixed reason. A folder and a missing path
// keep their errno. ReadRegularFile with a 1024 limit must fail the same way for each.
TEST(OpenRegularFileTest, RefusesWhatIsNoRegularFileWithoutWaiting) {
  testsupport::TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    ReadFailure failure;
    int error;
    const char* reason;
  };
  const Case cases[] = {
      {(dir / "fifo").string(), ReadFailure::kNotRegular, 0, "Not a regular file"},
      {"/dev/zero", ReadFailure::kNotRegular, 0, "Not a regular file"},
      {dir.str(), ReadFailure::kDirectory, EISDIR, "Is a directory"},
      {(dir / "missing").string(), ReadFailure::kOpen, ENOENT, "No such file or directory"},
  };
  for (const Case& c : cases) {
    alarm(30);  // a wait for the FIFO's writer would end the test here
    const common::RegularFileOpen opened = common::OpenRegularFile(c.path.c_str());
    alarm(0);
    EXPECT_EQ(opened.failure, c.failure) << c.path;
    EXPECT_EQ(opened.error, c.error) << c.path;
    EXPECT_FALSE(opened.fd) << c.path;
    EXPECT_EQ(common::ReadFailureReason(opened), c.reason) << c.path;
    alarm(30);
    const common::WholeFileRead read = common::ReadRegularFile(c.path.c_str(), 1024);
    alarm(0);
    EXPECT_EQ(read.failure, c.failure) << c.path;
    EXPECT_EQ(common::ReadFailureReason(read), c.reason) << c.path;
  }
  EXPECT_EQ(common::OpenRegularFile(nullptr).failure, ReadFailure::kOpen);
}

// Read whole up to its limit; one byte more is refused by the size, and a file
// under /proc that says 0 is read as it grows.
TEST(ReadRegularFileTest, ReadsARegularFileUpToItsLimit) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "at", std::string(100, 'a'));
  testsupport::WriteFile(dir / "past", std::string(101, 'a'));
  const common::WholeFileRead at = common::ReadRegularFile((dir / "at").c_str(), 100);
  ASSERT_TRUE(at);
  EXPECT_EQ(at.file.view(), std::string(100, 'a'));
  const common::WholeFileRead past = common::ReadRegularFile((dir / "past").c_str(), 100);
  EXPECT_EQ(past.failure, ReadFailure::kTooLarge);
  EXPECT_EQ(common::ReadFailureReason(past), "File too large");
  const common::WholeFileRead proc = common::ReadRegularFile("/proc/self/status", 1 << 20);
  ASSERT_TRUE(proc);
  EXPECT_NE(proc.file.view().find("Name:"), std::string_view::npos);
  // Even though this file gives no size, a limit of 4 bytes is passed while it is read, which
  // gives kTooLarge.
  EXPECT_EQ(common::ReadRegularFile("/proc/self/status", 4).failure, ReadFailure::kTooLarge);
}

}  // namespace

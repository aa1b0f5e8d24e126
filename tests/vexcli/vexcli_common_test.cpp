// vexcli's shared case functions in process: file readers, dumps, prints, delay, tag-run sums.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "case_common.h"
#include "case_main.h"
#include "case_mem.h"
#include "case_vdsp.h"
#include "temp_dir.h"
#include "vexcli_fixture.h"

namespace {

using namespace vexcli_test;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class VexcliFiles : public ::testing::Test {
 protected:
  // Every test starts from an empty fixture root. Out ends the capture that CaptureStdout began,
  // so each capture is read exactly once.
  void SetUp() override { ResetRoot(); }
  static std::string Out() { return NormaliseLines(GetCapturedStdout()); }

  // Every reader of lib/firmware on `name` prints `lines` and fails, touching neither the
  // descriptor's memory nor a descriptor to be filled.
  static void ExpectEveryFirmwareReaderRefuses(const char* name, const std::string& lines) {
    // The 0xee bytes and the size 99 are sentinels: any write by a reader would change them.
    std::vector<uint8_t> buf(7, 0xee);
    zevo_vdsp_client_inout d{};
    d.viraddr = buf.data();
    d.size = 7;
    zevo_vdsp_client_inout untouched{};
    untouched.size = 99;
    CaptureStdout();
    // Each of the five readers prints one line, in call order, so `lines` must follow this order.
    EXPECT_EQ(get_file_size(name), 0);
    EXPECT_EQ(read_file_data(buf.data(), 7, name), -1);
    EXPECT_EQ(read_buf_data(&d, name), -1);
    EXPECT_EQ(alloc_read_buf_data(&untouched, name), nullptr);
    EXPECT_EQ(alloc_read_buf_data_unified(&untouched, name, -1), nullptr);
    EXPECT_EQ(Out(), lines);
    EXPECT_EQ(buf, std::vector<uint8_t>(7, 0xee));
    EXPECT_EQ(untouched.size, 99u);
  }
};

TEST_F(VexcliFiles, FileSize) {
  WriteFirmwareFile("seven", "1234567");
  CaptureStdout();
  EXPECT_EQ(get_file_size("seven"), 7);
  EXPECT_EQ(get_file_size("missing"), 0);
  // get_file_size names a missing file without ".bin", unlike the readers below.
  EXPECT_EQ(Out(), "[get_file_size:L] file size:7\n[get_file_size:L] fopen missing failed\n");
}

TEST_F(VexcliFiles, ReadFileDataNeedsTheExactSize) {
  WriteFirmwareFile("data", "abcdefgh");
  std::vector<uint8_t> buf(7, 0xee);
  CaptureStdout();
  // read_file_data accepts only a size equal to the file's. On a mismatch it returns -1 and leaves
  // the buffer untouched.
  EXPECT_EQ(read_file_data(buf.data(), 7, "data"), -1);  // file one byte longer
  EXPECT_EQ(buf, std::vector<uint8_t>(7, 0xee));
  buf.resize(8);
  EXPECT_EQ(read_file_data(buf.data(), 8, "data"), 0);
  EXPECT_EQ(read_file_data(buf.data(), 8, "missing"), -1);
  EXPECT_EQ(Out(),
            "[read_file_data:L] read data.bin fail, file_size:8, input size:7\n"
            "[read_file_data:L] read data.bin succeeded, size:8\n"
            "[read_file_data:L] fopen missing.bin failed\n");
  EXPECT_EQ(std::string(buf.begin(), buf.end()), "abcdefgh");
}

// read_buf_data copies the smaller of the file size and the descriptor size and returns 0 either
// way, with a warning when they differ. For example, 7 gets "abcdefg" and leaves the eighth '.',
// while 12 gets 8 bytes and leaves four '.'.
TEST_F(VexcliFiles, ReadBufDataReadsTheSmallerSize) {
  WriteFirmwareFile("data", "abcdefgh");
  char mem[16];
  memset(mem, '.', sizeof mem);
  zevo_vdsp_client_inout d{};
  d.viraddr = mem;
  d.size = 7;
  CaptureStdout();
  EXPECT_EQ(read_buf_data(&d, "data"), 0);  // the whole descriptor, with a warning
  EXPECT_EQ(std::string(mem, 8), "abcdefg.");
  d.size = 12;
  EXPECT_EQ(read_buf_data(&d, "data"), 0);
  EXPECT_EQ(std::string(mem, 12), "abcdefgh....");
  d.size = 8;
  EXPECT_EQ(read_buf_data(&d, "data"), 0);
  EXPECT_EQ(read_buf_data(&d, "missing"), -1);
  d.viraddr = nullptr;  // a buffer that was not obtained is never written
  EXPECT_EQ(read_buf_data(&d, "data"), -1);
  EXPECT_EQ(Out(),
            "[read_buf_data:L] Warning: read data.bin succeeded, filesize:8, buf->size:7\n"
            "[read_buf_data:L] Warning: read data.bin succeeded, filesize:8, buf->size:12\n"
            "[read_buf_data:L] read data.bin succeeded, size:8\n"
            "[read_buf_data:L] fopen missing.bin failed\n"
            "[read_buf_data:L] no buffer for data.bin\n");
}

// The vendor readers take the vendor file, not the firmware file with the same name. The
// allocating reader sizes a DMABUF (flag 2) to the file, and the caller frees it through the
// returned handle.
TEST_F(VexcliFiles, VendorBinReaders) {
  WriteVendorFile("demo", "vendor!");
  WriteFirmwareFile("demo", "firmware");
  char mem[7] = {};
  zevo_vdsp_client_inout d{};
  d.viraddr = mem;
  d.size = 7;
  CaptureStdout();
  EXPECT_EQ(read_buf_data_path_bin(&d, "demo"), 0);
  zevo_vdsp_client_inout a{};
  void* handle = alloc_read_buf_data_path_bin(&a, "demo");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(a.viraddr), a.size), "vendor!");
  EXPECT_EQ(a.flag, 2u);
  zevo_free_ext_mem(handle);
  EXPECT_EQ(Out(),
            "[read_buf_data_path_bin:L] read demo.bin succeeded, size:7\n"
            "alloc mem[DMABUF] size[7]\n"
            "[alloc_read_buf_data_path_bin:L] read demo.bin succeeded, size:7\n"
            "free mem[DMABUF]\n");
  EXPECT_EQ(std::string(mem, 7), "vendor!");
}

// alloc_read_buf_data fills size, flag, fd and viraddr from the file. When the file is missing it
// returns null and leaves the descriptor as it was.
TEST_F(VexcliFiles, AllocReadBufData) {
  WriteFirmwareFile("image", "0123456789");
  zevo_vdsp_client_inout d{};
  CaptureStdout();
  void* handle = alloc_read_buf_data(&d, "image");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(d.size, 10u);
  EXPECT_EQ(d.flag, 2u);
  EXPECT_GE(d.fd, 0);
  EXPECT_EQ(std::string(static_cast<char*>(d.viraddr), 10), "0123456789");
  zevo_free_ext_mem(handle);
  zevo_vdsp_client_inout untouched{};
  untouched.size = 99;
  EXPECT_EQ(alloc_read_buf_data(&untouched, "missing"), nullptr);
  EXPECT_EQ(untouched.size, 99u);
  EXPECT_EQ(Out(),
            "alloc mem[DMABUF] size[10]\n[alloc_read_buf_data:L] read image.bin succeeded, size:10\n"
            "free mem[DMABUF]\n[alloc_read_buf_data:L] fopen missing.bin failed\n");
}

// Given the opened device's fd, the buffer comes from service memory with flag 5 and is freed with
// zevo_vdsp_free_mem. With fd -1 it returns null and prints no line, but size 3 and fd -1 have
// already been written.
TEST_F(VexcliFiles, AllocReadBufDataUnifiedUsesServiceMemory) {
  WriteFirmwareFile("image", "abc");
  vdsp_device_handle h{};
  ASSERT_EQ(zevo_cavdsp_open_device(0, &h), 0);
  zevo_vdsp_client_inout d{};
  CaptureStdout();
  void* mem = alloc_read_buf_data_unified(&d, "image", zevo_cavdsp_get_device_fd(&h));
  zevo_vdsp_client_inout bad{};
  EXPECT_EQ(alloc_read_buf_data_unified(&bad, "image", -1), nullptr);
  EXPECT_EQ(Out(), "[alloc_read_buf_data_unified:L] read image.bin succeeded, size:3\n");
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(d.flag, 5u);
  EXPECT_EQ(std::string(static_cast<char*>(d.viraddr), 3), "abc");
  EXPECT_EQ(bad.size, 3u);
  EXPECT_EQ(bad.fd, -1);
  zevo_vdsp_free_mem(mem);
  EXPECT_EQ(zevo_cavdsp_close_device(&h), 0);
}

TEST_F(VexcliFiles, AFileTooLargeForA32BitSizeIsRefusedByEveryReader) {
  // Sparse: 2 GiB, the first size past a signed 32-bit one, and 4 GiB and 7 bytes, which a size
  // cut to 32 bits would read as 7.
  const std::string big = (FirmwareDir() / "big.bin").string();
  const std::string refused = "big.bin too large, file size above 2147483647 bytes\n";
  // Each size first rewrites the file as one byte, then truncate extends it sparsely, so the test
  // writes no real data.
  for (const off_t size : {off_t{1} << 31, (off_t{1} << 32) + 7}) {
    testsupport::WriteFile(big, "x");
    ASSERT_EQ(truncate(big.c_str(), size), 0);
    ExpectEveryFirmwareReaderRefuses("big", "[get_file_size:L] " + refused + "[read_file_data:L] " + refused +
                                                "[read_buf_data:L] " + refused + "[alloc_read_buf_data:L] " +
                                                refused + "[alloc_read_buf_data_unified:L] " + refused);
  }
}

// One byte less, the largest size that fits, is taken: sized, and read where a reader needs only some
// of it (sparse, so it takes no room; nothing here reads 2 GiB).
TEST_F(VexcliFiles, AFileOfTheLargest32BitSizeIsTaken) {
  const std::string big = (FirmwareDir() / "big.bin").string();
  testsupport::WriteFile(big, "x");
  // INT32_MAX bytes, sparse apart from the first byte "x".
  ASSERT_EQ(truncate(big.c_str(), off_t{INT32_MAX}), 0);
  std::vector<uint8_t> buf(7, 0xee);
  zevo_vdsp_client_inout d{};
  d.viraddr = buf.data();
  d.size = 7;
  CaptureStdout();
  EXPECT_EQ(get_file_size("big"), INT32_MAX);
  EXPECT_EQ(read_file_data(buf.data(), 7, "big"), -1);  // the size differs: nothing read
  EXPECT_EQ(read_buf_data(&d, "big"), 0);
  EXPECT_EQ(Out(),
            "[get_file_size:L] file size:2147483647\n"
            "[read_file_data:L] read big.bin fail, file_size:2147483647, input size:7\n"
            "[read_buf_data:L] Warning: read big.bin succeeded, filesize:2147483647, buf->size:7\n");
  // Only the first byte holds data; the rest of the sparse file reads as zeros.
  EXPECT_EQ(buf, (std::vector<uint8_t>{'x', 0, 0, 0, 0, 0, 0}));
}

// A FIFO that held an open would hang the test: the alarm ends it instead.
constexpr unsigned kHangSeconds = 30;

// A path that opens but gives no data: every reader prints the line of a file that does not
// open with the reason, and fails without touching a buffer or a descriptor.
struct Unreadable {
  // `label` names the test; `make` creates the path; `reason` is the text expected after " failed:
  // ".
  const char* label;
  void (*make)(const std::filesystem::path& path);
  const char* reason;
};

// Shows the label instead of the raw bytes of the struct in test output.
void PrintTo(const Unreadable& u, std::ostream* os) { *os << u.label; }

class VexcliUnreadableFile : public VexcliFiles, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(VexcliUnreadableFile, EveryReaderNamesItWithTheReason) {
  // The alarm ends the process if a FIFO open blocks; alarm(0) at the end cancels it.
  alarm(kHangSeconds);
  GetParam().make(FirmwareDir() / "bad.bin");
  const std::string failed = std::string(" failed: ") + GetParam().reason + "\n";
  ExpectEveryFirmwareReaderRefuses("bad", "[get_file_size:L] fopen bad" + failed +
                                              "[read_file_data:L] fopen bad.bin" + failed +
                                              "[read_buf_data:L] fopen bad.bin" + failed +
                                              "[alloc_read_buf_data:L] fopen bad.bin" + failed +
                                              "[alloc_read_buf_data_unified:L] fopen bad.bin" + failed);
  // The same path kind placed in the vendor directory must make both vendor readers fail, leaving
  // the buffer and the descriptor size alone.
  GetParam().make(VendorBinDir() / "bad.bin");
  std::vector<uint8_t> buf(7, 0xee);
  zevo_vdsp_client_inout d{};
  d.viraddr = buf.data();
  d.size = 7;
  CaptureStdout();
  EXPECT_EQ(read_buf_data_path_bin(&d, "bad"), -1);
  EXPECT_EQ(alloc_read_buf_data_path_bin(&d, "bad"), nullptr);
  EXPECT_EQ(Out(), "[read_buf_data_path_bin:L] fopen bad.bin" + failed +
                       "[alloc_read_buf_data_path_bin:L] fopen bad.bin" + failed);
  EXPECT_EQ(buf, std::vector<uint8_t>(7, 0xee));
  EXPECT_EQ(d.size, 7u);
  alarm(0);
}

void MakeDirectory(const std::filesystem::path& path) { std::filesystem::create_directory(path); }
// Without a writer: the readers must neither wait for one nor read.
void MakeFifo(const std::filesystem::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }
// /dev/zero opens but is a character device, so it is refused as not a regular file.
void LinkDevZero(const std::filesystem::path& path) { std::filesystem::create_symlink("/dev/zero", path); }
// A regular file by its mode and size 0, whose first byte does not read.
void LinkProcSelfMem(const std::filesystem::path& path) { std::filesystem::create_symlink("/proc/self/mem", path); }

// The generator names each instance after its label, for example Paths/VexcliUnreadableFile.fifo/0
// becomes .../fifo.
INSTANTIATE_TEST_SUITE_P(Paths, VexcliUnreadableFile,
                         ::testing::Values(Unreadable{"directory", MakeDirectory, "Is a directory"},
                                           Unreadable{"fifo", MakeFifo, "not a regular file"},
                                           Unreadable{"dev_zero", LinkDevZero, "not a regular file"},
                                           Unreadable{"proc_self_mem", LinkProcSelfMem, "Input/output error"}),
                         [](const ::testing::TestParamInfo<Unreadable>& info) { return std::string(info.param.label); });

// dump_to_file writes to <FirmwareDir>/<name>_diff.bin and returns the bytes written. A length of
// 0 still creates an empty file, and a failed open names only `name`, not the full path.
TEST_F(VexcliFiles, DumpToFile) {
  CaptureStdout();
  EXPECT_EQ(dump_to_file("xyz", 0, "empty"), 0);
  EXPECT_EQ(dump_to_file("xyz", 3, "three"), 3);
  EXPECT_EQ(dump_to_file("xyz", 3, "no_dir/three"), 0);
  const std::string dir = FirmwareDir().string();
  EXPECT_EQ(Out(), "[dump_to_file:L] dump file:" + dir + "/empty_diff.bin , data:0\n"
                   "[dump_to_file:L] dump file:" + dir + "/three_diff.bin , data:3\n"
                   "[dump_to_file:L] fopen no_dir/three failed\n");
  EXPECT_EQ(testsupport::ReadFile(FirmwareDir() / "empty_diff.bin"), "");
  EXPECT_EQ(testsupport::ReadFile(FirmwareDir() / "three_diff.bin"), "xyz");
}

// A dump counts only the bytes that reached its file.
struct DumpTarget {
  // `opens` tells whether the dump's open succeeds, which decides the expected log line.
  const char* label;
  void (*make)(const std::filesystem::path& path);
  bool opens;
};

void PrintTo(const DumpTarget& t, std::ostream* os) { *os << t.label; }

class VexcliDumpTarget : public VexcliFiles, public ::testing::WithParamInterface<DumpTarget> {};

// A full device opens but takes no bytes, so 0 is returned with a "data:0" line. A directory and a
// FIFO without a reader do not open at all.
TEST_P(VexcliDumpTarget, CountsNothingThatDidNotReachTheFile) {
  alarm(kHangSeconds);
  const std::filesystem::path target = FirmwareDir() / "out_diff.bin";
  GetParam().make(target);
  const auto type = std::filesystem::symlink_status(target).type();
  CaptureStdout();
  EXPECT_EQ(dump_to_file("xyz", 3, "out"), 0);
  alarm(0);
  EXPECT_EQ(Out(), GetParam().opens ? "[dump_to_file:L] dump file:" + target.string() + " , data:0\n"
                                    : std::string("[dump_to_file:L] fopen out failed\n"));
  // Compares symlink_status, not status, so a link turned into a regular file would be caught.
  EXPECT_EQ(std::filesystem::symlink_status(target).type(), type);  // a link stays a link
}

// A link to a full device of the test's own.
void LinkFullDevice(const std::filesystem::path& path) {
  // The link target is relative ("full"), so it resolves next to the link.
  testsupport::MakeFullDevice(path.parent_path() / "full");
  std::filesystem::create_symlink("full", path);
}

INSTANTIATE_TEST_SUITE_P(Paths, VexcliDumpTarget,
                         ::testing::Values(DumpTarget{"full_device", LinkFullDevice, true},
                                           DumpTarget{"directory", MakeDirectory, false},
                                           DumpTarget{"fifo_without_reader", MakeFifo, false}),
                         [](const ::testing::TestParamInfo<DumpTarget>& info) { return std::string(info.param.label); });

// A dump replaces a regular file whole, through a link that stays a link.
TEST_F(VexcliFiles, ADumpThroughALinkReplacesItsFile) {
  WriteFirmwareFile("kept", "previous contents");
  std::filesystem::create_symlink("kept.bin", FirmwareDir() / "linked_diff.bin");
  CaptureStdout();
  // The 17-byte previous contents become exactly "xyz", so the file is truncated, not overwritten
  // in place.
  EXPECT_EQ(dump_to_file("xyz", 3, "linked"), 3);
  EXPECT_EQ(Out(), "[dump_to_file:L] dump file:" + (FirmwareDir() / "linked_diff.bin").string() + " , data:3\n");
  EXPECT_TRUE(std::filesystem::is_symlink(FirmwareDir() / "linked_diff.bin"));
  EXPECT_EQ(testsupport::ReadFile(FirmwareDir() / "kept.bin"), "xyz");
}

TEST_F(VexcliFiles, AFifoWithAReaderGetsTheWholeDump) {
  alarm(kHangSeconds);
  const std::filesystem::path fifo = FirmwareDir() / "piped_diff.bin";
  MakeFifo(fifo);
  // 1 MiB, so the dump must block until the reader drains the pipe.
  const std::string data(1 << 20, 'd');  // many times what a pipe holds
  std::string got;
  std::thread reader([&] {
    FILE* f = fopen(fifo.c_str(), "rb");
    if (f == nullptr) return;
    // Late, so that the dump finds the pipe full and has to wait for room.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) got.append(chunk, n);
    fclose(f);
  });
  // The reader's open comes first: without it the dump does not open.
  while (true) {
    CaptureStdout();
    const int32_t n = dump_to_file(data.data(), static_cast<int32_t>(data.size()), "piped");
    const std::string out = Out();
    // Only this exact failure is retried, every millisecond, until the reader has opened. Any
    // other result ends the loop and is checked.
    if (n == 0 && out == "[dump_to_file:L] fopen piped failed\n") {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    EXPECT_EQ(n, static_cast<int32_t>(data.size()));
    EXPECT_EQ(out, "[dump_to_file:L] dump file:" + fifo.string() + " , data:1048576\n");
    break;
  }
  reader.join();
  EXPECT_EQ(got, data);
  alarm(0);
}

// The fields print in a fixed order, with phy_addr in hex without a prefix. Bytes are i × 8, so
// byte 32 wraps to 00. That shows 32 bytes on the first line and the 33rd on its own, and a length
// of 0 prints only a newline.
TEST(VexcliPrints, VdspBufAndBufData) {
  zevo_vdsp_client_inout d[1] = {};
  d[0].fd = 7;
  d[0].viraddr = nullptr;
  d[0].phy_addr = 0xab;
  d[0].size = 100;
  d[0].flag = 2;
  std::vector<uint8_t> bytes(33);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 8);
  CaptureStdout();
  printf_vdsp_buf(d, 1);
  printf_buf_data(bytes.data(), 33);
  printf_buf_data(bytes.data(), 0);
  EXPECT_EQ(NormaliseLines(GetCapturedStdout()),
            "[printf_vdsp_buf:L]  vdsp buf info,num:1 \n"
            "[printf_vdsp_buf:L]  buf[0]-fd:7\n"
            "[printf_vdsp_buf:L]  buf[0]-viraddr:(nil)\n"
            "[printf_vdsp_buf:L]  buf[0]-phy_addr:ab\n"
            "[printf_vdsp_buf:L]  buf[0]-size:100\n"
            "[printf_vdsp_buf:L]  buf[0]-flag:2\n"
            "00 08 10 18 20 28 30 38 40 48 50 58 60 68 70 78 80 88 90 98 a0 a8 b0 b8 c0 c8 d0 d8 "
            "e0 e8 f0 f8 \n00 \n\n");
}

TEST(VexcliPrints, DelayCycleCountsNSquared) {
  CaptureStdout();
  // delay_cycle prints n × n for positive n (100 gives 10000) and 0 for zero or negative n.
  delay_cycle(100);
  delay_cycle(0);
  delay_cycle(-3);
  EXPECT_EQ(NormaliseLines(GetCapturedStdout()),
            "[delay_cycle:L] delay cycle:10000\n[delay_cycle:L] delay cycle:0\n"
            "[delay_cycle:L] delay cycle:0\n");
}

int32_t returns0(void*) { return 0; }
int32_t returns1(void*) { return 1; }
int32_t returns2(void*) { return 2; }

TEST(VexcliTagRun, SumsTheResultsAndSkipsRowsWithoutHandlers) {
  // Row 0 is always skipped, as are rows of another tag and rows without a handler. This leaves
  // rows 1, 3 and 5, whose codes 2 + 0 + 1 give 3. The printed "fail" figure is that sum, while
  // the pass count is the number of rows returning 0.
  const case_entry table[] = {
      {TAG_USER, "row 0 never runs", returns2}, {TAG_USER, "two", returns2},
      {TAG_ALGO, "other tag", returns1},        {TAG_USER, "zero", returns0},
      {TAG_USER, "no handler", nullptr},        {TAG_USER, "one", returns1},
  };
  case_args args{};
  CaptureStdout();
  EXPECT_EQ(run_tag_case_in(table, 6, TAG_USER, &args), 3);
  EXPECT_EQ(GetCapturedStdout(),
            "\n*************************************\ncase id(1:two)\ncase id(1):failed\n"
            "\n*************************************\ncase id(3:zero)\ncase id(3):succeeded\n"
            "\n*************************************\ncase id(5:one)\ncase id(5):failed\n"
            "Run case tag(TAG_USER), case pass:1,  case fail:3\n");
}

int32_t returns_max(void*) { return INT32_MAX; }

TEST(VexcliTagRun, HugeCodesWrapInsteadOfOverflowing) {
  const case_entry table[] = {
      {TAG_USER, "row 0", nullptr}, {TAG_USER, "max", returns_max}, {TAG_USER, "one", returns1}};
  case_args args{};
  CaptureStdout();
  // INT32_MAX + 1 wraps to INT32_MIN, which is both the return value and the printed fail figure.
  EXPECT_EQ(run_tag_case_in(table, 3, TAG_USER, &args), INT32_MIN);
  EXPECT_NE(GetCapturedStdout().find("case pass:0,  case fail:-2147483648\n"), std::string::npos);
}

int32_t returns_minus1(void*) { return -1; }

// Codes of both signs that add up to 0 still fail the run; the printed figure stays their sum.
TEST(VexcliTagRun, FailuresThatAddUpToZeroStillFail) {
  const case_entry table[] = {
      {TAG_USER, "row 0", nullptr}, {TAG_USER, "one", returns1}, {TAG_USER, "minus one", returns_minus1}};
  case_args args{};
  CaptureStdout();
  // The printed figure is 1 + (-1) = 0, yet the return is 1. With two rows only the code 1 runs,
  // giving 1; with one row only row 0 remains and nothing runs, giving 0.
  EXPECT_EQ(run_tag_case_in(table, 3, TAG_USER, &args), 1);
  EXPECT_NE(GetCapturedStdout().find("case pass:0,  case fail:0\n"), std::string::npos);
  CaptureStdout();
  EXPECT_EQ(run_tag_case_in(table, 2, TAG_USER, &args), 1);
  EXPECT_EQ(run_tag_case_in(table, 1, TAG_USER, &args), 0);  // no case run, none failed
  // Ends the second capture; its text is not checked.
  GetCapturedStdout();
}

TEST(VexcliProcessSetups, DefaultNsidAndLoadWithoutUnload) {
  ResetRoot();
  WriteStandardLibraries();
  CaptureStdout();
  // The send to "debug" may succeed or fail, depending on the service's answer to the 0xBB input.
  // The result (0 or 1) and the close line are checked against whichever happened.
  const int32_t debug = test_process_send_default_nsid(nullptr);
  std::string out = NormaliseLines(GetCapturedStdout());
  // No image is read and nothing is loaded: the send goes straight to "debug", whose
  // answer to the process input (0xBB bytes) is the service's affair.
  EXPECT_NE(out.find("alloc mem[DMABUF] size[81920]\nalloc mem[DMABUF] size[81920]\n"
                     "[vdsp_process:L] open device, ret:succeeded\n"
                     "[vdsp_process:L] send cmd nsid:debug ret:"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("] load library"), std::string::npos);
  if (out.find("send cmd nsid:debug ret:succeeded") != std::string::npos) {
    EXPECT_EQ(debug, 0);
    EXPECT_NE(out.find("[vdsp_process:L] close device, ret:succeeded\n"), std::string::npos);
  } else {
    EXPECT_EQ(debug, 1);
  }

  CaptureStdout();
  // The library is loaded and used, then the device is closed with no unload, and the setup still
  // returns 0.
  EXPECT_EQ(test_process_load_send_without_unload(nullptr), 0);
  out = NormaliseLines(GetCapturedStdout());
  EXPECT_NE(out.find("[vdsp_process:L] load library[test_lib], ret:succeeded\n"
                     "[vdsp_process:L] send cmd nsid:test_lib ret:succeeded\n"
                     "[vdsp_process:L] close device, ret:succeeded\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("] unload library"), std::string::npos);
}

TEST(VexcliProcessSetups, ParameterChecks) {
  test_para p;
  CaptureStdout();
  reset_test_para(&p);
  // Defaults pass, and a null libname still passes. A negative count or a null nsid gives 1.
  EXPECT_EQ(check_test_para(&p), 0);
  p.libname = nullptr;
  EXPECT_EQ(check_test_para(&p), 0);
  p.close_cnt = -1;
  EXPECT_EQ(check_test_para(&p), 1);
  p.close_cnt = 0;
  p.nsid = nullptr;
  EXPECT_EQ(check_test_para(&p), 1);
  // Both overloads refuse a null parameter: the typed one returns not_run, and the thread entry
  // returns null after printing "Null test para!".
  EXPECT_EQ(vdsp_process(static_cast<test_para*>(nullptr)), process_end::not_run);
  EXPECT_EQ(vdsp_process(static_cast<void*>(nullptr)), nullptr);
  p.cycle = 0;
  p.nsid = "test_lib";
  // A cycle count of 0 returns done with flag 0 and never opens the device.
  EXPECT_EQ(vdsp_process(&p), process_end::done);  // a cycle of 0 runs no step
  EXPECT_EQ(p.flag, 0u);
  const std::string out = NormaliseLines(GetCapturedStdout());
  EXPECT_NE(out.find("[check_test_para:L] para error, please check!\n[check_test_para:L] para error"),
            std::string::npos);
  EXPECT_NE(out.find("[vdsp_process:L] Null test para!\n"), std::string::npos);
  EXPECT_EQ(out.find("open device"), std::string::npos);
}

TEST(VexcliProcessSetups, CyclesCountDownAndANegativeCycleNeverDoes) {
  // A null spec clears the failures; a false return means the service library has no failure
  // control, so the test is skipped.
  if (!SetServiceFailures(nullptr)) GTEST_SKIP() << "the service library has no failure control";
  test_para p;
  CaptureStdout();
  reset_test_para(&p);
  p.libname = nullptr;
  p.open_cnt = p.close_cnt = 1;
  p.cycle = 2;
  // Two cycles of open and close: flag stays 0 and cycle counts down to 0.
  vdsp_process(&p);
  EXPECT_EQ(p.flag, 0u);
  EXPECT_EQ(p.cycle, 0);
  // Without limit the run goes on until a call fails, here the third open, and the count stays.
  for (const int32_t cycle : {-1, INT32_MIN}) {
    // Each setting restarts the count, so each negative run opens twice before its third open
    // fails. That gives 2 (first run) + 2 + 2 = 6 successful opens.
    ASSERT_TRUE(SetServiceFailures("open:*:3"));
    p.cycle = cycle;
    vdsp_process(&p);
    EXPECT_EQ(p.flag, 1u);
    EXPECT_EQ(p.cycle, cycle);
  }
  SetServiceFailures(nullptr);
  const std::string out = NormaliseLines(GetCapturedStdout());
  size_t opened = 0;
  for (size_t pos = out.find("open device, ret:succeeded"); pos != std::string::npos;
       pos = out.find("open device, ret:succeeded", pos + 1))
    ++opened;
  EXPECT_EQ(opened, 2u + 2u + 2u) << out;
  EXPECT_NE(out.find("[vdsp_process:L] open device, ret:failed\n"), std::string::npos) << out;
}

}  // namespace

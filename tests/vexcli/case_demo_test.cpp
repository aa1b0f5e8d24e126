// vexcli demo file case 37: a user's library and data files from the vendor folder, sent once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_output.h"
#include "vexcli_fixture.h"

namespace {

using namespace vexcli_test;

const char kName[] = "test demo(ca+dma)";

class DemoFileCase : public testing::Test {
 protected:
  // Runs before every test here and before each DemoRoles instance, which derives from this
  // fixture.
  void SetUp() override { ResetRoot(); }
  // "<lib>_lib" performing `op`, and `files` data files "<lib>_data<i>" of 16 bytes.
  static void WriteDemoFiles(const std::string& lib, const std::string& op, int files) {
    WriteVendorFile(lib + "_lib", LibraryImage(op));
    // Data file i holds 16 copies of 'a' + i: file 0 is all 'a', file 2 all 'c'.
    for (int i = 0; i < files; ++i) WriteVendorFile(lib + "_data" + std::to_string(i), std::string(16, 'a' + i));
  }
};

TEST_F(DemoFileCase, WithoutNameAndCountPrintsHelpAndFails) {
  // A library name with no buffer count prints the help and fails without opening the device.
  EXPECT_EQ(NormaliseLines(RunVexcli({"37", "demo"}).out),
            "test caseid :37\n"
            "[test_demo_file:L] please input param (libname) (bufffer number)\n"
            "[test_demo_file:L] push data before test: libname_lib.bin/libname_data*.bin\n" +
                Verdict("37", kName, false));
}

// The 64-byte image is allocated and loaded before the three 16-byte data buffers. The data
// buffers are freed before the unload and the image's buffer after it, then the power hint is
// released and the device closed.
TEST_F(DemoFileCase, ThreeBuffersAreInputOutputAndOneExtra) {
  WriteDemoFiles("demo", "add", 3);
  const auto r = RunVexcli({"37", "demo", "3"});
  EXPECT_EQ(NormaliseLines(r.out),
            "test caseid :37\n"
            "[test_demo_process:L] open device, ret:succeeded\n"
            "[test_demo_process:L] power hint acquire, ret:succeeded\n"
            "alloc mem[DMABUF] size[64]\n"
            "[alloc_read_buf_data_path_bin:L] read demo_lib.bin succeeded, size:64\n"
            "[test_demo_process:L] load library[demo], ret:succeeded\n"
            "alloc mem[DMABUF] size[16]\n"
            "[alloc_read_buf_data_path_bin:L] read demo_data0.bin succeeded, size:16\n"
            "alloc mem[DMABUF] size[16]\n"
            "[alloc_read_buf_data_path_bin:L] read demo_data1.bin succeeded, size:16\n"
            "alloc mem[DMABUF] size[16]\n"
            "[alloc_read_buf_data_path_bin:L] read demo_data2.bin succeeded, size:16\n"
            "[test_demo_process:L] send cmd libname:demo ret:succeeded\n"
            "free mem[DMABUF]\nfree mem[DMABUF]\nfree mem[DMABUF]\n"
            "[test_demo_process:L] unload library[demo], ret:succeeded\n"
            "free mem[DMABUF]\n"
            "[test_demo_process:L] power hint release, ret:succeeded\n"
            "[test_demo_process:L] close device, ret:succeeded\n" +
                Verdict("37", kName, true));
  EXPECT_EQ(r.exit_code, 0);
}

// The stand-in's copy needs an output, its add an extra buffer too: the send shows the roles.
struct Roles {
  // The operation the library image performs.
  std::string op;
  // The buffer count typed after the library name.
  std::string count;
  // How many data files are written; with fewer than the count, the later files are missing.
  int files;
  // Whether the send and the verdict succeed.
  bool sent_ok;
};

// Parameterised on DemoFileCase, so its SetUp runs for every instance.
class DemoRoles : public DemoFileCase, public testing::WithParamInterface<Roles> {};

TEST_P(DemoRoles, FollowTheBufferCount) {
  const Roles& c = GetParam();
  WriteDemoFiles("demo", c.op, c.files);
  const std::string out = NormaliseLines(RunVexcli({"37", "demo", c.count}).out);
  EXPECT_TRUE(Contains(out, std::string("send cmd libname:demo ret:") + (c.sent_ok ? "succeeded" : "failed"))) << out;
  // The device is closed whether or not the send succeeded.
  EXPECT_TRUE(Contains(out, "close device, ret:succeeded\n")) << out;
  EXPECT_TRUE(Contains(out, Verdict("37", kName, c.sent_ok))) << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, DemoRoles,
                         testing::Values(Roles{"copy", "1", 1, false},  // no output
                                         Roles{"copy", "2", 2, true},
                                         Roles{"add", "2", 2, false},  // no extra
                                         Roles{"copy", "2", 1, false},  // a missing file: a zero descriptor
                                         Roles{"noop", "4", 2, true}));

// Count 2 with one file: the missing demo_data1 is logged, and the noop send still succeeds.
TEST_F(DemoFileCase, AMissingDataFileIsReportedAndSentEmpty) {
  WriteDemoFiles("demo", "noop", 1);
  const std::string out = NormaliseLines(RunVexcli({"37", "demo", "2"}).out);
  EXPECT_TRUE(Contains(out, "[alloc_read_buf_data_path_bin:L] fopen demo_data1.bin failed\n"
                            "[test_demo_process:L] send cmd libname:demo ret:succeeded\n"))
      << out;
}

TEST_F(DemoFileCase, BadCountsRunNothing) {
  for (const char* count : {"0", "-2", "many"}) {
    const std::string out = NormaliseLines(RunVexcli({"37", "demo", count}).out);
    // "many" is shown as 0, like "0", while "-2" is shown as typed. In each case no device is
    // opened.
    const std::string shown = std::string(count) == "-2" ? "-2" : "0";
    EXPECT_EQ(out, "test caseid :37\n[test_demo_process:L] [Error] buf num invalid:" + shown + "\n" +
                       Verdict("37", kName, false));
  }
}

// No files are written, so the image read fails after the power hint is acquired. Release and
// close still follow, in reverse order of setup.
TEST_F(DemoFileCase, AMissingImageReleasesAndClosesAndFails) {
  const std::string out = NormaliseLines(RunVexcli({"37", "demo", "1"}).out);
  EXPECT_EQ(out,
            "test caseid :37\n"
            "[test_demo_process:L] open device, ret:succeeded\n"
            "[test_demo_process:L] power hint acquire, ret:succeeded\n"
            "[alloc_read_buf_data_path_bin:L] fopen demo_lib.bin failed\n"
            "[test_demo_process:L] power hint release, ret:succeeded\n"
            "[test_demo_process:L] close device, ret:succeeded\n" +
                Verdict("37", kName, false));
}

TEST_F(DemoFileCase, ALongNameIsCutTo31Characters) {
  // A 34-character name: the 31 'n's are kept and "XYZ" is dropped.
  const std::string cut(31, 'n');
  // The files are written under the cut name, so the load succeeds with the cut name.
  WriteDemoFiles(cut, "copy", 2);
  const std::string out = NormaliseLines(RunVexcli({"37", cut + "XYZ", "2"}).out);
  EXPECT_TRUE(Contains(out, "load library[" + cut + "], ret:succeeded\n")) << out;
  EXPECT_TRUE(Contains(out, "send cmd libname:" + cut + " ret:succeeded\n")) << out;
  EXPECT_TRUE(Contains(out, Verdict("37", kName, true))) << out;
}

}  // namespace

// vexcli descriptor command flow: demo-algorithm cases 23 to 27 against generated goldens, rgb remap (22).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "case_common.h"
#include "case_output.h"
#include "case_xnnc.h"
#include "demo_golden.h"
#include "temp_dir.h"
#include "vexcli_fixture.h"

namespace {

using namespace vexcli_test;

// Every test starts from a freshly reset root.
class XnncCase : public testing::Test {
 protected:
  void SetUp() override { ResetRoot(); }
};

// Each DemoCase carries its case id and its goldens (name, size and position), which generate
// matching files and compare expectations.
class DemoCaseRun : public XnncCase, public testing::WithParamInterface<DemoCase> {};

TEST_P(DemoCaseRun, GeneratedOutputsMatchTheGoldenFiles) {
  const DemoCase& c = GetParam();
  WriteDemo(c);
  const auto r = RunVexcli({c.id});
  const std::string out = NormaliseLines(r.out);
  // A golden that matches must leave no _diff.bin dump beside the firmware files.
  for (const auto& g : c.goldens) {
    EXPECT_TRUE(Contains(out, "[test_cavdsp_dmabufmem_process:L] data compare check:" + g.name + ", ret:succeeded\n"))
        << out;
    EXPECT_FALSE(std::filesystem::exists(FirmwareDir() / (g.name + "_diff.bin")));
  }
  // The verdict line ends in " :succeeded", and a passing case exits with 0.
  EXPECT_TRUE(Contains(out, " :succeeded\n")) << out;
  EXPECT_FALSE(Contains(out, "data error")) << out;
  EXPECT_EQ(r.exit_code, 0);
}

TEST_P(DemoCaseRun, AWrongLastByteFailsEveryGoldenAndDumpsTheWholeBuffer) {
  const DemoCase& c = GetParam();
  // Spoiling changes the last byte of every generated output, so every golden mismatches. Each
  // dump must then hold the whole spoiled buffer, g.size bytes.
  WriteDemo(c, /*spoil=*/true);
  const auto r = RunVexcli({c.id});
  const std::string out = NormaliseLines(r.out);
  for (const auto& g : c.goldens) {
    EXPECT_TRUE(Contains(out, "[test_cavdsp_dmabufmem_process:L] data error:" + g.name + "\n[dump_to_file:L] dump file:" +
                                  (FirmwareDir() / (g.name + "_diff.bin")).string() + " , data:" +
                                  std::to_string(g.size) + "\n[test_cavdsp_dmabufmem_process:L] data compare check:" +
                                  g.name + ", ret:failed\n"))
        << out;
    EXPECT_EQ(testsupport::ReadFile(FirmwareDir() / (g.name + "_diff.bin")),
              GenBytes(g.size, kSeed, g.position, /*spoil=*/true));
  }
  // The failure count printed must equal the number of goldens, since every one was spoiled.
  EXPECT_TRUE(Contains(out, "[test_cavdsp_dmabufmem_process:L] data check compare:" +
                                std::to_string(c.goldens.size()) + ", ret:failed\n"))
      << out;
  EXPECT_TRUE(Contains(out, " :failed\n")) << out;
}

// Without an allocator no buffer is obtained: nothing is written, read, compared or dumped.
TEST_P(DemoCaseRun, WithoutDmabufBuffersEveryGoldenFailsAndNothingIsDumped) {
  const DemoCase& c = GetParam();
  WriteDemo(c);
  // The build without a DMA-buf allocator must fail cleanly, not die on a signal.
  const auto r = RunBuild(NoDmabufExe(), {c.id});
  const std::string out = NormaliseLines(r.out);
  EXPECT_EQ(r.signal, 0);
  for (const auto& g : c.goldens) {
    EXPECT_TRUE(Contains(out, "data error:" + g.name + "\n[test_cavdsp_dmabufmem_process:L] data compare check:" +
                                  g.name + ", ret:failed\n"))
        << out;
    EXPECT_FALSE(std::filesystem::exists(FirmwareDir() / (g.name + "_diff.bin")));
  }
  EXPECT_TRUE(Contains(out, "alloc lib buf fail\n")) << out;
  EXPECT_TRUE(Contains(out, " :failed\n")) << out;
}

// A library that writes nothing leaves zero outputs, which zero golden files match. A golden file
// that does not read leaves a zero block too, yet the case had nothing to compare with: it fails.
TEST_P(DemoCaseRun, AGoldenFileThatDoesNotReadFailsTheCaseThoughItsZeroBlockMatches) {
  const DemoCase& c = GetParam();
  WriteDemo(c, false, "noop");
  // Zero-filled goldens match the zero outputs left by the "noop" library.
  for (const auto& g : c.goldens) WriteFirmwareFile(g.name, std::string(g.size, '\0'));
  // Face analysis and face skin segmentation run over service memory too.
  std::vector<std::string> ids = {c.id};
  // Cases 29 and 28 run face analysis and face skin segmentation over service memory, so each has
  // to pass the same two checks.
  if (c.id == "23") ids.push_back("29");
  if (c.id == "24") ids.push_back("28");
  for (const std::string& id : ids) {
    const std::string& missing = c.goldens.back().name;
    // The last golden is rewritten before each id, because the previous id's second run removed
    // it.
    WriteFirmwareFile(missing, std::string(c.goldens.back().size, '\0'));
    std::string out = NormaliseLines(RunVexcli({id}).out);
    EXPECT_TRUE(Contains(out, ") :succeeded\n")) << out;
    std::filesystem::remove(FirmwareDir() / (missing + ".bin"));
    out = NormaliseLines(RunVexcli({id}).out);
    // Once the golden file is removed, its read fails, yet its compare still succeeds and the
    // verdict still fails.
    EXPECT_TRUE(Contains(out, "[read_file_data:L] fopen " + missing + ".bin failed\n")) << out;
    EXPECT_TRUE(Contains(out, "data compare check:" + missing + ", ret:succeeded\n")) << out;
    EXPECT_TRUE(Contains(out, ") :failed\n")) << out;
  }
}

// Runs every generated test of DemoCaseRun once for each entry of DemoCases().
INSTANTIATE_TEST_SUITE_P(Cases, DemoCaseRun, testing::ValuesIn(DemoCases()));

// Demo cases whose dumps find no room, or no standard output.
class DumpTargets : public XnncCase {
 protected:
  // Entry 0 is case 23 and entry 1 is case 24, as the tests below run them.
  static const DemoCase& FaceAnalysis() { return DemoCases()[0]; }
  static const DemoCase& FaceSkinSeg() { return DemoCases()[1]; }

  // The fixture build with lib/firmware on a 1 MiB tmpfs of its own that holds the files written
  // so far and is then filled up but for `free_bytes`; a reason in `skip` (and no run) where no
  // tmpfs can be mounted. What the tmpfs holds after the run, but the filling, is copied to After().
  static testsupport::ProcessResult RunOnFullFirmware(const std::vector<std::string>& args, std::string& skip,
                                                      size_t free_bytes = 0) {
    namespace fs = std::filesystem;
    // Inside the script, $0 is the firmware dir, $1 the staged copy, $2 After(), $3 free_bytes and
    // $4 a placeholder, so "shift 4" leaves only the command appended after "-". The spare file
    // reserves free_bytes while fill takes the rest; removing spare then frees exactly that much.
    // The command's status s becomes the script's exit status.
    static const char kScript[] =
        "mount -t tmpfs -o size=1m tmpfs \"$0\" || exit 97; cp -a \"$1\"/. \"$0\" || exit 97; "
        "head -c \"$3\" /dev/zero >\"$0\"/spare; cat /dev/zero >\"$0\"/fill 2>/dev/null; rm \"$0\"/spare; "
        "d=\"$0\"; a=\"$2\"; shift 4; \"$@\"; s=$?; rm \"$d\"/fill; cp -a \"$d\"/. \"$a\"; exit $s";
    const fs::path staged = Root() / "staged";
    // The current files move to "staged", so an empty mount point is left where the tmpfs will go,
    // and the script copies them back in.
    fs::rename(FirmwareDir(), staged);
    fs::create_directory(FirmwareDir());
    fs::create_directory(After());
    std::vector<std::string> argv = {"/usr/bin/unshare", "-m", "/bin/sh", "-c", kScript, FirmwareDir().string(),
                                     staged.string(), After().string(), std::to_string(free_bytes), "-"};
    testsupport::ProcessOptions options;
    options.emulate = false;
    options.timeout_seconds = 60;
    // A probe run with /bin/true shows whether mounting works. Mount or copy failures exit 97, and
    // any non-zero status means skip.
    std::vector<std::string> probe = argv;
    probe.push_back("/bin/true");
    if (testsupport::RunProcess(probe, options).exit_code != 0) {
      skip = "no tmpfs can be mounted here (it takes root and unshare -m)";
      return {};
    }
    // The probe also copied its tmpfs contents into After(), so After() is emptied before the real
    // run.
    fs::remove_all(After());
    fs::create_directory(After());
    // unshare -m gives the run its own mount namespace, so the tmpfs disappears when the process
    // ends and only After() keeps what it held.
    for (const std::string& word : testsupport::EmulatorPrefix()) argv.push_back(word);
    argv.push_back(FixtureExe());
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunProcess(argv, options);
  }
  static std::filesystem::path After() { return Root() / "after"; }
};

// Case 23 with every golden spoiled, so that each is dumped, and its dump files where nothing
// can be written: links to a full device of the test's own, or lib/firmware on a full tmpfs.
class UnwrittenDump : public DumpTargets, public testing::WithParamInterface<std::string> {};

TEST_P(UnwrittenDump, CountsNoBytes) {
  const DemoCase& c = FaceAnalysis();
  WriteDemo(c, /*spoil=*/true);
  testsupport::ProcessResult r;
  // In the "full_device" variant, each dump name is a symlink to a full device, and the symlinks
  // must survive the run rather than be replaced by files.
  if (GetParam() == "full_device") {
    testsupport::MakeFullDevice(FirmwareDir() / "full");
    for (const auto& g : c.goldens) std::filesystem::create_symlink("full", FirmwareDir() / (g.name + "_diff.bin"));
    r = RunVexcli({c.id});
    for (const auto& g : c.goldens) EXPECT_TRUE(std::filesystem::is_symlink(FirmwareDir() / (g.name + "_diff.bin")));
  } else {
    std::string skip;
    r = RunOnFullFirmware({c.id}, skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    // In the tmpfs variant, no dump file may be left in the copied contents.
    for (const auto& g : c.goldens) EXPECT_FALSE(std::filesystem::exists(After() / (g.name + "_diff.bin")));
  }
  const std::string out = NormaliseLines(r.out);
  for (const auto& g : c.goldens) {
    // Whichever target is used, each dump reports 0 bytes written.
    EXPECT_TRUE(Contains(out, "[test_cavdsp_dmabufmem_process:L] data error:" + g.name + "\n[dump_to_file:L] dump file:" +
                                  (FirmwareDir() / (g.name + "_diff.bin")).string() + " , data:0\n"))
        << out;
  }
  EXPECT_TRUE(Contains(out, Verdict(c.id, "test face analysis(ca+dma)", false))) << out;
  // On failure, stderr is streamed with the message so that the cause is visible.
  EXPECT_EQ(r.exit_code, 1) << r.err;
}

// A dump that finds room for its first 4 KiB only leaves nothing of itself: no file, or the
// previous one whole, and the count says 0.
TEST_F(DumpTargets, ADumpThatRunsOutOfRoomLeavesNothingOfItself) {
  const DemoCase& c = FaceSkinSeg();
  const std::string dump = c.goldens[0].name + "_diff.bin";
  // The same check is run twice: without a dump file, and over an existing one that must stay
  // whole.
  for (const bool previous : {false, true}) {
    ResetRoot();
    WriteDemo(c, /*spoil=*/true);
    if (previous) testsupport::WriteFile(FirmwareDir() / dump, "previous dump");
    std::string skip;
    // Only 4096 bytes are left free, while the first golden's dump needs more.
    const auto r = RunOnFullFirmware({c.id}, skip, 4096);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_TRUE(Contains(NormaliseLines(r.out), "[dump_to_file:L] dump file:" + (FirmwareDir() / dump).string() +
                                                    " , data:0\n"))
        << r.out;
    if (previous) {
      EXPECT_EQ(testsupport::ReadFile(After() / dump), "previous dump");
    } else {
      EXPECT_FALSE(std::filesystem::exists(After() / dump));
    }
    // Only the run's own files are left: nothing half-written under another name.
    for (const auto& entry : std::filesystem::directory_iterator(After()))
      EXPECT_TRUE(std::filesystem::exists(Root() / "staged" / entry.path().filename())) << entry.path();
    EXPECT_EQ(r.exit_code, 1);
  }
}

// Standard output closed at the start: no file the run opens takes its place, so the console
// text lands in none of them (the dumps hold their bytes exactly, the devices that case 36
// leaves open get none) and the run fails for it.
TEST_F(DumpTargets, WithStandardOutputClosedTheRunFailsAndItsFilesHoldOnlyTheirBytes) {
  const DemoCase& c = FaceAnalysis();
  WriteDemo(c, /*spoil=*/true);
  // The spoiled case 23 dumps files, and case 36 with "0" leaves devices open. Both runs must keep
  // console text out of those descriptors.
  for (const std::vector<std::string>& args : {std::vector<std::string>{c.id}, std::vector<std::string>{"36", "0"}}) {
    // exec closes descriptor 1 before starting the fixture, so the first file the run opens could
    // take descriptor 1.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >&-"};
    for (const std::string& word : testsupport::EmulatorPrefix()) argv.push_back(word);
    argv.push_back(FixtureExe());
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ProcessOptions options;
    options.emulate = false;
    options.timeout_seconds = 60;
    const auto r = testsupport::RunProcess(argv, options);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 1) << args[0];
    const std::string line = "vexcli: write error on standard output: Bad file descriptor\n";
    ASSERT_GE(r.err.size(), line.size()) << r.err;
    // The final stderr line must be the write error on standard output, which makes the run exit
    // with 1.
    EXPECT_EQ(r.err.substr(r.err.size() - line.size()), line);
  }
  // The dumps from the case 23 run hold exactly the spoiled bytes, with no console text mixed in.
  for (const auto& g : c.goldens)
    EXPECT_EQ(testsupport::ReadFile(FirmwareDir() / (g.name + "_diff.bin")),
              GenBytes(g.size, kSeed, g.position, /*spoil=*/true));
}

// The generator names each test after its parameter string, for example full_tmpfs.
INSTANTIATE_TEST_SUITE_P(Targets, UnwrittenDump, testing::Values("full_device", "full_tmpfs"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST_F(XnncCase, RgbRemapWithoutBuffersFailsWithoutReadingTheOutput) {
  // Without buffers, the remap case must not print an error count, which shows the output words
  // were never examined.
  WriteLibrary("rgb_remap_demo_bin", "remap", 0x00000E00u);
  const auto r = RunBuild(NoDmabufExe(), {"22"});
  const std::string out = NormaliseLines(r.out);
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(Contains(out, "error[")) << out;
  EXPECT_TRUE(Contains(out, "[test_rgb_remap:L] data check compare, ret: failed\n")) << out;
}

// Case 23's buffer table as printed. Buffers without a file show (null) for their name. The three
// outputs of attribute 2 are the goldens.
const char kFaceAnalysisDescription[] =
    "[printf_test_struct:L]  case info:\n"
    "[printf_test_struct:L]  cache:0\n"
    "[printf_test_struct:L]  power:5\n"
    "[printf_test_struct:L]  nsid:fa_demo\n"
    "[printf_test_struct:L]  libname:fa_demo_bin\n"
    "[printf_test_struct:L]  priority:0\n"
    "[printf_test_struct:L]  buf_num:7\n"
    "[printf_test_struct:L]  buf_name[0]:fa_demo_network\n"
    "[printf_test_struct:L]  buf_size[0]:3119360\n"
    "[printf_test_struct:L]  buf_attr[0]:1\n"
    "[printf_test_struct:L]  buf_data_source[0]:1\n"
    "[printf_test_struct:L]  buf_name[1]:(null)\n"
    "[printf_test_struct:L]  buf_size[1]:4\n"
    "[printf_test_struct:L]  buf_attr[1]:3\n"
    "[printf_test_struct:L]  buf_data_source[1]:0\n"
    "[printf_test_struct:L]  buf_name[2]:(null)\n"
    "[printf_test_struct:L]  buf_size[2]:254256\n"
    "[printf_test_struct:L]  buf_attr[2]:1\n"
    "[printf_test_struct:L]  buf_data_source[2]:0\n"
    "[printf_test_struct:L]  buf_name[3]:fa_demo_img\n"
    "[printf_test_struct:L]  buf_size[3]:27648\n"
    "[printf_test_struct:L]  buf_attr[3]:1\n"
    "[printf_test_struct:L]  buf_data_source[3]:1\n"
    "[printf_test_struct:L]  buf_name[4]:fa_demo_dfa\n"
    "[printf_test_struct:L]  buf_size[4]:124\n"
    "[printf_test_struct:L]  buf_attr[4]:2\n"
    "[printf_test_struct:L]  buf_data_source[4]:0\n"
    "[printf_test_struct:L]  buf_name[5]:fa_demo_mouth\n"
    "[printf_test_struct:L]  buf_size[5]:6\n"
    "[printf_test_struct:L]  buf_attr[5]:2\n"
    "[printf_test_struct:L]  buf_data_source[5]:0\n"
    "[printf_test_struct:L]  buf_name[6]:fa_demo_key\n"
    "[printf_test_struct:L]  buf_size[6]:424\n"
    "[printf_test_struct:L]  buf_attr[6]:2\n"
    "[printf_test_struct:L]  buf_data_source[6]:0\n";

// The goldens are read before any allocation. Buffers with a file take their size from the file
// (10 bytes here), not from the table. The 64-byte library buffer is allocated and freed inside
// the command flow. The seven buffers are freed only after the compares.
TEST_F(XnncCase, FaceAnalysisRunsTheWholeFlowInOrder) {
  WriteDemo(DemoCases()[0]);
  const auto r = RunVexcli({"23"});
  EXPECT_EQ(NormaliseLines(r.out),
            std::string("test caseid :23\n"
                        "[read_file_data:L] read fa_demo_dfa.bin succeeded, size:124\n"
                        "[read_file_data:L] read fa_demo_mouth.bin succeeded, size:6\n"
                        "[read_file_data:L] read fa_demo_key.bin succeeded, size:424\n"
                        "[get_file_size:L] file size:10\n"
                        "alloc mem[DMABUF] size[10]\n"
                        "[read_buf_data:L] read fa_demo_network.bin succeeded, size:10\n"
                        "alloc mem[DMABUF] size[4]\n"
                        "alloc mem[DMABUF] size[254256]\n"
                        "[get_file_size:L] file size:10\n"
                        "alloc mem[DMABUF] size[10]\n"
                        "[read_buf_data:L] read fa_demo_img.bin succeeded, size:10\n"
                        "alloc mem[DMABUF] size[124]\n"
                        "alloc mem[DMABUF] size[6]\n"
                        "alloc mem[DMABUF] size[424]\n") +
                kFaceAnalysisDescription +
                "[test_cavdsp_cmd_process:L] open device, ret:succeeded\n"
                "[test_cavdsp_cmd_process:L] power hint acquire, ret:succeeded\n"
                "alloc mem[DMABUF] size[64]\n"
                "[alloc_read_buf_data:L] read fa_demo_bin.bin succeeded, size:64\n"
                "[test_cavdsp_cmd_process:L] load library[fa_demo], ret:succeeded\n"
                "[test_cavdsp_cmd_process:L] send cmd nsid:fa_demo ret:succeeded\n"
                "[test_cavdsp_cmd_process:L] unload library[fa_demo], ret:succeeded\n"
                "free mem[DMABUF]\n"
                "[test_cavdsp_cmd_process:L] power hint release, ret:succeeded\n"
                "[test_cavdsp_cmd_process:L] close device, ret:succeeded\n"
                "[test_cavdsp_dmabufmem_process:L] data compare check:fa_demo_dfa, ret:succeeded\n"
                "[test_cavdsp_dmabufmem_process:L] data compare check:fa_demo_mouth, ret:succeeded\n"
                "[test_cavdsp_dmabufmem_process:L] data compare check:fa_demo_key, ret:succeeded\n"
                "free mem[DMABUF]\nfree mem[DMABUF]\nfree mem[DMABUF]\nfree mem[DMABUF]\n"
                "free mem[DMABUF]\nfree mem[DMABUF]\nfree mem[DMABUF]\n" +
                Verdict("23", "test face analysis(ca+dma)", true));
  EXPECT_EQ(r.exit_code, 0);
}

// A failed send still releases and closes. All three goldens are compared and fail, and their
// buffers are dumped.
TEST_F(XnncCase, AFailedSendStillComparesAndDumps) {
  WriteDemo(DemoCases()[0], false, "fail");
  const std::string out = NormaliseLines(RunVexcli({"23"}).out);
  EXPECT_TRUE(Contains(out, "[test_cavdsp_cmd_process:L] send cmd nsid:fa_demo ret:failed\n")) << out;
  EXPECT_TRUE(Contains(out, "[test_cavdsp_cmd_process:L] close device, ret:succeeded\n")) << out;
  EXPECT_TRUE(Contains(out, "data check compare:3, ret:failed\n")) << out;
  // The untouched output buffers are dumped as they are: zero.
  EXPECT_EQ(testsupport::ReadFile(FirmwareDir() / "fa_demo_mouth_diff.bin"), std::string(6, '\0'));
  EXPECT_TRUE(Contains(out, Verdict("23", "test face analysis(ca+dma)", false))) << out;
}

// The golden has one byte more than the table's 124, so it is not loaded. Only that golden fails,
// and the count is 1.
TEST_F(XnncCase, AGoldenFileOfTheWrongSizeIsNotLoaded) {
  WriteDemo(DemoCases()[0]);
  WriteFirmwareFile("fa_demo_dfa", GenBytes(125, kSeed, 4));
  const std::string out = NormaliseLines(RunVexcli({"23"}).out);
  EXPECT_TRUE(Contains(out, "[read_file_data:L] read fa_demo_dfa.bin fail, file_size:125, input size:124\n")) << out;
  EXPECT_TRUE(Contains(out, "data error:fa_demo_dfa\n")) << out;
  EXPECT_TRUE(Contains(out, "data compare check:fa_demo_mouth, ret:succeeded\n")) << out;
  EXPECT_TRUE(Contains(out, "data check compare:1, ret:failed\n")) << out;
}

// Without the library image, no load is attempted. The power hint is still released, the device
// closed and the outputs compared.
TEST_F(XnncCase, AMissingLibraryImageReleasesClosesAndStillCompares) {
  WriteDemo(DemoCases()[1]);
  std::filesystem::remove(FirmwareDir() / "fss_demo_bin.bin");
  const std::string out = NormaliseLines(RunVexcli({"24"}).out);
  EXPECT_TRUE(Contains(out, "[test_cavdsp_cmd_process:L] power hint acquire, ret:succeeded\n"
                            "[alloc_read_buf_data:L] fopen fss_demo_bin.bin failed\n"
                            "[test_cavdsp_cmd_process:L] alloc lib buf fail\n"
                            "[test_cavdsp_cmd_process:L] power hint release, ret:succeeded\n"
                            "[test_cavdsp_cmd_process:L] close device, ret:succeeded\n"
                            "[test_cavdsp_dmabufmem_process:L] data error:fss_demo_out\n"))
      << out;
  EXPECT_FALSE(Contains(out, "load library")) << out;
  EXPECT_TRUE(Contains(out, Verdict("24", "test face skin seg(ca+dma)", false))) << out;
}

// A missing data file makes get_file_size fail and gives a 0-byte allocation. The send still
// succeeds, and the run must end without a signal.
TEST_F(XnncCase, MissingDataFilesGiveEmptyBuffersThatAreNeverRead) {
  WriteDemo(DemoCases()[1], false, "noop");
  std::filesystem::remove(FirmwareDir() / "fss_demo_network.bin");
  const auto r = RunVexcli({"24"});
  const std::string out = NormaliseLines(r.out);
  EXPECT_TRUE(Contains(out, "[get_file_size:L] fopen fss_demo_network failed\nalloc mem[DMABUF] size[0]\n")) << out;
  EXPECT_TRUE(Contains(out, "send cmd nsid:fss_demo ret:succeeded\n")) << out;
  EXPECT_TRUE(Contains(out, "data error:fss_demo_out\n")) << out;
  EXPECT_EQ(r.signal, 0);
}

// Output words of the stand-in's remap: the input group rotated by one word, XOR the parameter.
TEST_F(XnncCase, RgbRemapAcceptsTheRemappedWords) {
  // The last argument is the parameter the library's remap applies. This value makes case 22 pass.
  WriteLibrary("rgb_remap_demo_bin", "remap", 0x00000E00u);
  const auto r = RunVexcli({"22"});
  const std::string out = NormaliseLines(r.out);
  // The remap table has two buffers, and buffer 0 has no file.
  EXPECT_TRUE(Contains(out, "[printf_test_struct:L]  nsid:rgb_remap_demo\n"
                            "[printf_test_struct:L]  libname:rgb_remap_demo_bin\n"
                            "[printf_test_struct:L]  priority:0\n"
                            "[printf_test_struct:L]  buf_num:2\n"
                            "[printf_test_struct:L]  buf_name[0]:(null)\n"
                            "[printf_test_struct:L]  buf_size[0]:33177600\n"))
      << out;
  EXPECT_TRUE(Contains(out, "[test_cavdsp_cmd_process:L] close device, ret:succeeded\n"
                            "[test_rgb_remap:L] data check compare, ret: succeeded\n"
                            "free mem[DMABUF]\nfree mem[DMABUF]\n" +
                                Verdict("22", "test rgb remap(ca+dma)", true)))
      << out;
}

TEST_F(XnncCase, RgbRemapCountsEveryExaminedWordOutsideTheSet) {
  // With parameter 0 the output no longer matches. The count of mismatched words and the first
  // eight output words are printed before the failure.
  WriteLibrary("rgb_remap_demo_bin", "remap", 0);
  const std::string out = NormaliseLines(RunVexcli({"22"}).out);
  EXPECT_TRUE(Contains(out, "[test_rgb_remap:L] error[2073600],output [0:7]:"
                            "0xf8360b82-0x56138460-0x866178-0x60781603-0xf8360b82-0x56138460-0x866178-0x60781603\n"
                            "[test_rgb_remap:L] data check compare, ret: failed\n"))
      << out;
  EXPECT_TRUE(Contains(out, Verdict("22", "test rgb remap(ca+dma)", false))) << out;
}

// The stand-in's copy needs an output and its add an extra buffer: the send result shows the roles.
struct RolesCase {
  // op names the library's behaviour, buffers is how many the description holds, and sent_ok is
  // the expected send result.
  const char* op;
  int buffers;
  bool sent_ok;
};

class XnncRoles : public XnncCase, public testing::WithParamInterface<RolesCase> {};

TEST_P(XnncRoles, BuffersTakeTheirRolesByPosition) {
  const RolesCase& c = GetParam();
  WriteLibrary("roles_bin", c.op);
  case_description d("roles", "roles_bin", 5, 0);
  // Every buffer gets the same size and attributes, so only the count decides whether the send
  // succeeds.
  for (int i = 0; i < c.buffers; ++i) d.set_buffer(i, nullptr, 64, 3, 1);
  for (int i = 0; i < c.buffers; ++i) d.data_block(i, static_cast<uint8_t>(i + 1));
  testing::internal::CaptureStdout();
  const int32_t result = test_cavdsp_dmabufmem_process(d.get());
  const std::string out = testing::internal::GetCapturedStdout();
  // A result of 0 from the process means success; any other value must go with a failed send.
  EXPECT_EQ(result == 0, c.sent_ok) << out;
  EXPECT_TRUE(Contains(out, std::string("send cmd nsid:roles ret:") + (c.sent_ok ? "succeeded" : "failed"))) << out;
}

// Copy needs at least two buffers, and add at least three; more buffers than that still succeed.
INSTANTIATE_TEST_SUITE_P(Cases, XnncRoles,
                         testing::Values(RolesCase{"copy", 1, false}, RolesCase{"copy", 2, true},
                                         RolesCase{"add", 2, false}, RolesCase{"add", 3, true},
                                         RolesCase{"add", 7, true}));

TEST_F(XnncCase, TheCompareCoversBufSizeAndTheDumpTheWholeBuffer) {
  // Buffers 0 and 2 hold 2 and 3, so the add writes 5 to buffer 1. Parameter 1 raises byte 16 - 1
  // = 15 to 6, beyond the 8 bytes compared, so the process returns 0.
  WriteLibrary("roles_bin", "add", 1);
  WriteFirmwareFile("roles_out", std::string(16, '\0'));  // sizes the output buffer: 16 bytes
  case_description d("roles", "roles_bin", 5, 0);
  d.set_buffer(0, nullptr, 16, 3, 1);
  d.set_buffer(1, "roles_out", 8, 1, 2);  // compared over its first 8 bytes
  d.set_buffer(2, nullptr, 16, 3, 1);
  d.data_block(0, 2);
  d.data_block(1, 5);
  d.data_block(2, 3);
  testing::internal::CaptureStdout();
  EXPECT_EQ(test_cavdsp_dmabufmem_process(d.get()), 0);  // the spoiled last byte lies past the compare
  // The captured text is taken only to end the capture before the next run.
  testing::internal::GetCapturedStdout();

  WriteLibrary("roles_bin", "add", 9);  // spoils byte 16 - 9 = 7, inside the compare
  testing::internal::CaptureStdout();
  EXPECT_EQ(test_cavdsp_dmabufmem_process(d.get()), 1);
  const std::string out = NormaliseLines(testing::internal::GetCapturedStdout());
  // The dump covers the whole 16-byte buffer, though the compare covered only 8 bytes.
  EXPECT_TRUE(Contains(out, "[dump_to_file:L] dump file:" + (FirmwareDir() / "roles_out_diff.bin").string() +
                                " , data:16\n"))
      << out;
  EXPECT_TRUE(Contains(out, "data check compare:1, ret:failed\n")) << out;
  // The expected dump is 5 everywhere, except byte 7, which the add's parameter raised to 6.
  std::string dumped(16, '\x05');
  dumped[7] = '\x06';
  EXPECT_EQ(testsupport::ReadFile(FirmwareDir() / "roles_out_diff.bin"), dumped);
}

// The core selector sizes the work buffers and the printed network sizes.
TEST_F(XnncCase, Vq6SizesFollowTheCoreSelector) {
  WriteDemo(DemoCases()[1]);
  // Core 1 changes the sizes. The selector is set back to 0 after the run so that later tests see
  // the default sizes.
  vdsp_core_set(1);
  testing::internal::CaptureStdout();
  const int32_t result = test_xnnc_faceskin_seg(nullptr);
  const std::string out = NormaliseLines(testing::internal::GetCapturedStdout());
  vdsp_core_set(0);
  EXPECT_EQ(result, 0) << out;
  EXPECT_TRUE(Contains(out, "alloc mem[DMABUF] size[2049560]\n")) << out;
  EXPECT_TRUE(Contains(out, "[printf_test_struct:L]  buf_size[0]:622848\n")) << out;
  EXPECT_TRUE(Contains(out, "[printf_test_struct:L]  buf_size[2]:2049560\n")) << out;
}

}  // namespace

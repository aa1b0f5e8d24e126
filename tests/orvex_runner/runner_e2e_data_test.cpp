// The runner end to end on stand-in models: input data, output files, descriptor and runtime
// tensors, multi-data mode.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "process.h"
#include "temp_dir.h"
#include "timing_text.h"
#include "sanitizers.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Three inputs and three outputs, each output a copy of one input.
const char kThreeWay[] =
    "orvex-model oir\n"
    "input  a fp32  NCHW 1,4\n"
    "input  b uint8 NHWC 6\n"
    "input  c int32 NCHW 3\n"
    "output x fp32  NCHW 1,4 copy 0\n"
    "output y uint8 NHWC 6 copy 1\n"
    "output z int32 NCHW 3 copy 2\n";

// Expected standard output of loading and compiling once NormaliseTimes has replaced each timing
// with X. Every run that gets past compilation prints these lines first, so each expectation below
// is this text followed by a case's own tail.
const char kLoaded[] =
    "LoadNetwork time: X ms\nLoadNetwork finish.\nNetworkCompile time: X ms\n"
    "NetworkCompile finish.\n";
// Printed after the timed inference loop. Cases that fail before inference leave it out of their
// expected text, which shows that the failure came before the run.
const char kInferred[] = "inference time: X ms\nOrvex_IR inference finish!\n";

// Copies the vector's elements byte for byte in native byte order, so the result matches what a
// runner writing the same typed values from memory puts in a file. For example, three int32 values
// give 12 bytes.
template <typename T>
std::string Bytes(const std::vector<T>& values) {
  std::string bytes(values.size() * sizeof(T), '\0');
  // The empty check means an empty vector gives an empty string without calling memcpy.
  if (!bytes.empty()) std::memcpy(&bytes[0], values.data(), bytes.size());
  return bytes;
}

// Formats a value the way the runner's text outputs hold it: "%f" with six decimals, then one
// space. For example, 1.5 becomes "1.500000 ". Every expected text file therefore ends in a space.
std::string Fixed(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%f ", v);
  return text;
}

// Where a failure case runs the runner.
enum class Setting {
  kPlain,
  kLittleMemory,           // too little memory for the inputs
  kOutputLinkedToDevNull,  // "./output0.bin" a link to /dev/null
  kFullDisk,               // in a folder on a full file system
  kUnprivileged,           // as a user to whom root's files of mode 600 are closed
  kFullDevice,             // with "full" a full device of the test's own
};

// Fixture that gives each test a fresh temporary folder holding three.txt. The Run helpers put the
// runner's path in front of the arguments, plus an emulator prefix or a shell wrapper where a
// setting needs one, and normalise timings in standard output.
class RunnerDataTest : public testing::Test {
 protected:
  // dir is a member, so it is constructed before this body runs and the folder already exists when
  // three.txt is written into it.
  RunnerDataTest() { WriteFile(dir / "three.txt", kThreeWay); }

  // "{dir}" in an argument is the temporary folder.
  std::vector<std::string> Expand(std::vector<std::string> args) {
    for (std::string& arg : args) {
      // Only the first "{dir}" in each argument is replaced; 5 is the length of "{dir}".
      const std::string::size_type at = arg.find("{dir}");
      if (at != std::string::npos) arg.replace(at, 5, dir.str());
    }
    return args;
  }

  // Runs the runner in the temporary folder.
  testsupport::ProcessResult Run(std::vector<std::string> args) {
    // Placeholders are expanded before the runner path is inserted, so the path itself is never
    // searched for "{dir}".
    args = Expand(std::move(args));
    args.insert(args.begin(), ORVEX_RUNNER_PATH);
    testsupport::ProcessOptions options;
    // Relative paths such as "three.txt" and "res.txt" resolve against the temporary folder, which
    // is where File and Exists look.
    options.working_dir = dir.str();
    testsupport::ProcessResult result = testsupport::RunProcess(args, options);
    // Only standard output is normalised. Standard error is compared as it is.
    result.out = runnertest::NormaliseTimes(result.out);
    return result;
  }

  // Both helpers take names relative to the temporary folder, so "out/res.txt" reaches a file in
  // its subfolder.
  std::string File(const std::string& name) { return ReadFile(dir / name); }
  bool Exists(const std::string& name) { return fs::exists(dir / name); }

  // A tmpfs of 16 KiB mounted on `folder`, in a mount namespace of the shell's
  // own, then filled by a file; "$@" runs in it. Mounting needs root and
  // unshare(1).
  static constexpr char kOnFullTmpfs[] =
      "mount -t tmpfs -o size=16k tmpfs \"$0\" || exit 97; cd \"$0\" || exit 97; "
      "cat /dev/zero >fill 2>/dev/null; exec \"$@\"";

  // The script gets the folder as $0 and the command as "$@". A failed mount or cd exits with 97,
  // which is nonzero, so a caller can tell that no full tmpfs was made. The mount lives only as
  // long as this one unshare process.
  testsupport::ProcessResult RunOnFullTmpfs(const fs::path& folder,
                                            const std::vector<std::string>& command) {
    std::vector<std::string> args = {"/usr/bin/unshare", "-m", "/bin/sh", "-c", kOnFullTmpfs,
                                     folder.string()};
    args.insert(args.end(), command.begin(), command.end());
    testsupport::ProcessOptions options;
    // The command runs system tools under unshare and sh, so the helper's own emulator prefix is
    // turned off. A caller that runs the runner adds EmulatorPrefix itself.
    options.emulate = false;
    return testsupport::RunProcess(args, options);
  }

  // The runner in the folder "full" on a full tmpfs; false in `mounted` (and no run)
  // where no such tmpfs can be mounted here.
  testsupport::ProcessResult RunOnFullDisk(std::vector<std::string> args, bool& mounted) {
    // The mount point must exist before the script can mount on it.
    fs::create_directory(dir / "full");
    // A probe that runs /bin/true on a freshly filled tmpfs. The mount namespace ends with the
    // probe, so the real run below mounts and fills a new tmpfs of its own.
    mounted = RunOnFullTmpfs(dir / "full", {"/bin/true"}).exit_code == 0;
    // The empty result is never checked, because the caller skips the test on false.
    if (!mounted) return {};
    // Inserting the runner and then the emulator, each at the front, gives the order: emulator
    // prefix, runner, arguments.
    args.insert(args.begin(), ORVEX_RUNNER_PATH);
    const std::vector<std::string> emulator = testsupport::EmulatorPrefix();
    args.insert(args.begin(), emulator.begin(), emulator.end());
    // No working folder is set: the script changes into the filled tmpfs, so the runner's relative
    // output paths land on the full file system, and any files there vanish with the namespace.
    testsupport::ProcessResult result = RunOnFullTmpfs(dir / "full", args);
    result.out = runnertest::NormaliseTimes(result.out);
    return result;
  }

  // The runner with its memory capped well below the 1 GB input of the
  // allocation case. Natively the address space is limited in the child
  // (setrlimit by the shell's ulimit) before the runner starts; ASan cannot
  // start under such a limit, so there its allocator is capped instead, which
  // makes the allocation fail as it does natively.
  testsupport::ProcessResult RunWithLittleMemory(std::vector<std::string> args) {
    // The caller has already expanded "{dir}", so it is not done here.
    args.insert(args.begin(), ORVEX_RUNNER_PATH);
    testsupport::ProcessOptions options;
    options.working_dir = dir.str();
#if UNDER_ASAN
    const char* outer = std::getenv("ASAN_OPTIONS");
    // Keeps any ASAN_OPTIONS the test run already has, joined by ":", so that only the two
    // allocator settings are added.
    const std::string asan = outer != nullptr && *outer != '\0' ? std::string(outer) + ":" : "";
    options.env_set = {
        {"ASAN_OPTIONS", asan + "allocator_may_return_null=1:max_allocation_size_mb=400"}};
#else
    // The shell limits its own address space to 400000 KiB, then execs "$0" "$@". The first word
    // after the script therefore becomes the program, and the limit carries over to it. When there
    // is no emulator prefix, that program is the runner.
    std::vector<std::string> words = {"/bin/sh", "-c", "ulimit -v 400000 && exec \"$0\" \"$@\""};
    for (const std::string& word : testsupport::EmulatorPrefix()) words.push_back(word);
    args.insert(args.begin(), words.begin(), words.end());
    // The emulator prefix is already part of the shell command above, so RunProcess must not add
    // it again.
    options.emulate = false;
#endif
    testsupport::ProcessResult result = testsupport::RunProcess(args, options);
    result.out = runnertest::NormaliseTimes(result.out);
    return result;
  }

  // The runner as the user nobody, with the temporary folder open to it and its
  // folder "out" writable; false in `switched` (and no run) where the user cannot
  // be switched here (it takes root and setpriv).
  testsupport::ProcessResult RunUnprivileged(std::vector<std::string> args, bool& switched) {
    // setpriv switches real and effective user and group to 65534 and drops supplementary groups.
    // The "--" ends setpriv's options so the runner's own options pass through.
    const std::vector<std::string> drop = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                           "--clear-groups", "--"};
    testsupport::ProcessOptions options;
    options.emulate = false;
    std::vector<std::string> probe = drop;
    probe.push_back("/bin/true");
    // Needs both an effective uid of 0 and a working setpriv. The probe run of /bin/true shows
    // whether the switch actually succeeds here before any permissions are changed.
    switched = ::geteuid() == 0 && testsupport::RunProcess(probe, options).exit_code == 0;
    if (!switched) return {};
    // Sets 0755 on the temporary folder so that the unprivileged user can enter it and read its
    // files, while files chmod'ed to owner only, like the 0600 data file, stay closed to it.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    // Gives "out" mode 0777 so the unprivileged runner can create its output files there.
    if (fs::exists(dir / "out")) fs::permissions(dir / "out", fs::perms::all);
    args = Expand(std::move(args));
    args.insert(args.begin(), ORVEX_RUNNER_PATH);
    const std::vector<std::string> emulator = testsupport::EmulatorPrefix();
    args.insert(args.begin(), emulator.begin(), emulator.end());
    // Each insertion goes at the front, so the final order is setpriv words, emulator prefix,
    // runner, arguments. setpriv therefore drops privileges before the emulator starts.
    args.insert(args.begin(), drop.begin(), drop.end());
    options.working_dir = dir.str();
    testsupport::ProcessResult result = testsupport::RunProcess(args, options);
    result.out = runnertest::NormaliseTimes(result.out);
    return result;
  }

  // The runner in the given setting; a reason in `skip` (and no run) where the
  // setting cannot be made here.
  testsupport::ProcessResult RunIn(Setting setting, const std::vector<std::string>& args,
                                   std::string& skip) {
    // Set to false by the full-disk or unprivileged helper when it could not make its setting.
    bool possible = true;
    testsupport::ProcessResult r;
    switch (setting) {
      case Setting::kPlain:
        return Run(args);
      case Setting::kLittleMemory:
        // Expanded here because RunWithLittleMemory and RunOnFullDisk do not expand "{dir}"
        // themselves, while Run and RunUnprivileged do.
        return RunWithLittleMemory(Expand(args));
      case Setting::kFullDevice:
        // "full" is made before the run, so a case whose output path is "full" writes to it.
        testsupport::MakeFullDevice(dir / "full");
        return Run(args);
      case Setting::kOutputLinkedToDevNull:
        // Made before the run so that the runner meets the link where it would create output0.bin.
        fs::create_symlink("/dev/null", dir / "output0.bin");
        return Run(args);
      case Setting::kFullDisk:
        r = RunOnFullDisk(Expand(args), possible);
        if (!possible) {
          skip = "no tmpfs can be mounted here (it takes root and a mount namespace, "
                 "unshare -m), so no full file system can be made";
        }
        return r;
      case Setting::kUnprivileged:
        r = RunUnprivileged(args, possible);
        if (!possible) {
          skip = "the runner cannot be started as an unprivileged user here (it takes root "
                 "and setpriv), so no file can be made unreadable to it";
        }
        return r;
    }
    // Reached only by a value outside the enum; it returns a default result.
    return r;
  }

  // Builds the expected standard output for outputs that all save successfully: a "save output:"
  // line followed by "Write done." for each file, in the given order.
  std::string SaveLines(const std::vector<std::string>& files) {
    std::string lines;
    for (const std::string& f : files) lines += "save output:" + f + "\nWrite done.\n";
    return lines;
  }

  // The per-test temporary folder. The fixture refers to it by path only.
  testsupport::TempDir dir;
};

// With no data files, the runner is expected to fill every input from rand() without seeding it
// first. The test replays that sequence to predict each output and raw file.
TEST_F(RunnerDataTest, RandomInputsFollowTheUnseededRandSequence) {
  const testsupport::ProcessResult r =
      Run({"--model_path", "three.txt", "--output_path", "res.txt", "--saveInOutBin"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, std::string(kLoaded) + "write input data to file!\n" + kInferred +
                       SaveLines({"res.txt", "res_1.txt", "res_2.txt"}) + "DestroyNetwork!\n");
  EXPECT_EQ(r.err, "");

  // A process that never seeds draws the sequence of seed 1.
  std::srand(1);
  std::string x, y, z;
  std::vector<unsigned char> b;
  // One draw per element, in input order: four for fp32 input a, then six for uint8 b, then three
  // for int32 c. Changing the order or count of draws in the runner would shift every later value.
  for (int i = 0; i < 4; ++i) {
    // fma computes rand()/2147483647.0 × 80 + 10, mapping a draw of 0 to 10.0 and a draw of
    // 2147483647 to 90.0. The assertions check that each value falls in [10, 90].
    const float v = static_cast<float>(std::fma(std::rand() / 2147483647.0, 80.0, 10.0));
    ASSERT_GE(v, 10.0f);
    ASSERT_LE(v, 90.0f);
    x += Fixed(v);
  }
  for (int i = 0; i < 6; ++i) {
    // Byte input values are the draw modulo 100, so they run from 0 to 99.
    b.push_back(static_cast<unsigned char>(std::rand() % 100));
    y += std::to_string(b.back()) + " ";
  }
  for (int i = 0; i < 3; ++i) {
    // The int32 input is drawn the same way as the floats and then truncated. For example, a
    // scaled value of 57.9 gives 57.
    const auto v = static_cast<uint32_t>(std::fma(std::rand() / 2147483647.0, 80.0, 10.0));
    ASSERT_GE(v, 10u);
    ASSERT_LE(v, 90u);
    z += std::to_string(v) + " ";
  }
  EXPECT_EQ(File("res.txt"), x);
  EXPECT_EQ(File("res_1.txt"), y);
  EXPECT_EQ(File("res_2.txt"), z);
  // Only the 8-bit input is dumped, numbered from 1 by input position.
  EXPECT_FALSE(Exists("model_input_1.bin"));
  // Bytes(b) gives the six drawn bytes exactly as the runner is expected to write them.
  EXPECT_EQ(File("model_input_2.bin"), Bytes(b));
  EXPECT_FALSE(Exists("model_input_3.bin"));
  // Output files are numbered from 1 by output position. Output y, the second output, is the uint8
  // copy.
  EXPECT_EQ(File("res_orvex_result_2.bin"), Bytes(b));
  // 16 = four fp32 values × 4 bytes, and 12 below = three int32 values × 4 bytes.
  EXPECT_EQ(File("res_orvex_result_1.bin").size(), 16u);
  EXPECT_EQ(File("res_orvex_result_3.bin").size(), 12u);

  // A second run draws the same data.
  const std::string first = File("res.txt") + File("res_1.txt") + File("res_2.txt");
  // Only res.txt is removed before the rerun, so the comparison below also holds if res.txt is
  // recreated while the other files are overwritten with the same data.
  fs::remove(dir / "res.txt");
  // This run leaves out --saveInOutBin, so it checks that the drawn data does not depend on
  // whether inputs are dumped.
  ASSERT_EQ(Run({"--model_path", "three.txt", "--output_path", "res.txt"}).exit_code, 0);
  EXPECT_EQ(File("res.txt") + File("res_1.txt") + File("res_2.txt"), first);
}

TEST_F(RunnerDataTest, DataFilesShortAndLong) {
  // Two floats are 8 bytes against an input of 4 × 4 = 16 bytes. The expected text shows the last
  // two values as zero.
  WriteFile(dir / "a.bin", Bytes<float>({1.5f, -0.25f}));            // short: two of four values
  // Nine bytes against an input of six: only the first six are read, so res_1.txt holds 1 through
  // 6.
  WriteFile(dir / "b.bin", "\x01\x02\x03\x04\x05\x06\x07\x08\x09");  // long: six of nine bytes
  WriteFile(dir / "c.bin", Bytes<int32_t>({-7, 0, 2147483647}));
  const testsupport::ProcessResult r = Run({"--model_path", "three.txt", "--output_path", "res.txt",
                                            "--data_path", "a.bin,b.bin,c.bin"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, std::string(kLoaded) + kInferred +
                       SaveLines({"res.txt", "res_1.txt", "res_2.txt"}) + "DestroyNetwork!\n");
  // Output x copies input a, so a short file shows up as zero-padded values.
  EXPECT_EQ(File("res.txt"), "1.500000 -0.250000 0.000000 0.000000 ");
  EXPECT_EQ(File("res_1.txt"), "1 2 3 4 5 6 ");
  EXPECT_EQ(File("res_2.txt"), "-7 0 2147483647 ");
}

// No timed inference would save outputs that nothing computed: refused before the run.
TEST_F(RunnerDataTest, NoInferenceSavesNoOutputs) {
  // The previous file is there to show that the refused run leaves it unchanged.
  WriteFile(dir / "res.txt", "previous");
  const testsupport::ProcessResult r =
      Run({"--model_path", "three.txt", "--output_path", "res.txt", "--run_loop", "0"});
  EXPECT_EQ(r.exit_code, 1);
  // Refused after compilation: the expected text is just kLoaded followed by this line, with no
  // inference or save lines.
  EXPECT_EQ(r.out, "Fatal: Unsupported run_loop 0, the inference loop should be 1 or more\n");
  EXPECT_EQ(File("res.txt"), "previous");
  EXPECT_FALSE(Exists("res_1.txt"));
}

TEST_F(RunnerDataTest, InputShapesFromTheOption) {
  WriteFile(dir / "a.bin", Bytes<float>({1, 2, 3, 4}));
  WriteFile(dir / "b.bin", "abcdef");
  WriteFile(dir / "c.bin", Bytes<int32_t>({5, 6, 7}));
  // Four shapes for three inputs. "1,x" is reported and dropped, so the valid shapes shift onto
  // the inputs in order: a gets 1,2 (two elements), b gets 3, and c gets 2. The output below bears
  // out each of these sizes.
  const testsupport::ProcessResult r =
      Run({"--model_path", "three.txt", "--output_path", "res.txt", "--data_path",
           "a.bin,b.bin,c.bin", "--input_shape", "1,2;1,x;3;2"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, std::string(kLoaded) + "'x' is not a valid number.'1,x' has been ignored.\n" +
                       kInferred + SaveLines({"res.txt", "res_1.txt", "res_2.txt"}) +
                       "DestroyNetwork!\n");
  // Each input holds only its given shape's bytes; the copies are zero-padded.
  EXPECT_EQ(File("res.txt"), "1.000000 2.000000 0.000000 0.000000 ");
  // b.bin holds "abcdef", but the shape 3 lets only "abc" (97, 98, 99) in, and the three remaining
  // bytes are zero.
  EXPECT_EQ(File("res_1.txt"), "97 98 99 0 0 0 ");
  EXPECT_EQ(File("res_2.txt"), "5 6 0 ");
}

// One refused run: the arguments, the standard output expected after kLoaded, and the exit status.
// The name is used as the gtest case name.
struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  std::string tail;  // what follows the load and compile lines
  int exit_code;
};

class RunnerDataFailureTest : public RunnerDataTest,
                              public testing::WithParamInterface<FailureCase> {};

TEST_P(RunnerDataFailureTest, ReportsAndEnds) {
  WriteFile(dir / "a.bin", "1234");
  // The model line "fail input_tensors 3" is expected to make the runtime-memory path report error
  // code 3, which the RuntimeTensorsRefused case checks.
  WriteFile(dir / "rt_fail.txt",
            "orvex-model oir\ninput a uint8 NCHW 2\noutput y uint8 NCHW 2 copy 0\n"
            "fail input_tensors 3\n");
  // Its output type is given as the number 9, outside the known range 0 to 7.
  WriteFile(dir / "bad_type.txt",
            "orvex-model oir\ninput a uint8 NCHW 2\noutput y 9 NCHW 2 copy 0\n");
  std::vector<std::string> args = GetParam().args;
  const testsupport::ProcessResult r = Run(args);
  // Each case fails after compilation, so its tail follows kLoaded directly.
  EXPECT_EQ(r.out, kLoaded + GetParam().tail);
  EXPECT_EQ(r.exit_code, GetParam().exit_code);
  // No case may leave an output file behind.
  EXPECT_FALSE(Exists("res.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerDataFailureTest,
    testing::Values(FailureCase{"MissingDataFile",
                                {"--model_path", "three.txt", "--output_path", "res.txt",
                                 "--data_path", "a.bin,missing.bin,a.bin"},
                                "Invalid input data path:missing.bin\n",
                                1},
                    FailureCase{
                        "FewerDataFilesThanInputs",
                        {"--model_path", "three.txt", "--output_path", "res.txt", "--data_path",
                         "a.bin,a.bin"},
                        "Fatal: number of input data files (2) is less than input nodes (3)\n",
                        1},
                    FailureCase{"FewerTypesThanShapes",
                                {"--model_path", "three.txt", "--output_path", "res.txt",
                                 "--input_shape", "1;2;3;4"},
                                "Fatal: number of data layouts (3) is less than input nodes (4)\n",
                                1},
                    FailureCase{"RuntimeTensorsRefused",
                                {"--model_path", "rt_fail.txt", "--output_path", "res.txt",
                                 "--use_runtime_memory"},
                                "Fatal: API TEST: GetInputOrvexTensor, Error Code: 3\n",
                                255},
                    FailureCase{"OutputTypeOutOfTable",
                                {"--model_path", "bad_type.txt", "--output_path", "res.txt"},
                                "Fatal: Unsupported data type 9 of output 0, 0 to 7 are known\n",
                                1}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// With descriptor-backed tensors, the runner is expected to write each output's raw bytes to
// output{i}.bin in the working folder, as well as the usual text files.
TEST_F(RunnerDataTest, DescriptorBackedOutputs) {
  WriteFile(dir / "a.bin", Bytes<float>({1, 2, 3, 4}));
  WriteFile(dir / "b.bin", "abcdef");
  WriteFile(dir / "c.bin", Bytes<int32_t>({5, 6, 7}));
  // A 100-byte file already in place must be reused and truncated to the output's six bytes. A
  // leftover tail of 'q' bytes would fail the comparison below.
  WriteFile(dir / "output1.bin", std::string(100, 'q'));  // reused and cut to size
  const testsupport::ProcessResult r =
      Run({"--model_path", "three.txt", "--output_path", "res.txt", "--data_path",
           "a.bin,b.bin,c.bin", "--use_fd_create_inout_tensors"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, std::string(kLoaded) + kInferred +
                       SaveLines({"res.txt", "res_1.txt", "res_2.txt"}) + "DestroyNetwork!\n");
  EXPECT_EQ(File("output0.bin"), Bytes<float>({1, 2, 3, 4}));
  EXPECT_EQ(File("output1.bin"), "abcdef");
  EXPECT_EQ(File("output2.bin"), Bytes<int32_t>({5, 6, 7}));
  EXPECT_EQ(File("res.txt"), "1.000000 2.000000 3.000000 4.000000 ");
  EXPECT_EQ(File("res_1.txt"), "97 98 99 100 101 102 ");
}

// An empty output's file is only given its length 0: there are no blocks to reserve.
TEST_F(RunnerDataTest, DescriptorBackedEmptyOutput) {
  // Output x has shape 1,0, which is zero elements and so zero bytes. Output y, numbered 1, is a
  // three-byte copy.
  WriteFile(dir / "empty.txt",
            "orvex-model oir\ninput a uint8 NCHW 3\noutput x uint8 NCHW 1,0 copy 0\n"
            "output y uint8 NCHW 3 copy 0\n");
  WriteFile(dir / "a.bin", "abc");
  // The old content shows that the empty output's file is truncated to length 0 rather than left
  // as it was.
  WriteFile(dir / "output0.bin", "old");
  const testsupport::ProcessResult r = Run({"--model_path", "empty.txt", "--output_path",
                                            "res.txt", "--data_path", "a.bin",
                                            "--use_fd_create_inout_tensors"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, std::string(kLoaded) + kInferred + SaveLines({"res.txt", "res_1.txt"}) +
                       "DestroyNetwork!\n");
  // The file holds zero bytes, so "old" was cut away.
  EXPECT_EQ(File("output0.bin"), "");
  EXPECT_EQ(File("output1.bin"), "abc");
  EXPECT_EQ(File("res_1.txt"), "97 98 99 ");
}

TEST_F(RunnerDataTest, RuntimeAllocatedTensors) {
  WriteFile(dir / "a.bin", Bytes<float>({0.5f, 0.25f, 8, 9}));
  WriteFile(dir / "b.bin", std::string("\xff\x00\x01\x02\x03\x04", 6));
  WriteFile(dir / "c.bin", Bytes<int32_t>({-1, -2, -3}));
  // The first pass gives --use_runtime_memory twice and the second combines it with
  // descriptor-backed tensors. Both must print the same lines and produce the same data.
  for (const char* fd_flag : {"--use_runtime_memory", "--use_fd_create_inout_tensors"}) {
    const testsupport::ProcessResult r =
        Run({"--model_path", "three.txt", "--output_path", "res.txt", "--data_path",
             "a.bin,b.bin,c.bin", "--use_runtime_memory", fd_flag});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, std::string(kLoaded) +
                         "API TEST: use runtime allocated memory to inference!\n" + kInferred +
                         SaveLines({"res.txt", "res_1.txt", "res_2.txt"}) + "DestroyNetwork!\n");
    EXPECT_EQ(File("res.txt"), "0.500000 0.250000 8.000000 9.000000 ");
    // The bytes are printed as unsigned, so 0xff appears as 255.
    EXPECT_EQ(File("res_1.txt"), "255 0 1 2 3 4 ");
    EXPECT_EQ(File("res_2.txt"), "-1 -2 -3 ");
  }
}

TEST_F(RunnerDataTest, OutputPathWithoutAnExtension) {
  // Output y fills two fp16 values with 0, so its raw file is 2 × 2 = 4 zero bytes, and its text
  // is two zero floats.
  WriteFile(dir / "two.txt",
            "orvex-model oir\ninput a int8 NCHW 3\noutput x int8 NCHW 3 copy 0\n"
            "output y fp16 NCHW 2 fill 0\n");
  // For an int8 input, these bytes print as signed values: -1, -128 and 127.
  WriteFile(dir / "a.bin", "\xff\x80\x7f");
  const testsupport::ProcessResult r = Run({"--model_path", "two.txt", "--output_path", "./output",
                                            "--data_path", "a.bin", "--saveInOutBin"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // With no extension, the second output's text file gets "_1" with nothing after it.
  EXPECT_EQ(r.out, std::string(kLoaded) + kInferred + SaveLines({"./output", "./output_1"}) +
                       "DestroyNetwork!\n");
  EXPECT_EQ(File("output"), "-1 -128 127 ");
  EXPECT_EQ(File("output_1"), "0.000000 0.000000 ");
  // The raw files take the output path's stem, "output", and add "_orvex_result_" and the output
  // number.
  EXPECT_EQ(File("output_orvex_result_1.bin"), "\xff\x80\x7f");
  EXPECT_EQ(File("output_orvex_result_2.bin"), std::string(4, '\0'));
  EXPECT_FALSE(Exists("model_input_1.bin"));  // data from a file is not dumped
}

TEST_F(RunnerDataTest, HalfPrecisionValues) {
  // One fp16 input of five values is copied to an fp16 output, so the output text shows how the
  // runner converts half-precision values to text.
  WriteFile(dir / "half.txt",
            "orvex-model oir\ninput a fp16 NCHW 5\noutput x fp16 NCHW 5 copy 0\n");
  // The expected text lists one printed value per pattern, in order and with six decimals, so the
  // infinities come out as "inf" and "-inf".
  WriteFile(dir / "a.bin", Bytes<uint16_t>({0x3c00, 0xfc00, 0x7c00, 0x0001, 0xc500}));
  // The output path points into this folder, which must already exist.
  fs::create_directory(dir / "out");
  const testsupport::ProcessResult r =
      Run({"--model_path", "half.txt", "--output_path", "out/h.txt", "--data_path", "a.bin"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(File("out/h.txt"), "1.000000 -inf inf 0.000000 -5.000000 ");
}

TEST_F(RunnerDataTest, FailedWriteOfALaterOutput) {
  // A folder named res_2.txt stands where the third output's text file would go, so only that
  // write can fail.
  fs::create_directory(dir / "out");
  fs::create_directory(dir / "out/res_2.txt");
  const testsupport::ProcessResult r =
      Run({"--model_path", "three.txt", "--output_path", "out/res.txt", "--saveInOutBin"});
  EXPECT_EQ(r.exit_code, 1);
  // The first two outputs save, then the third reports its save line with no "Write done." and the
  // write error. The error line names the --output_path value, not the failing file.
  EXPECT_EQ(r.out, std::string(kLoaded) + "write input data to file!\n" + kInferred +
                       SaveLines({"out/res.txt", "out/res_1.txt"}) +
                       "save output:out/res_2.txt\n"
                       "Write error on file of output_path: out/res.txt.\n");
  EXPECT_TRUE(Exists("out/res.txt"));
  EXPECT_TRUE(Exists("out/res_1.txt"));
  // Written before any text file is saved, so the raw file of the third output is whole even
  // though its text file failed.
  EXPECT_EQ(File("out/res_orvex_result_3.bin").size(), 12u);  // written before the text
}

// Hostile sizes, paths, disks and memory: each ends with one clear line and
// status 1, never a signal or "Write done.".
struct HostileCase {
  // Case name, used as the gtest name and by PrintTo.
  const char* name;
  // Written to m.txt in the temporary folder. The runner gets it by its absolute path, so cases
  // that change folder still find it.
  std::string model;              // the model file m.txt
  std::vector<std::string> args;  // after --model_path m.txt
  std::string tail;               // what follows the load and compile lines
  // Where RunIn runs the case. A setting that cannot be made here skips the test.
  Setting setting;
  std::string err = "";           // standard error; not compared when empty
};

// A model of one 4-byte uint8 input and one output: type, layout, shape and operation.
std::string OutputModel(const std::string& output) {
  // Only the output line varies: for example, "uint8 NCHW 4 copy 0" copies the 4-byte input.
  return "orvex-model oir\ninput a uint8 NCHW 4\noutput y " + output + "\n";
}

// Makes gtest print a failing parameter by its name rather than as raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// 40004 characters as one path component, so any attempt to create the file must fail.
const std::string kLongPath = std::string(40000, 'p') + ".txt";

class RunnerHostileTest : public RunnerDataTest,
                          public testing::WithParamInterface<HostileCase> {};

TEST_P(RunnerHostileTest, ReportsAndEndsWithStatusOne) {
  // A reference into the parameter, which gtest keeps alive for the whole test.
  const HostileCase& c = GetParam();
  WriteFile(dir / "m.txt", c.model);
  // Used by the DirectoryAsDataFile case as its --data_path.
  fs::create_directory(dir / "somedir");
  std::vector<std::string> args = {"--model_path", (dir / "m.txt").string()};
  args.insert(args.end(), c.args.begin(), c.args.end());
  std::string skip;
  // The setting is checked before any assertion, so a run that was never made is skipped rather
  // than failed.
  const testsupport::ProcessResult r = RunIn(c.setting, args, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  // A zero signal together with status 1 shows that the runner ended by exiting and was not
  // killed, for example by ASan or SIGSEGV.
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kLoaded + c.tail);
  if (!c.err.empty()) {
    EXPECT_EQ(r.err, c.err);
  }
  // No hostile case may leave res.txt, so any partial output must be cleaned up or never created.
  EXPECT_FALSE(Exists("res.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerHostileTest,
    testing::Values(
        // Sizes whose 32-bit product wraps: checked by the true size.
        HostileCase{"FillOutputPast32Bits",
                    OutputModel("uint8 NCHW 65536,65537 fill 3"),
                    {"--output_path", "res.txt"},
                    "Fatal: Output 0 needs 4295032832 bytes, more than a 32-bit size holds\n",
                    Setting::kPlain},
        HostileCase{"OutputWrappingToZero",
                    OutputModel("uint8 NCHW 65536,65536 fill 3"),
                    {},
                    "Fatal: Output 0 needs 4294967296 bytes, more than a 32-bit size holds\n",
                    Setting::kPlain},
        HostileCase{"InputShapePast32Bits",
                    OutputModel("uint8 NCHW 1,100000 copy 0"),
                    {"--output_path", "res.txt", "--input_shape", "65536,65537"},
                    "Fatal: Input 0 needs 4295032832 bytes, more than a 32-bit size holds\n",
                    Setting::kPlain},
        HostileCase{"InputShapePast64Bits",
                    OutputModel("uint8 NCHW 4 copy 0"),
                    {"--output_path", "res.txt", "--input_shape", "-1,-1,-1,-1,-1",
                     "--input_datatype", "6", "--data_layerout", "0"},
                    "Fatal: Input 0 needs 11692013085035928675130193122860687341735282475000 "
                    "bytes, more than a 32-bit size holds\n",
                    Setting::kPlain},
        HostileCase{"OutputPathTooLongForTheSystem",
                    OutputModel("uint8 NCHW 4 copy 0"),
                    {"--output_path", kLongPath},
                    std::string(kInferred) + "save output:" + kLongPath +
                        "\nWrite error on file of output_path: " + kLongPath + ".\n",
                    Setting::kPlain},
        HostileCase{"FullDevice",
                    OutputModel("uint8 NCHW 4 copy 0"),
                    {"--output_path", "full"},
                    std::string(kInferred) +
                        "save output:full\nWrite error on file of output_path: full.\n",
                    Setting::kFullDevice},
        HostileCase{"DirectoryAsDataFile",
                    OutputModel("uint8 NCHW 4 copy 0"),
                    {"--output_path", "res.txt", "--data_path", "somedir"},
                    "Invalid input data path:somedir\n",
                    Setting::kPlain},
        HostileCase{"AllocationFails",
                    OutputModel("uint8 NCHW 4 copy 0"),
                    {"--output_path", "res.txt", "--input_shape", "1000000000"},
                    "Fatal: Out of memory.\n",
                    Setting::kLittleMemory},
        // A descriptor-backed output whose size cannot be set, or whose blocks cannot
        // be reserved, ends the run before the SDK writes through its mapping.
        HostileCase{"DescriptorOutputLinkedToDevNull",
                    OutputModel("uint8 NCHW 10 copy 0"),
                    {"--output_path", "res.txt", "--use_fd_create_inout_tensors"},
                    "",
                    Setting::kOutputLinkedToDevNull,
                    "API TEST: Failed to set file size:Invalid argument\n"},
        HostileCase{"DescriptorOutputOnAFullDisk",
                    OutputModel("uint8 NCHW 10 copy 0"),
                    {"--output_path", "res.txt", "--use_fd_create_inout_tensors"},
                    "",
                    Setting::kFullDisk,
                    "API TEST: Failed to set file size:No space left on device\n"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// Every file below `folder` (links too), relative to it.
std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  // Directory entries are not listed, but their contents are. A link is listed even when it points
  // to a folder: is_directory follows links, so without the is_symlink test a link to a folder
  // would be dropped. The iterator does not follow links into folders.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory() || entry.is_symlink()) {
      files.push_back(entry.path().lexically_relative(folder).string());
    }
  }
  // Sorted so that std::set_difference can compare two listings and tests can compare against
  // sorted lists.
  std::sort(files.begin(), files.end());
  return files;
}

// A uint8 input (dumped when random) and two outputs.
const char kTwoOutputs[] =
    "orvex-model oir\ninput a uint8 NCHW 4\noutput x uint8 NCHW 4 copy 0\n"
    "output y int8 NCHW 2 copy 0\n";
// An fp32 input (never dumped) and one output; two groups of data for it.
const char kOneOutput[] = "orvex-model oir\ninput a fp32 NCHW 2\noutput y fp32 NCHW 2 copy 0\n";

// A file that cannot be written in full, or an inference that fails: the lines before
// it and one line, status 1, the files written before it kept; the same runs without
// the fault end with 0.
struct WriteFailureCase {
  // Case name, used as the gtest name and by PrintTo.
  const char* name;
  std::string model;              // m.txt
  std::vector<std::string> args;  // after --model_path {dir}/m.txt
  // A path relative to the temporary folder. When not empty, it is made a link to the device
  // "full" before the run, so that writing through it fails.
  std::string link;               // made a link to a full device before the run
  Setting setting;
  std::string tail;               // what follows the load and compile lines
  // 0 for the cases that run without a fault.
  int exit_code;
  std::vector<std::string> made;  // the files the run left (not compared on the full disk,
                                  // which goes with its mount namespace)
};

// Prints a failing parameter by its name.
void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.name; }

class RunnerWriteFailureTest : public RunnerDataTest,
                               public testing::WithParamInterface<WriteFailureCase> {};

// Each case shares one layout: m.txt, data/g0/p.f32 and data/g1/q.f32 as two multi-data groups of
// two floats each, and an empty "out" folder.
TEST_P(RunnerWriteFailureTest, ReportsAndKeepsWhatWasWritten) {
  const WriteFailureCase& c = GetParam();
  WriteFile(dir / "m.txt", c.model);
  fs::create_directories(dir / "data/g0");
  fs::create_directories(dir / "data/g1");
  fs::create_directory(dir / "out");
  WriteFile(dir / "data/g0/p.f32", Bytes<float>({1, 2}));
  WriteFile(dir / "data/g1/q.f32", Bytes<float>({3, 4}));
  if (!c.link.empty()) {
    testsupport::MakeFullDevice(dir / "full");
    fs::create_symlink(dir / "full", dir / c.link);
  }
  // The listing is taken after the link and device are made, so "made" holds only what the runner
  // itself left.
  const std::vector<std::string> before = FilesBelow(dir.path());
  // "{dir}" makes the model path absolute, so the full-disk setting, which runs in the tmpfs,
  // still finds the model.
  std::vector<std::string> args = {"--model_path", "{dir}/m.txt"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  std::string skip;
  const testsupport::ProcessResult r = RunIn(c.setting, args, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_EQ(r.out, kLoaded + c.tail);
  // Write failures are reported on standard output only.
  EXPECT_EQ(r.err, "");
  // On the full disk, the runner's files were on the tmpfs and went with its namespace, so there
  // is nothing to list.
  if (c.setting == Setting::kFullDisk) return;
  std::vector<std::string> made;
  const std::vector<std::string> after = FilesBelow(dir.path());
  // Both listings are sorted by FilesBelow, as set_difference requires.
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(made));
  EXPECT_EQ(made, c.made);
}

// Multi-data mode over the fixture's data folder, writing to out. Output files are named
// stem_output_group.bin, for example out/p_y_0.bin for group 0's file p.f32.
const std::vector<std::string> kMultiData = {"--multidata_path", "data",
                                             "--multidata_output_path", "out"};
// Single-run mode with raw files and the dump of random inputs.
const std::vector<std::string> kRaw = {"--output_path", "res.txt", "--saveInOutBin"};

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerWriteFailureTest,
    testing::Values(
        WriteFailureCase{"MultiDataInferences",
                         kOneOutput,
                         kMultiData,
                         "",
                         Setting::kPlain,
                         "multi data inference start...\nsave multi output:out/p_y_0.bin\n"
                         "save multi output:out/q_y_1.bin\nDestroyNetwork!\n",
                         0,
                         {"out/p_y_0.bin", "out/q_y_1.bin"}},
        WriteFailureCase{"MultiDataInferenceFails",
                         std::string(kOneOutput) + "fail inference 9 after 1\n",
                         kMultiData,
                         "",
                         Setting::kPlain,
                         "multi data inference start...\nsave multi output:out/p_y_0.bin\n"
                         "Fatal: Inference, Error Code: 9\n",
                         1,
                         {"out/p_y_0.bin"}},
        WriteFailureCase{"MultiDataOutputLinkedToAFullDevice",
                         kOneOutput,
                         kMultiData,
                         "out/q_y_1.bin",
                         Setting::kPlain,
                         "multi data inference start...\nsave multi output:out/p_y_0.bin\n"
                         "save multi output:out/q_y_1.bin\n"
                         "Write error on file of multidata_output_path: out/q_y_1.bin.\n",
                         1,
                         {"out/p_y_0.bin"}},
        WriteFailureCase{"RawFiles",
                         kTwoOutputs,
                         kRaw,
                         "",
                         Setting::kPlain,
                         std::string("write input data to file!\n") + kInferred +
                             "save output:res.txt\nWrite done.\nsave output:res_1.txt\n"
                             "Write done.\nDestroyNetwork!\n",
                         0,
                         {"model_input_1.bin", "res.txt", "res_1.txt", "res_orvex_result_1.bin",
                          "res_orvex_result_2.bin"}},
        WriteFailureCase{"RawOutputLinkedToAFullDevice",
                         kTwoOutputs,
                         kRaw,
                         "res_orvex_result_2.bin",
                         Setting::kPlain,
                         std::string("write input data to file!\n") + kInferred +
                             "save output:res.txt\nWrite done.\n"
                             "Write error on raw file: res_orvex_result_2.bin.\n",
                         1,
                         {"model_input_1.bin", "res.txt", "res_orvex_result_1.bin"}},
        WriteFailureCase{"InputDumpLinkedToAFullDevice",
                         kTwoOutputs,
                         kRaw,
                         "model_input_1.bin",
                         Setting::kPlain,
                         "write input data to file!\nWrite error on raw file: model_input_1.bin.\n",
                         1,
                         {}},
        WriteFailureCase{"InputDumpOnAFullDisk",
                         kTwoOutputs,
                         kRaw,
                         "",
                         Setting::kFullDisk,
                         "write input data to file!\nWrite error on raw file: model_input_1.bin.\n",
                         1,
                         {}},
        WriteFailureCase{"RawOutputOnAFullDisk",
                         kOneOutput,
                         kRaw,
                         "",
                         Setting::kFullDisk,
                         std::string(kInferred) +
                             "Write error on raw file: res_orvex_result_1.bin.\n",
                         1,
                         {}}),
    [](const testing::TestParamInfo<WriteFailureCase>& info) {
      // Names each case by its name field.
      return std::string(info.param.name);
    });

// A file of each kind the runner writes, over a previous one, past the room there is:
// the write error's line and status 1, and the previous file whole, with nothing beside it.
struct KeptFileCase {
  const char* name;
  // "{dir}" is expanded in the test, so data paths are absolute and still resolve inside work.
  std::vector<std::string> args;  // after --model_path {dir}/big.txt
  // Created by the script with the text "previous results" before the runner starts. It must hold
  // that text whole afterwards and be the only entry in work.
  std::string target;             // the file that exists before the run
  std::string tail;               // what follows the load and compile lines
};

void PrintTo(const KeptFileCase& c, std::ostream* os) { *os << c.name; }

// How a write is made to run out of room. Both need the runner's 100000-byte writes to exceed the
// room.
enum class Room {
  kFileSizeLimit,  // ulimit -f 8: files of at most 8192 bytes
  kSmallDisk,      // a tmpfs of 64 KiB
};

// Prints the room in gtest messages.
void PrintTo(Room room, std::ostream* os) {
  *os << (room == Room::kSmallDisk ? "small disk" : "file size limit");
}

class RunnerKeptFileTest : public RunnerDataTest,
                           public testing::WithParamInterface<std::tuple<KeptFileCase, Room>> {
 protected:
  // In `work` (on a tmpfs of its own for the small disk, in a mount namespace of the
  // shell's): the previous file, the runner, then copies of the file and of the
  // folder's listing beside `work`. Exits 97 where the tmpfs cannot be mounted.
  static constexpr char kScript[] =
      "if [ \"$1\" = disk ]; then mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 97; fi; "
      "cd \"$0\" || exit 97; printf 'previous results\\n' >\"$2\" || exit 97; "
      "room=$1; target=$2; shift 2; "
      "(if [ \"$room\" = size ]; then ulimit -f 8 || exit 97; fi; exec \"$@\"); status=$?; "
      "cp \"$target\" \"$0.kept\"; ls -A >\"$0.listing\"; exit $status";
};

TEST_P(RunnerKeptFileTest, PreviousFileStaysWhole) {
  // The case and the room are combined by testing::Combine, so each case runs under both rooms.
  const KeptFileCase& c = std::get<0>(GetParam());
  const bool disk = std::get<1>(GetParam()) == Room::kSmallDisk;
  // A 100000-byte uint8 input and a copy of it. The text and raw files it gives exceed both 8192
  // bytes and a 64 KiB tmpfs.
  WriteFile(dir / "big.txt",
            "orvex-model oir\ninput a uint8 NCHW 100000\noutput y uint8 NCHW 100000 copy 0\n");
  // Only 4 bytes long. The rest of the 100000-byte input is zero-padded, which still makes the
  // files too big.
  WriteFile(dir / "in.u8", "abcd");
  fs::create_directories(dir / "data/g");
  WriteFile(dir / "data/g/p.u8", "abcd");
  fs::create_directory(dir / "work");
  std::vector<std::string> words;
  // Only the small-disk room needs a mount namespace. The file size limit is set by the script's
  // ulimit.
  if (disk) words = {"/usr/bin/unshare", "-m"};
  const std::vector<std::string> shell = {"/bin/sh", "-c", kScript, (dir / "work").string(),
                                          disk ? "disk" : "size", c.target};
  words.insert(words.end(), shell.begin(), shell.end());
  const std::vector<std::string> emulator = testsupport::EmulatorPrefix();
  words.insert(words.end(), emulator.begin(), emulator.end());
  words.push_back(ORVEX_RUNNER_PATH);
  words.push_back("--model_path");
  words.push_back((dir / "big.txt").string());
  for (const std::string& arg : Expand(c.args)) words.push_back(arg);
  testsupport::ProcessOptions options;
  // The emulator prefix is already in the command, so RunProcess must not add it again.
  options.emulate = false;
  const testsupport::ProcessResult r = testsupport::RunProcess(words, options);
  // Only the disk room can fail to be made. Under the size limit, a 97 falls through and fails the
  // status check.
  if (disk && r.exit_code == 97) {
    GTEST_SKIP() << "no tmpfs can be mounted here (it takes root and a mount namespace, "
                    "unshare -m), so no small disk can be made";
  }
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(runnertest::NormaliseTimes(r.out), kLoaded + c.tail);
  EXPECT_EQ(r.err, "");
  const std::string kept = File("work.kept");
  // Compared with EXPECT_TRUE so that a failure reports the file's size rather than up to 100000
  // bytes of its text.
  EXPECT_TRUE(kept == "previous results\n") << "the file holds " << kept.size() << " bytes";
  // Only the target may be listed, so any temporary file the runner writes to must be gone.
  EXPECT_EQ(File("work.listing"), c.target + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerKeptFileTest,
    testing::Combine(
        testing::Values(
            KeptFileCase{"TextOutput",
                         {"--output_path", "res.txt"},
                         "res.txt",
                         std::string(kInferred) +
                             "save output:res.txt\nWrite error on file of output_path: res.txt.\n"},
            KeptFileCase{"RawOutput",
                         {"--output_path", "res.txt", "--saveInOutBin", "--data_path",
                          "{dir}/in.u8"},
                         "res_orvex_result_1.bin",
                         std::string(kInferred) +
                             "Write error on raw file: res_orvex_result_1.bin.\n"},
            KeptFileCase{"InputDump",
                         {"--output_path", "res.txt", "--saveInOutBin"},
                         "model_input_1.bin",
                         "write input data to file!\nWrite error on raw file: model_input_1.bin.\n"},
            KeptFileCase{"MultiDataOutput",
                         {"--multidata_path", "{dir}/data", "--multidata_output_path", "."},
                         "p_y_0.bin",
                         "multi data inference start...\nsave multi output:./p_y_0.bin\n"
                         "Write error on file of multidata_output_path: ./p_y_0.bin.\n"}),
        testing::Values(Room::kFileSizeLimit, Room::kSmallDisk)),
    [](const testing::TestParamInfo<std::tuple<KeptFileCase, Room>>& info) {
      // For example, TextOutputOnASmallDisk or RawOutputPastTheSizeLimit.
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Room::kSmallDisk ? "OnASmallDisk" : "PastTheSizeLimit");
    });

// A run that succeeds writes what it wrote before the files were put in place whole: an
// existing file keeps its mode, a link stays a link and its target takes the text, a new
// file gets 0666 less the umask, and nothing else is left in the folder.
TEST_F(RunnerDataTest, SavedFilesKeepModesAndLinks) {
  // kTwoOutputs with in.u8 "abcd": the text of x is "97 98 99 100 " and the text of y is "97 98 ".
  WriteFile(dir / "m.txt", kTwoOutputs);
  WriteFile(dir / "in.u8", "abcd");
  WriteFile(dir / "res.txt", "old text");
  // Mode 0604. An unusual mode makes it plain that the file was kept and not replaced by a new
  // one.
  fs::permissions(dir / "res.txt", fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::others_read);
  fs::create_directory(dir / "real");
  WriteFile(dir / "real/second.txt", "old second");
  // A relative link, which is stored as given. res_1.txt is the text file of output 1.
  fs::create_symlink("real/second.txt", dir / "res_1.txt");
  // umask 027, then exec of the emulator or runner, so the runner inherits that mask.
  std::vector<std::string> words = {"/bin/sh", "-c", "umask 027 && exec \"$0\" \"$@\""};
  for (const std::string& word : testsupport::EmulatorPrefix()) words.push_back(word);
  for (const std::string& word : {std::string(ORVEX_RUNNER_PATH), std::string("--model_path"),
                                  std::string("m.txt"), std::string("--output_path"),
                                  std::string("res.txt"), std::string("--data_path"),
                                  std::string("in.u8"), std::string("--saveInOutBin")}) {
    words.push_back(word);
  }
  testsupport::ProcessOptions options;
  options.emulate = false;
  options.working_dir = dir.str();
  const testsupport::ProcessResult r = testsupport::RunProcess(words, options);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(runnertest::NormaliseTimes(r.out), std::string(kLoaded) + kInferred +
                                                   SaveLines({"res.txt", "res_1.txt"}) +
                                                   "DestroyNetwork!\n");
  EXPECT_EQ(File("res.txt"), "97 98 99 100 ");
  // Still 0604, not 0666 less the umask.
  EXPECT_EQ(fs::status(dir / "res.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_TRUE(fs::is_symlink(dir / "res_1.txt"));
  // The link still holds its text, and the new text went to real/second.txt.
  EXPECT_EQ(fs::read_symlink(dir / "res_1.txt"), "real/second.txt");
  EXPECT_EQ(File("real/second.txt"), "97 98 ");
  EXPECT_EQ(File("res_orvex_result_1.bin"), "abcd");
  // A new file gets 0666 less 027, which is 0640: the owner can read and write, and the group can
  // only read.
  EXPECT_EQ(fs::status(dir / "res_orvex_result_2.bin").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The exact listing proves that no temporary or extra file is left, and that no regular file
  // replaced the link.
  EXPECT_EQ(FilesBelow(dir.path()),
            (std::vector<std::string>{"in.u8", "m.txt", "real/second.txt", "res.txt", "res_1.txt",
                                      "res_orvex_result_1.bin", "res_orvex_result_2.bin",
                                      "three.txt"}));
}

// Output names in the output folder: output i of 1 or more is the folder, the file name's
// stem, "_", i and its extension; the raw files take the folder and the stem; the input
// dump goes to the working directory.
struct NamingCase {
  // Case name, used as the gtest name.
  const char* name;
  // Passed as --output_path. It is the text file of output 0.
  std::string path;
  std::string second;  // the text file of output 1
  std::string stem;    // of the raw files
};

// Prints the path, not the name, so a failure shows the path under test.
void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.path; }

class RunnerOutputNamingTest : public RunnerDataTest,
                               public testing::WithParamInterface<NamingCase> {};

TEST_P(RunnerOutputNamingTest, FilesOfBothOutputs) {
  const NamingCase& c = GetParam();
  WriteFile(dir / "m.txt", kTwoOutputs);
  // The folders used by the cases must exist. dir.d and out.d carry a dot in the folder name,
  // which must not be taken for an extension.
  for (const char* folder : {"out", "dir.d", "out.d"}) fs::create_directory(dir / folder);
  const testsupport::ProcessResult r =
      Run({"--model_path", "m.txt", "--output_path", c.path, "--saveInOutBin"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, std::string(kLoaded) + "write input data to file!\n" + kInferred +
                       SaveLines({c.path, c.second}) + "DestroyNetwork!\n");
  // The random uint8 input is dumped to the working folder whatever the output path.
  std::vector<std::string> expected = {"m.txt", "model_input_1.bin", "three.txt"};
  for (const std::string& file : {c.path, c.second, c.stem + "_orvex_result_1.bin",
                                  c.stem + "_orvex_result_2.bin"}) {
    // lexically_normal turns "./output" into "output" so that it matches FilesBelow's relative
    // names.
    expected.push_back(fs::path(file).lexically_normal().string());
  }
  // Sorted to compare with FilesBelow, which sorts its listing.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesBelow(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RunnerOutputNamingTest,
    testing::Values(NamingCase{"InAFolder", "out/res.txt", "out/res_1.txt", "out/res"},
                    NamingCase{"TwoDots", "a.b.c", "a.b_1.c", "a.b"},
                    NamingCase{"DotSlashNoExtension", "./output", "./output_1", "./output"},
                    NamingCase{"FolderNoExtension", "out/result", "out/result_1", "out/result"},
                    NamingCase{"DottedFolder", "out.d/result", "out.d/result_1", "out.d/result"},
                    NamingCase{"DottedFolderNoDot", "dir.d/file", "dir.d/file_1", "dir.d/file"},
                    NamingCase{"FinalDot", "res.", "res_1.", "res"},
                    NamingCase{"LeadingDot", "out/.hidden", "out/.hidden_1", "out/.hidden"}),
    [](const testing::TestParamInfo<NamingCase>& info) { return std::string(info.param.name); });

// The save lines of one group's two outputs in the output folder `out`.
std::string MultiLines(const std::string& stem, uint32_t group, const std::string& out = "out") {
  // Output names are turned into file names: "model/conv1:0" becomes "model_conv1_0". For example,
  // MultiLines("x", 0) expects out/x_model_conv1_0_0.bin and out/x_prob_0.bin.
  return "save multi output:" + out + "/" + stem + "_model_conv1_0_" + std::to_string(group) +
         ".bin\nsave multi output:" + out + "/" + stem + "_prob_" + std::to_string(group) +
         ".bin\n";
}

class RunnerMultiDataTest : public RunnerDataTest {
 protected:
  // Two outputs: a copy of the fp32 input, and three uint8 bytes filled with 9. The data folder
  // nests subfolders to show which files form groups.
  RunnerMultiDataTest() {
    WriteFile(dir / "multi.txt",
              "orvex-model oir\ninput a fp32 NCHW 2\noutput model/conv1:0 fp32 NCHW 2 copy 0\n"
              "output prob uint8 NCHW 3 fill 9\n");
    fs::create_directories(dir / "data/d1");
    fs::create_directories(dir / "data/d0/inner");
    fs::create_directory(dir / "out");
    WriteFile(dir / "data/d1/img_01.f32", Bytes<float>({1, 2}));
    // Not an .f32 file, so it is not read as data.
    WriteFile(dir / "data/d1/notes.txt", "not data");
    WriteFile(dir / "data/d0/inner/x.f32.bak", Bytes<float>({3, 4}));  // suffix anywhere
    WriteFile(dir / "data/top.f32", Bytes<float>({5, 6}));  // the root's own files are not used
  }
};

// A multi-data pass that cannot go on: the lines before it, one line naming the
// path, status 1; the outputs of the groups before it are kept.
struct MultiFailureCase {
  // Case name, used as the gtest name.
  const char* name;
  // Applied to the fixture's folder before the run. nullptr leaves the folder as the fixture made
  // it.
  void (*prepare)(const fs::path& dir);  // changes to the fixture's data folder
  std::vector<std::string> args;         // after --model_path {dir}/multi.txt
  std::string tail;                      // what follows "multi data inference start..."
  // Sorted file names expected in out after the run.
  std::vector<std::string> kept;         // the files then in out
  // Kept last, so cases that run plainly can leave it out.
  Setting setting = Setting::kPlain;
};

void PrintTo(const MultiFailureCase& c, std::ostream* os) { *os << c.name; }

// Gives data/d0 a data file of its own, so that groups run before the failure.
void AddSecondGroup(const fs::path& dir) { WriteFile(dir / "data/d0/y.f32", Bytes<float>({7, 8})); }

class RunnerMultiDataFailureTest : public RunnerMultiDataTest,
                                   public testing::WithParamInterface<MultiFailureCase> {};

TEST_P(RunnerMultiDataFailureTest, ReportsAndEndsWithStatusOne) {
  const MultiFailureCase& c = GetParam();
  // The fixture's data/d0 has no file of its own, so most cases add one through prepare to let
  // groups run before the fault.
  if (c.prepare != nullptr) c.prepare(dir.path());
  std::vector<std::string> args = {"--model_path", "{dir}/multi.txt"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  std::string skip;
  // RunIn expands "{dir}", so the full-disk case can name its data folder absolutely.
  const testsupport::ProcessResult r = RunIn(c.setting, args, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, std::string(kLoaded) + "multi data inference start...\n" + c.tail);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> kept;
  // Only out's own entries are listed. Output files are written directly in it.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir / "out")) {
    kept.push_back(entry.path().filename().string());
  }
  // Sorted to compare with the case's sorted list.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerMultiDataFailureTest,
    testing::Values(
        MultiFailureCase{"UnreadableDataFile",
                         [](const fs::path& dir) {
                           // The second group lets groups 0 and 1, x and y, save before data/d1's
                           // file fails to open.
                           AddSecondGroup(dir);
                           // Mode 0600 on a root-owned file closes it to the unprivileged runner,
                           // which needs the kUnprivileged setting.
                           fs::permissions(dir / "data/d1/img_01.f32",
                                           fs::perms::owner_read | fs::perms::owner_write);
                         },
                         {"--multidata_path", "data", "--multidata_output_path", "out"},
                         MultiLines("x", 0) + MultiLines("y", 1) +
                             "Invalid input data path:data/d1/img_01.f32\n",
                         {"x_model_conv1_0_0.bin", "x_prob_0.bin", "y_model_conv1_0_1.bin",
                          "y_prob_1.bin"},
                         Setting::kUnprivileged},
        MultiFailureCase{"UnreadableSubfolder",
                         [](const fs::path& dir) {
                           // Groups would be able to run, but none does: the expected output shows
                           // the folder error before any save. The subfolder is therefore scanned
                           // before the first inference.
                           AddSecondGroup(dir);
                           // Mode 0700 closes the subfolder to the unprivileged user.
                           fs::permissions(dir / "data/d0/inner", fs::perms::owner_all);
                         },
                         {"--multidata_path", "data", "--multidata_output_path", "out"},
                         "Fatal: Cannot open folder of multidata_path: data/d0/inner (Permission "
                         "denied)\n",
                         {},
                         Setting::kUnprivileged},
        MultiFailureCase{"MissingDataFolder",
                         nullptr,
                         {"--multidata_path", "nodata", "--multidata_output_path", "out"},
                         "Fatal: Cannot open folder of multidata_path: nodata (No such file or "
                         "directory)\n",
                         {}},
        MultiFailureCase{"DataFolderIsAFile",
                         nullptr,
                         {"--multidata_path", "multi.txt", "--multidata_output_path", "out"},
                         "Fatal: Cannot open folder of multidata_path: multi.txt (Not a "
                         "directory)\n",
                         {}},
        MultiFailureCase{"MissingOutputFolder",
                         AddSecondGroup,
                         {"--multidata_path", "data", "--multidata_output_path", "nodir"},
                         "save multi output:nodir/x_model_conv1_0_0.bin\n"
                         "Write error on file of multidata_output_path: "
                         "nodir/x_model_conv1_0_0.bin.\n",
                         {}},
        MultiFailureCase{"OutputFolderOnAFullDisk",
                         AddSecondGroup,
                         {"--multidata_path", "{dir}/data", "--multidata_output_path", "."},
                         "save multi output:./x_model_conv1_0_0.bin\n"
                         "Write error on file of multidata_output_path: ./x_model_conv1_0_0.bin.\n",
                         {},
                         Setting::kFullDisk}),
    [](const testing::TestParamInfo<MultiFailureCase>& info) {
      // Names each case by its name field.
      return std::string(info.param.name);
    });

TEST_F(RunnerMultiDataTest, EmptyDirectoryFailsTheCountCheck) {
  // No file is added to data/d0, so one group is empty.
  const testsupport::ProcessResult r = Run(
      {"--model_path", "multi.txt", "--multidata_path", "data", "--multidata_output_path", "out"});
  EXPECT_EQ(r.exit_code, 1);
  // data/d0 holds no data file of its own: its empty group sorts first.
  EXPECT_EQ(r.out, std::string(kLoaded) + "multi data inference start...\n" +
                       "Fatal: number of input files (0) and input nodes (1) are not matched\n");
  // No group before the empty one ran.
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST_F(RunnerMultiDataTest, OneInferencePerDirectoryInSortedOrder) {
  // Gives data/d0 a file of its own. The expected lines give the order of groups: x from
  // data/d0/inner as 0, y from data/d0 as 1, and img_01 from data/d1 as 2. data/top.f32 and
  // notes.txt are not used.
  WriteFile(dir / "data/d0/y.f32", Bytes<float>({7, 8}));
  const testsupport::ProcessResult r = Run(
      {"--model_path", "multi.txt", "--multidata_path", "data", "--multidata_output_path", "out"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, std::string(kLoaded) + "multi data inference start...\n" + MultiLines("x", 0) +
                       MultiLines("y", 1) + MultiLines("img_01", 2) + "DestroyNetwork!\n");
  EXPECT_EQ(File("out/x_model_conv1_0_0.bin"), Bytes<float>({3, 4}));
  EXPECT_EQ(File("out/y_model_conv1_0_1.bin"), Bytes<float>({7, 8}));
  EXPECT_EQ(File("out/img_01_model_conv1_0_2.bin"), Bytes<float>({1, 2}));
  // The prob output is filled with 9 in every group, whatever the data.
  EXPECT_EQ(File("out/img_01_prob_2.bin"), "\x09\x09\x09");
}

TEST_F(RunnerMultiDataTest, MismatchStopsAfterTheGroupsBefore) {
  WriteFile(dir / "data/d0/y.f32", Bytes<float>({7, 8}));
  // data/d2 holds two files for the one input, so it fails the count check after the three earlier
  // groups.
  fs::create_directory(dir / "data/d2");
  WriteFile(dir / "data/d2/p.f32", Bytes<float>({1, 1}));
  WriteFile(dir / "data/d2/q.f32", Bytes<float>({2, 2}));
  const testsupport::ProcessResult r = Run(
      {"--model_path", "multi.txt", "--multidata_path", "data", "--multidata_output_path", "out"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, std::string(kLoaded) + "multi data inference start...\n" + MultiLines("x", 0) +
                       MultiLines("y", 1) + MultiLines("img_01", 2) +
                       "Fatal: number of input files (2) and input nodes (1) are not matched\n");
  // The outputs of the groups before the mismatch are kept.
  EXPECT_TRUE(Exists("out/img_01_prob_2.bin"));
}

// The names of a folder's entries in the order readdir lists them.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  // An empty list if the folder cannot be opened. The caller then fails its size check.
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return names;
  // Names are collected in readdir's order, without sorting, which is the point of this helper.
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

// A group's files feed the inputs in the byte order of their names, whatever order its
// folder lists them in, and its outputs are named after the last of them.
TEST_F(RunnerDataTest, GroupFilesFeedTheInputsInNameOrder) {
  // Two uint8 inputs a and b, each copied to its own output, so each output file shows which file
  // fed which input.
  WriteFile(dir / "two.txt",
            "orvex-model oir\ninput a uint8 NCHW 4\ninput b uint8 NCHW 4\n"
            "output y uint8 NCHW 4 copy 0\noutput z uint8 NCHW 4 copy 1\n");
  fs::create_directory(dir / "out");
  // Names of their own per folder and both orders of creation, so that at least one
  // folder lists its files out of name order whether the file system lists them by
  // hash, by creation or newest first.
  constexpr int kGroups = 8;
  std::string expected = "multi data inference start...\n";
  bool out_of_order = false;
  for (int g = 0; g < kGroups; ++g) {
    const std::string n = std::to_string(g);
    const fs::path folder = dir / "data" / ("g" + n);
    fs::create_directories(folder);
    // Group 0 uses "a_in" and "b_in", whose names differ from the other groups'. This adds to the
    // variety of listing orders.
    const std::string a = g == 0 ? "a_in" : "a" + n;
    const std::string b = g == 0 ? "b_in" : "b" + n;
    if (g % 2 == 0) WriteFile(folder / (b + ".u8"), "B" + n + "BB");
    WriteFile(folder / (a + ".u8"), "A" + n + "AA");
    if (g % 2 == 1) WriteFile(folder / (b + ".u8"), "B" + n + "BB");
    const std::vector<std::string> listed = Listing(folder);
    ASSERT_EQ(listed.size(), 2u);
    // The names differ at their first letter, so a string comparison here is byte order.
    out_of_order = out_of_order || listed[0] > listed[1];
    // The outputs take the name of the last file in name order, the b file. For example, group 3
    // gives out/b3_y_3.bin and out/b3_z_3.bin.
    expected += "save multi output:out/" + b + "_y_" + n + ".bin\nsave multi output:out/" + b +
                "_z_" + n + ".bin\n";
  }
  // Guards the test itself: if every folder listed in name order, the run could pass without
  // sorting and prove nothing.
  ASSERT_TRUE(out_of_order) << "no folder here lists its files out of name order";
  const testsupport::ProcessResult r =
      Run({"--model_path", "two.txt", "--multidata_path", "data", "--multidata_output_path", "out"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, kLoaded + expected + "DestroyNetwork!\n");
  for (int g = 0; g < kGroups; ++g) {
    const std::string n = std::to_string(g);
    const std::string b = g == 0 ? "b_in" : "b" + n;
    // Input a, and so output y, must get the a file even where readdir listed b first.
    EXPECT_EQ(File("out/" + b + "_y_" + n + ".bin"), "A" + n + "AA");
    EXPECT_EQ(File("out/" + b + "_z_" + n + ".bin"), "B" + n + "BB");
  }
}

// Output names that differ only where the file name turns "/" and ":" into "_": refused
// before the first group runs, nothing written.
TEST_F(RunnerDataTest, MultiDataOutputsOfOneFileNameRefused) {
  // Two outputs whose names both become "head_prob" once "/" and ":" are replaced, so both would
  // be saved as out/img_01_head_prob_0.bin.
  WriteFile(dir / "m.txt",
            "orvex-model oir\ninput a uint8 NCHW 2\noutput x uint8 NCHW 2 copy 0\n"
            "output head/prob uint8 NCHW 2 copy 0\noutput head:prob uint8 NCHW 2 fill 7\n");
  fs::create_directories(dir / "data/g");
  fs::create_directory(dir / "out");
  WriteFile(dir / "data/g/img_01.u8", "ab");
  const testsupport::ProcessResult r =
      Run({"--model_path", "m.txt", "--multidata_path", "data", "--multidata_output_path", "out"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, std::string(kLoaded) + "multi data inference start...\n"
                   "Fatal: outputs head/prob and head:prob would both be saved as "
                   "out/img_01_head_prob_0.bin\n");
  EXPECT_EQ(r.err, "");
  // The names are checked before any inference, so nothing is written, not even output x.
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}

class RunnerMultiDataByteTest : public RunnerDataTest,
                                public testing::WithParamInterface<const char*> {};

// Run once with int8 and once with uint8. Each must take the group's .u8 file as its data.
TEST_P(RunnerMultiDataByteTest, EightBitInputsReadU8Files) {
  WriteFile(dir / "m.txt", std::string("orvex-model oir\ninput a ") + GetParam() +
                               " NCHW 3\noutput y " + GetParam() + " NCHW 3 copy 0\n");
  fs::create_directories(dir / "data/g");
  fs::create_directory(dir / "out");
  WriteFile(dir / "data/g/v.u8", "\x01\x02\xff");
  // Seven bytes that are not valid data for a 3-byte input. The output holding the .u8 bytes shows
  // this file was not used.
  WriteFile(dir / "data/g/v.f32", "ignored");
  const testsupport::ProcessResult r =
      Run({"--model_path", "m.txt", "--multidata_path", "data", "--multidata_output_path", "out"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(File("out/v_y_0.bin"), "\x01\x02\xff");
}

// gtest names these cases by index, since no name generator is given.
INSTANTIATE_TEST_SUITE_P(Types, RunnerMultiDataByteTest, testing::Values("int8", "uint8"));

}  // namespace

// vexcli end to end: case list, case ids, tag selection, tag runs, case 3's selector, long command lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "vexcli_fixture.h"

namespace {

using vexcli_test::NormaliseLines;
using vexcli_test::RunBuild;
using vexcli_test::ShippedExe;

// Runs the shipped vexcli build and checks its exact standard output, standard error and exit
// status. It covers the case list printed without arguments, and parameterised command lines over
// case ids, tag selection and case 3's core selector. The same command lines are then run with
// output sent to a full device, then past a file size limit. Further tests cover the fixture
// build's log lines, the hundred-word limit and a tag run of the debug cases. Output passes
// through NormaliseLines, so expected text writes every source line as "L".
const char kCaseList[] =
    "Case List: (ID / Name)(version:V1.1.0-case-xnnc)\n"
    "\t0 : (TAG_ALL:0) run all (process + algo) test cases\n"
    "\t1 : (TAG_PROCESS_ALL:1) run all process test cases\n"
    "\t2 : (TAG_SELECT:2) run select tag test cases \n"
    "\t3 : (TAG_DEBUG:3) vdsp core select\n"
    "\t4 : (TAG_DEBUG:3) test firmware debug(ca+dma)\n"
    "\t5 : (TAG_DEBUG:3) test firmware debug(ca+unified)\n"
    "\t6 : (TAG_PROCESS:4) test vdsp only open close\n"
    "\t7 : (TAG_PROCESS:4) test vdsp open load send unload close\n"
    "\t8 : (TAG_PROCESS:4) test vdsp standard process + power hint\n"
    "\t9 : (TAG_PROCESS:4) test vdsp standard process + power hint max\n"
    "\t10 : (TAG_PROCESS:4) test vdsp unsupport nsid, fail\n"
    "\t11 : (TAG_PROCESS:4) test 2 thread load different lib\n"
    "\t12 : (TAG_PROCESS:4) test 2 thread load same lib\n"
    "\t13 : (TAG_PROCESS:4) test lib add(+) function\n"
    "\t14 : (TAG_PROCESS:4) test lib sub(-) function\n"
    "\t15 : (TAG_PROCESS:4) test lib mul(*) function\n"
    "\t16 : (TAG_PROCESS:4) test lib small buffer(less than 16bytes)\n"
    "\t17 : (TAG_PROCESS:4) test lib noncache buffer\n"
    "\t18 : (TAG_PROCESS:4) test vdsp lib(ca+unified)\n"
    "\t19 : (TAG_PROCESS:4) test vdsp libadd(ca+unified)\n"
    "\t20 : (TAG_PROCESS:4) test vdsp libsub(ca+unified)\n"
    "\t21 : (TAG_PROCESS:4) test vdsp libmul(ca+unified)\n"
    "\t22 : (TAG_ALGO:5) test rgb remap(ca+dma)\n"
    "\t23 : (TAG_ALGO:5) test face analysis(ca+dma)\n"
    "\t24 : (TAG_ALGO:5) test face skin seg(ca+dma)\n"
    "\t25 : (TAG_ALGO:5) test scene detect(ca+dma)\n"
    "\t26 : (TAG_ALGO:5) test portrait segment HP(ca+dma)\n"
    "\t27 : (TAG_ALGO:5) test portrait segment LP(ca+dma)\n"
    "\t28 : (TAG_ALGO:5) test face skin seg (ca+unified)\n"
    "\t29 : (TAG_ALGO:5) test face analysis (ca+unified)\n"
    "\t30 : (TAG_USER:6) test process Customize Cmd\n"
    "\t31 : (TAG_USER:6) test add/sub/mul 3lib loop(ca+unified)\n"
    "\t32 : (TAG_USER:6) test fa cmd and fss load/unload mix(ca+dma)\n"
    "\t33 : (TAG_USER:6) test kernel open close api\n"
    "\t34 : (TAG_MONKEY:7) test fa cmd and fss load/unload mix (ca+dma)\n"
    "\t35 : (TAG_MONKEY:7) test 3lib switch(ca+dma)\n"
    "\t36 : (TAG_HACKER:8) test hacker case\n"
    "\t37 : (TAG_DEMO_BIN:9) test demo(ca+dma)\n";

// No arguments is not an error: the usage line precedes the full list and the exit status is 0.
TEST(VexcliFramework, WithoutArgumentsListsAllCases) {
  const auto r = RunBuild(ShippedExe(), {});
  EXPECT_EQ(r.out, std::string("please input vexcli **\n") + kCaseList);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
}

// One parameterised case: the words after the executable, the expected standard output after line
// normalisation, and the expected exit status.
struct Line {
  std::vector<std::string> args;
  std::string out;
  int status;
};

class VexcliCommandLine : public ::testing::TestWithParam<Line> {};

// Nothing may reach standard error, whatever the case prints.
TEST_P(VexcliCommandLine, PrintsExactly) {
  const auto r = RunBuild(ShippedExe(), GetParam().args);
  EXPECT_EQ(NormaliseLines(r.out), GetParam().out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, GetParam().status);
}

// A run through a shell `script`, in which "$0" "$@" is the command, $DIR a folder of the test's
// own and $FULL a full device in it.
testsupport::ProcessResult RunScript(const std::string& exe, const std::vector<std::string>& args,
                                     const std::string& script) {
  testsupport::TempDir dir;
  testsupport::MakeFullDevice(dir / "full");
  // With sh -c, the word after the script becomes $0 and the rest $@, so "$0" "$@" rebuilds the
  // emulator prefix, executable and arguments as one command.
  std::vector<std::string> argv = {"/bin/sh", "-c", script};
  for (const std::string& word : testsupport::EmulatorPrefix()) argv.push_back(word);
  argv.push_back(exe);
  argv.insert(argv.end(), args.begin(), args.end());
  testsupport::ProcessOptions options;
  // The emulator prefix is already placed before exe only, so RunProcess must not wrap /bin/sh as
  // well.
  options.emulate = false;
  options.timeout_seconds = 60;
  // The script reads these two variables; DIR is the temporary folder and FULL the full device
  // inside it.
  options.env_set = {{"FULL", (dir / "full").string()}, {"DIR", dir.str()}};
  return testsupport::RunProcess(argv, options);
}

testsupport::ProcessResult RunOnFullOutput(const std::string& exe, const std::vector<std::string>& args) {
  // exec replaces the shell, so the exit status and standard error are vexcli's own.
  return RunScript(exe, args, "exec \"$0\" \"$@\" >\"$FULL\"");
}

const char kFullOutput[] = "vexcli: write error on standard output: No space left on device\n";

// The same command lines with nothing of their output written: the run fails.
TEST_P(VexcliCommandLine, OnAFullStandardOutputFailsWithOneLine) {
  // Every line is checked, including those expected to exit 0: once output cannot be written, the
  // status is 1 and standard error holds only the one message.
  const auto r = RunOnFullOutput(ShippedExe(), GetParam().args);
  EXPECT_EQ(r.err, kFullOutput);
  EXPECT_EQ(r.exit_code, 1);
}

// Past the file size limit a write fails instead of ending the program.
TEST(VexcliFramework, OutputPastTheFileSizeLimitFailsWithOneLine) {
  // prlimit caps any file vexcli writes at 100 bytes; the script keeps vexcli's status in s,
  // appends the list file's size to standard error after vexcli's message, then exits with s.
  const auto r = RunScript(ShippedExe(), {},
                           "/usr/bin/prlimit --fsize=100 \"$0\" \"$@\" >\"$DIR\"/list; s=$?; "
                           "wc -c <\"$DIR\"/list >&2; exit $s");
  // A zero signal shows vexcli was not killed by exceeding the limit.
  EXPECT_EQ(r.signal, 0);
  // The line, then what the list file holds: the first 100 bytes.
  EXPECT_EQ(r.err.rfind("vexcli: write error on standard output", 0), 0u) << r.err;
  // Taking everything from the first newline requires the message to be exactly one line, followed
  // only by wc's count of 100.
  EXPECT_EQ(r.err.substr(r.err.find('\n')), "\n100\n") << r.err;
  EXPECT_EQ(r.exit_code, 1);
}

TEST(VexcliFramework, OnAFullStandardOutputTheLogLinesStillLeave) {
  // The test build's log lines go to standard error, before the line of the lost output.
  const auto r = RunOnFullOutput(vexcli_test::FixtureExe(), {"6"});
  // The virtual address after "viraddr:" varies between runs, so only the text up to it is
  // matched.
  const std::string log = "syslog<7>: [vdsp-dmabuf-api][zevo_alloc_dmabufmem:L] alloc dmabufmem size:81920, -> viraddr:";
  const std::string err = NormaliseLines(r.err);
  EXPECT_EQ(err.find(log), 0u) << err;
  // Searching from position 1 finds a second allocation line beyond the first.
  EXPECT_NE(err.find(log, 1), std::string::npos) << err;
  // The tail length is kFullOutput without its NUL; min clamps it so a shorter err gives index 0
  // instead of wrapping around.
  const size_t last = err.size() - std::min(err.size(), sizeof kFullOutput - 1);
  EXPECT_EQ(err.substr(last), kFullOutput) << err;
  EXPECT_EQ(r.exit_code, 1);
}

// Case 3 prints this help when it gets no usable second argument.
const char kCoreHelp[] =
    "[vdsp_core_select:L] please input the second param:\n"
    "[vdsp_core_select:L] 1:VDSP_CORE show\n"
    "[vdsp_core_select:L] 2:VDSP_CORE set VQ6\n"
    "[vdsp_core_select:L] 3:VDSP_CORE set VQ7\n";

// Tags 1 and 11 are rejected while 2 and 10 run, and a tag that selects no case passes with zero
// counts. " +3x" is read as id 3 despite the space, plus sign and trailing letter, and "abc" as a
// choice reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Ids, VexcliCommandLine,
    ::testing::Values(
        // A command line that runs no case ends with 1.
        Line{{"38"}, "test caseid :38\ncaseid exceed range\n", 1},
        Line{{"-1"}, "test caseid :-1\ncaseid exceed range\n", 1},
        Line{{"2"}, "test caseid :2\nplease input vexcli 2 *(tag)\n", 1},
        Line{{"2", "1"}, "test caseid :2\ncase tag exceed range\n", 1},
        Line{{"2", "11"}, "test caseid :2\ncase tag exceed range\n", 1},
        Line{{"2", "10"},
             "test caseid :2\nRun case tag(TAG_OTHERS), case pass:0,  case fail:0\n"
             "\n case id: 2 (run select tag test cases ) :succeeded\n",
             0},
        Line{{"2", "2"},
             "test caseid :2\nRun case tag(TAG_SELECT), case pass:0,  case fail:0\n"
             "\n case id: 2 (run select tag test cases ) :succeeded\n",
             0},
        // Without a choice, or with an unknown one, nothing was selected: the case fails.
        Line{{" +3x"}, std::string("test caseid :3\n") + kCoreHelp + "\n case id: 3 (vdsp core select) :failed\n", 1},
        Line{{"3", "1"},
             "test caseid :3\n[vdsp_core_select:L] case id:1\n"
             "[vdsp_core_select:L] vdsp core show:1 (0:VQ7/1:VQ6)\n"
             "\n case id: 3 (vdsp core select) :succeeded\n",
             0},
        Line{{"3", "2"},
             "test caseid :3\n[vdsp_core_select:L] case id:2\n"
             "[vdsp_core_set:L] vdsp core set:1(0:VQ7/1:VQ6)\n"
             "\n case id: 3 (vdsp core select) :succeeded\n",
             0},
        Line{{"3", "3"},
             "test caseid :3\n[vdsp_core_select:L] case id:3\n"
             "[vdsp_core_set:L] vdsp core set:0(0:VQ7/1:VQ6)\n"
             "\n case id: 3 (vdsp core select) :succeeded\n",
             0},
        Line{{"3", "9"},
             "test caseid :3\n[vdsp_core_select:L] case id:9\n[vdsp_core_select:L] unkown id\n"
             "\n case id: 3 (vdsp core select) :failed\n",
             1},
        Line{{"3", "abc"},
             "test caseid :3\n[vdsp_core_select:L] case id:0\n[vdsp_core_select:L] unkown id\n"
             "\n case id: 3 (vdsp core select) :failed\n",
             1}));

// The count includes the program name: 100 arguments plus exe make 101 words, and pop_back leaves
// 100 words, which still run case 6.
TEST(VexcliFramework, MoreThanAHundredWordsRunNothing) {
  std::vector<std::string> args(100, "0");
  args[0] = "6";
  const auto r = RunBuild(ShippedExe(), args);
  EXPECT_EQ(r.out, "too many arguments: 101 words, at most 100\n");
  EXPECT_EQ(r.exit_code, 1);
  args.pop_back();  // 100 words fit
  EXPECT_NE(RunBuild(ShippedExe(), args).out.find(" case id: 6 ("), std::string::npos);
}

// The ids of the "case id(N:name)" headers, in order.
std::vector<int> RunIds(const std::string& out) {
  // The 37-asterisk separator must precede the header, so result lines such as "case
  // id(3):succeeded" are not counted.
  static const std::regex header(R"(\*{37}\ncase id\((\d+):)");
  std::vector<int> ids;
  for (std::sregex_iterator it(out.begin(), out.end(), header), end; it != end; ++it)
    ids.push_back(std::stoi((*it)[1]));
  return ids;
}

// Tag 3 runs cases 3, 4 and 5, the TAG_DEBUG entries of kCaseList, in id order.
TEST(VexcliFramework, TagRunOfDebugGivesItsOwnArgumentsToEveryCase) {
  const auto r = RunBuild(ShippedExe(), {"2", "3"});
  const std::string out = NormaliseLines(r.out);
  EXPECT_EQ(RunIds(out), (std::vector<int>{3, 4, 5}));
  // Case 3 reads the tag number 3 as its own argument: VQ7.
  EXPECT_NE(out.find("\n*************************************\ncase id(3:vdsp core select)\n"
                     "[vdsp_core_select:L] case id:3\n"
                     "[vdsp_core_set:L] vdsp core set:0(0:VQ7/1:VQ6)\n"
                     "case id(3):succeeded\n"),
            std::string::npos)
      << out;
  // The shipped build gets no dmabuf buffers: case 4 fails, and with it the tag run.
  EXPECT_NE(out.find("case id(4):failed\n"), std::string::npos) << out;
  EXPECT_NE(out.find("case id(5):succeeded\n"), std::string::npos) << out;
  // One failed case makes the whole tag run, case 2, fail.
  EXPECT_NE(out.find("Run case tag(TAG_DEBUG), case pass:2,  case fail:1\n"
                     "\n case id: 2 (run select tag test cases ) :failed\n"),
            std::string::npos)
      << out;
  // The failed tag run gives exit status 1.
  EXPECT_EQ(r.exit_code, 1);
}

}  // namespace

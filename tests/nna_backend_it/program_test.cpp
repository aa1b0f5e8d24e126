// End-to-end tests of nna_backend_it: laid-out working directories, console output, XML report.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ghc_filesystem.h"
#include "process.h"
#include "sanitizers.h"
#include "temp_dir.h"


namespace {

// Fixtures are laid with std::filesystem; the program's own errors are ghc::filesystem's.
namespace fs = std::filesystem;

// The file name the program searches for; cases place modules under it, or under names that extend
// it.
const std::string kBackend = "Halcyra_Nna_backend.so";
// The program's test source path as it appears in failure lines and in report entries.
const std::string kSource = NNA_IT_TEST_SOURCE;

// The program in `dir`; with a `launcher` (a shell, say) that runs the rest of its
// words, the launcher in front of it (and of the emulator of a cross build).
testsupport::ProcessResult RunSuite(const fs::path& dir, std::vector<std::string> args = {},
                                    std::vector<std::pair<std::string, std::string>> env = {},
                                    const std::vector<std::string>& launcher = {},
                                    double timeoutSeconds = 120) {
  // Runs the child with `dir` as its working directory, so relative report and flag names resolve
  // there.
  testsupport::ProcessOptions options;
  options.working_dir = dir.string();
  options.timeout_seconds = timeoutSeconds;
  // googletest's own variables would filter, shuffle, colour or redirect the child's run.
  options.env_unset = {"GTEST_FILTER",
                       "GTEST_SHUFFLE",
                       "GTEST_REPEAT",
                       "GTEST_OUTPUT",
                       "GTEST_COLOR",
                       "GTEST_BRIEF",
                       "GTEST_PRINT_TIME",
                       "GTEST_ALSO_RUN_DISABLED_TESTS",
                       "GTEST_TOTAL_SHARDS",
                       "GTEST_SHARD_INDEX",
                       "GTEST_FAIL_FAST",
                       "XML_OUTPUT_FILE",
                       "TEST_PREMATURE_EXIT_FILE"};
  options.env_set = std::move(env);
  // Trace with a launcher {"/bin/sh","-c",script,"sh"}: the words become sh -c script sh, then the
  // emulator prefix, the program and its arguments. "sh" is $0, so "$@" in the script is the
  // emulator, the program and the arguments.
  args.insert(args.begin(), NNA_BACKEND_IT);
  if (!launcher.empty()) {
    const std::vector<std::string> emulator = testsupport::EmulatorPrefix();
    args.insert(args.begin(), emulator.begin(), emulator.end());
    args.insert(args.begin(), launcher.begin(), launcher.end());
    // The emulator is already placed after the launcher, so the launcher itself must not be run
    // under it.
    options.emulate = false;
  }
  return testsupport::RunProcess(args, options);
}

// "(12 ms)" and "(340 ms total)" both become "(T ms…", so the expected text can hold fixed
// timings.
std::string WithoutTimings(const std::string& text) {
  static const std::regex timing(R"(\([0-9]+ ms)");
  return std::regex_replace(text, timing, "(T ms");
}

// A report with its times and timestamps normalised.
std::string WithoutTimes(const std::string& report) {
  // time="0.004" becomes time="T"; $1 keeps which of the two attributes matched.
  static const std::regex times(R"#((time|timestamp)="[^"]*")#");
  return std::regex_replace(report, times, "$1=\"T\"");
}

// What the loader says about opening the path, or about a symbol in it; the
// child runs on the same loader, so it prints the same text.
std::string LoaderError(const fs::path& path, const char* symbol = nullptr) {
  // canonical throws when the path is missing, so callers must lay the file before asking for its
  // error text.
  const std::string file = fs::canonical(path).string();
  dlerror();
  void* handle = dlopen(file.c_str(), RTLD_LAZY);
  // dlopen failed: its own message is the answer.
  if (handle == nullptr) return dlerror();
  std::string text;
  if (symbol != nullptr && dlsym(handle, symbol) == nullptr) text = dlerror();
  dlclose(handle);
  return text;
}

// The message for resolving a candidate ./name that does not resolve. The
// child resolves the same relative text; it is missing here as well.
std::string CanonicalError(const std::string& name) {
  // Resolved relative to this process's working directory; the error's what() is the line the
  // child prints after its prefix.
  try {
    return ghc::filesystem::canonical(ghc::filesystem::path("./" + name)).string();
  } catch (const ghc::filesystem::filesystem_error& error) {
    return error.what();
  }
  return "";
}

// The five test names in the order they run; FullOutput and Expected::bodies use the same indexes.
const char* const kTests[] = {"GetBackendId", "GetVersion", "GetVersion_outMajorNull",
                              "GetVersion_outMinorNull", "GetBackendFactory"};

std::string IdFailure(const std::string& shown) {
  return kSource +
         ":31: Failure\nExpected equality of these values:\n  NNABACKENDID\n    Which is: \"Nna\"\n"
         "  backendId\n    Which is: " +
         shown + "\n";
}
const std::string kVersionFailure =
    kSource + ":51: Failure\nValue of: versionMatched\n  Actual: false\nExpected: true\n";
const std::string kFactoryFailure =
    kSource +
    ":81: Failure\nValue of: backendPointer != nullptr\n  Actual: false\nExpected: true\n";

// What one run prints: the lines of every set-up, and each test body's lines.
struct Expected {
  // Printed inside every test, because the base's set-up runs once per test.
  std::string setUp;
  // One entry per test, in kTests order; empty means the body prints nothing.
  std::string bodies[5];
};

// Everything binds: no set-up lines and silent bodies.
Expected Bound() { return {}; }

// With nothing bound, the id, GetVersion and factory bodies fail. The two null variants only print
// the null line and pass, which gives the three failures expected in the report.
Expected Unbound(const std::string& setUp) {
  const std::string versionNull = "Error:m_BackendVersionFunction is null!\n";
  return {
      setUp,
      {"Error:m_BackendIdFunction is null!\n" + IdFailure("NULL"), versionNull + kVersionFailure,
       versionNull, versionNull, "Error:GetBackendFactory is null!\n" + kFactoryFailure}};
}

// Tests(1) is "1 test"; Tests(3) is "3 tests".
std::string Tests(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " test" : " tests");
}

// googletest's whole report around our lines, timings normalised.
std::string FullOutput(const Expected& e) {
  // Rebuilds googletest's default console output. A body counts as failed exactly when it holds ":
  // Failure\n".
  std::string out =
      "[==========] Running 5 tests from 1 test suite.\n"
      "[----------] Global test environment set-up.\n"
      "[----------] 5 tests from NnaITTest\n";
  std::vector<std::string> failed;
  for (int i = 0; i < 5; ++i) {
    const std::string name = std::string("NnaITTest.") + kTests[i];
    const bool fails = e.bodies[i].find(": Failure\n") != std::string::npos;
    if (fails) failed.push_back(name);
    // Each test prints its Setup marker, the set-up lines, its body, the TearDown marker and the
    // verdict with normalised time.
    out += "[ RUN      ] " + name + "\nNnaITTest # Setup()\n" + e.setUp + e.bodies[i] +
           "NnaITTest # TearDown()\n" + (fails ? "[  FAILED  ] " : "[       OK ] ") + name +
           " (T ms)\n";
  }
  out +=
      "[----------] 5 tests from NnaITTest (T ms total)\n\n"
      "[----------] Global test environment tear-down\n"
      "[==========] 5 tests from 1 test suite ran. (T ms total)\n"
      "[  PASSED  ] " +
      Tests(5 - failed.size()) + ".\n";
  // Trace for Unbound: "[  PASSED  ] 2 tests.", "[  FAILED  ] 3 tests, listed below:", the three
  // names, then "\n 3 FAILED TESTS\n".
  if (!failed.empty()) {
    out += "[  FAILED  ] " + Tests(failed.size()) + ", listed below:\n";
    for (const std::string& name : failed) out += "[  FAILED  ] " + name + "\n";
    out += "\n " + std::to_string(failed.size()) +
           (failed.size() == 1 ? " FAILED TEST\n" : " FAILED TESTS\n");
  }
  return out;
}

// copy_file throws if `to` exists, so each name is placed once.
void Place(const char* module, const fs::path& to) { fs::copy_file(module, to); }

struct RunCase {
  const char* name;
  // Lays files in the fresh working directory.
  std::function<void(const fs::path&)> lay;
  // Runs after `lay`, so it can read the laid files for loader text.
  std::function<Expected(const fs::path&)> expected;
  int exitCode;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class SuiteRunTest : public testing::TestWithParam<RunCase> {};

// Order matters: expected is computed after lay, because LoaderError resolves the laid paths and
// throws on missing ones.
TEST_P(SuiteRunTest, PrintsTheExpectedReportAndStatus) {
  const RunCase& c = GetParam();
  testsupport::TempDir work;
  c.lay(work.path());
  const Expected expected = c.expected(work.path());
  const testsupport::ProcessResult result = RunSuite(work.path());
  EXPECT_EQ(WithoutTimings(result.out), FullOutput(expected));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, c.exitCode);
  EXPECT_EQ(result.signal, 0);
  // The report is written under the program's default name whether the tests pass or fail.
  EXPECT_TRUE(fs::exists(work / "nna_backend_it.xml"));
}

// Starts from the bound case and replaces only one test's body.
Expected WithBody(int test, const std::string& body) {
  Expected e = Bound();
  e.bodies[test] = body;
  return e;
}

const RunCase kRuns[] = {
    {"StandIn", [](const fs::path& d) { Place(NNA_BACKEND_SIM, d / kBackend); },
     [](const fs::path&) { return Bound(); }, 0},
    {"IdInOtherCase", [](const fs::path& d) { Place(NNA_DOUBLE_ID_LOWERCASE, d / kBackend); },
     [](const fs::path&) { return WithBody(0, IdFailure("\"nna\"")); }, 1},
    {"IdOneCharacterLonger", [](const fs::path& d) { Place(NNA_DOUBLE_ID_LONGER, d / kBackend); },
     [](const fs::path&) { return WithBody(0, IdFailure("\"Nnaa\"")); }, 1},
    {"Version11", [](const fs::path& d) { Place(NNA_DOUBLE_VERSION_1_1, d / kBackend); },
     [](const fs::path&) { return WithBody(1, kVersionFailure); }, 1},
    {"Version20", [](const fs::path& d) { Place(NNA_DOUBLE_VERSION_2_0, d / kBackend); },
     [](const fs::path&) { return WithBody(1, kVersionFailure); }, 1},
    {"NoFactoryExport", [](const fs::path& d) { Place(NNA_DOUBLE_NO_FACTORY, d / kBackend); },
     [](const fs::path& d) {
       // The export is missing, so every test's set-up prints the loader error and the binding
       // line, and only the factory body fails.
       Expected e = WithBody(4, "Error:GetBackendFactory is null!\n" + kFactoryFailure);
       e.setUp = "GetEntryPoint error: " + LoaderError(d / kBackend, "BackendFactory") +
                 "\nError:SetFunctionPointer error: invalid backend function pointer returned!\n";
       return e;
     },
     1},
    {"ObjectDeletedBeforeTearDown",
     [](const fs::path& d) { Place(NNA_DOUBLE_TRACE_DELETE, d / kBackend); },
     [](const fs::path&) { return WithBody(4, "SimNnaBackend deleted\n"); }, 0},
    {"NoBackend", [](const fs::path& d) { testsupport::WriteFile(d / "other.so", "x"); },
     [](const fs::path&) {
       // "other.so" does not match the backend name, so the run behaves as if the directory were
       // empty.
       return Unbound(
           "OpenHandle error: shared object path must not be empty\n"
           "Error, SetUp() mSharedObjectHandle null\n");
     },
     1},
    {"NoSharedObject",
     [](const fs::path& d) { testsupport::WriteFile(d / kBackend, "not a shared object\n"); },
     [](const fs::path& d) {
       // The file has the right name but is not loadable; every test reports the loader text and
       // runs unbound.
       return Unbound("OpenHandle error: " + LoaderError(d / kBackend) +
                      "\nError, SetUp() mSharedObjectHandle null\n");
     },
     1},
    {"VersionsSideBySide",
     [](const fs::path& d) {
       // Only the NNA_BACKEND_SIM copy at ".2" passes all five tests; the others fail on version
       // or id. A clean run therefore shows the name that sorts last as text is taken: ".2" after
       // ".10", ".1" and the plain name.
       Place(NNA_DOUBLE_VERSION_2_0, d / kBackend);
       Place(NNA_DOUBLE_VERSION_1_1, d / (kBackend + ".1"));
       Place(NNA_DOUBLE_ID_LOWERCASE, d / (kBackend + ".10"));
       Place(NNA_BACKEND_SIM, d / (kBackend + ".2"));
     },
     [](const fs::path&) { return Bound(); }, 0},
    {"MatchingSymbolicLink",
     [](const fs::path& d) {
       Place(NNA_BACKEND_SIM, d / "backend-impl.bin");
       // The link ".7" sorts after the plain name and leads to a loadable module, so it is taken
       // over the plain name's failing 2.0 version.
       fs::create_symlink("backend-impl.bin", d / (kBackend + ".7"));
       Place(NNA_DOUBLE_VERSION_2_0, d / kBackend);
     },
     [](const fs::path&) { return Bound(); }, 0},
    {"DanglingLinkSortedFirst",
     [](const fs::path& d) {
       // The dangling ".9" comes first; resolving it fails, and the error is printed each set-up.
       // The plain name is then bound and the run passes.
       fs::create_symlink("missing.so", d / (kBackend + ".9"));
       Place(NNA_BACKEND_SIM, d / kBackend);
     },
     [](const fs::path&) {
       Expected e = Bound();
       e.setUp = "GetSharedObjects filesystem_error: " + CanonicalError(kBackend + ".9") + "\n";
       return e;
     },
     0},
    {"MatchingDirectorySortedFirst",
     [](const fs::path& d) {
       // A directory under a matching name is taken, and dlopen fails on it. No later candidate is
       // tried, so everything runs unbound.
       fs::create_directory(d / (kBackend + ".5"));
       Place(NNA_BACKEND_SIM, d / kBackend);
     },
     [](const fs::path& d) {
       return Unbound("OpenHandle error: " + LoaderError(d / (kBackend + ".5")) +
                      "\nError, SetUp() mSharedObjectHandle null\n");
     },
     1},
};

// Test names end in the case name, such as
// WorkingDirectories/SuiteRunTest.PrintsTheExpectedReportAndStatus/NoBackend.
INSTANTIATE_TEST_SUITE_P(WorkingDirectories, SuiteRunTest, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<RunCase>& info) {
                           return std::string(info.param.name);
                         });

class ReportTest : public testing::Test {
 protected:
  // Every report test starts from a directory where all five tests pass.
  void SetUp() override { Place(NNA_BACKEND_SIM, work.path() / kBackend); }
  testsupport::TempDir work;
};

// A second run does not overwrite the first report: it writes nna_backend_it_1.xml, and no _2
// exists after two runs.
TEST_F(ReportTest, NamedAfterTheProgramThenNumbered) {
  ASSERT_EQ(RunSuite(work.path()).exit_code, 0);
  ASSERT_EQ(RunSuite(work.path()).exit_code, 0);
  const std::string first = testsupport::ReadFile(work / "nna_backend_it.xml");
  EXPECT_TRUE(fs::exists(work / "nna_backend_it_1.xml"));
  EXPECT_FALSE(fs::exists(work / "nna_backend_it_2.xml"));

  EXPECT_NE(first.find(R"(<testsuite name="NnaITTest" tests="5" failures="0")"), std::string::npos)
      << first;
  // The registration lines of the five tests.
  const std::pair<const char*, int> lines[] = {{"GetBackendId", 28},
                                               {"GetVersion", 35},
                                               {"GetVersion_outMajorNull", 55},
                                               {"GetVersion_outMinorNull", 66},
                                               {"GetBackendFactory", 77}};
  // Each testcase entry must carry the source path and the line its test is registered on.
  for (const auto& [name, line] : lines) {
    const std::string entry = std::string("<testcase name=\"") + name + "\" file=\"" + kSource +
                              "\" line=\"" + std::to_string(line) + "\"";
    EXPECT_NE(first.find(entry), std::string::npos) << entry;
  }
}

TEST_F(ReportTest, OutputFlagNamesAnotherFile) {
  // An explicit output flag replaces the default name; the default file is not made.
  ASSERT_EQ(RunSuite(work.path(), {"--gtest_output=xml:report.xml"}).exit_code, 0);
  EXPECT_TRUE(fs::exists(work / "report.xml"));
  EXPECT_FALSE(fs::exists(work / "nna_backend_it.xml"));
}

// GTEST_OUTPUT from the environment is overridden, so the default report appears and `other` does
// not.
TEST_F(ReportTest, EnvironmentSettingIsReplacedByThePreset) {
  const std::string other = (work / "other.xml").string();
  const auto result = RunSuite(work.path(), {}, {{"GTEST_OUTPUT", "xml:" + other}});
  ASSERT_EQ(result.exit_code, 0);
  EXPECT_TRUE(fs::exists(work / "nna_backend_it.xml"));
  EXPECT_FALSE(fs::exists(other));
}

TEST_F(ReportTest, FailuresCarryTheirExpectationLines) {
  // Without the module, three of the five tests fail.
  fs::remove(work / kBackend);
  ASSERT_EQ(RunSuite(work.path()).exit_code, 1);
  const std::string report = testsupport::ReadFile(work / "nna_backend_it.xml");
  EXPECT_NE(report.find(R"(<testsuite name="NnaITTest" tests="5" failures="3")"),
            std::string::npos);
  // "&#x0A;" is the XML-escaped newline after the line number in each failure message.
  for (const char* line : {":31&#x0A;", ":51&#x0A;", ":81&#x0A;"}) {
    EXPECT_NE(report.find("<failure message=\"" + kSource + line), std::string::npos) << line;
  }
}

// A report that was there is replaced with its mode and the links to it kept;
// a new one gets what the umask leaves of mode 0666; nothing else is left.
TEST_F(ReportTest, ReplacedReportKeepsItsModeAndLinks) {
  // The existing report has mode 0640, and link.xml points at it.
  testsupport::WriteFile(work / "old.xml", "old");
  fs::permissions(work / "old.xml", static_cast<fs::perms>(0640));
  fs::create_symlink("old.xml", work / "link.xml");
  // The shell sets umask 002 and then execs "$@", so a report it creates gets 0666 & ~002, which
  // is 0664.
  const std::vector<std::string> umask002 = {"/bin/sh", "-c", "umask 002 && exec \"$@\"", "sh"};
  ASSERT_EQ(RunSuite(work.path(), {"--gtest_output=xml:link.xml"}, {}, umask002).exit_code, 0);
  ASSERT_EQ(RunSuite(work.path(), {"--gtest_output=xml:new.xml"}, {}, umask002).exit_code, 0);

  // Writing through link.xml keeps the link and replaces the content of old.xml.
  EXPECT_EQ(fs::read_symlink(work / "link.xml"), "old.xml");
  const std::string report = testsupport::ReadFile(work / "old.xml");
  EXPECT_EQ(report.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << report;
  EXPECT_EQ(WithoutTimes(report), WithoutTimes(testsupport::ReadFile(work / "new.xml")));
  EXPECT_EQ(fs::status(work / "old.xml").permissions(), static_cast<fs::perms>(0640));
  EXPECT_EQ(fs::status(work / "new.xml").permissions(), static_cast<fs::perms>(0664));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(work.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // Only these four names remain, so no temporary or partial file is left beside the reports.
  EXPECT_EQ(names, (std::vector<std::string>{kBackend, "link.xml", "new.xml", "old.xml"}));
}

// Why writing `path` fails here; the child makes the same calls.
std::string WriteError(const std::string& path) {
  // Makes the same calls the expected failure comes from: exclusive create, then truncating open
  // of an existing file, then a one-byte write. It returns the first step's error text, or "" if
  // all succeed, and removes only a file it created.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  const bool created = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return std::strerror(errno);
  const int error = ::write(fd, "<", 1) == 1 ? 0 : errno;
  ::close(fd);
  if (created) ::unlink(path.c_str());
  return error == 0 ? "" : std::strerror(error);
}

TEST_F(ReportTest, ReportThatCannotBeWrittenFailsTheRunAfterTheTests) {
  testsupport::WriteFile(work / "file", "");
  testsupport::MakeFullDevice(work / "full");
  // 300 characters plus ".xml" give a 304-character file name; its reason is fixed as ENAMETOOLONG
  // and not taken from WriteError.
  const std::string longName = std::string(300, 'a') + ".xml";
  struct Case {
    fs::path dir;
    std::vector<std::string> args;
    std::string report;
    bool backendFound;
    std::string reason;  // empty: WriteError(report)
  };
  const Case cases[] = {
      {work.path(), {"--gtest_output=xml:/proc/nna_report.xml"}, "/proc/nna_report.xml", true, ""},
      {"/proc", {}, "/proc/nna_backend_it.xml", false, ""},
      {work.path(),
       {"--gtest_output=xml:file/"},
       (work / "file/nna_backend_it.xml").string(),
       true,
       ""},
      {work.path(), {"--gtest_output=xml:" + work.str()}, work.str(), true, ""},
      {work.path(), {"--gtest_output=xml:full"}, (work / "full").string(), true, ""},
      {work.path(), {"--gtest_output=xml:/proc/self/mem"}, "/proc/self/mem", true, ""},
      // The folders made for it stay, and nothing is left in them.
      {work.path(),
       {"--gtest_output=xml:newa/newb/" + longName},
       (work / "newa/newb" / longName).string(),
       true,
       std::strerror(ENAMETOOLONG)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    // The run in /proc finds no module, so its summary shows three failures instead of five
    // passes.
    const auto result = RunSuite(c.dir, c.args);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 1);
    // Computed after the run, against the same state the child met.
    const std::string reason = c.reason.empty() ? WriteError(c.report) : c.reason;
    const std::string line =
        "Unable to write the test report \"" + c.report + "\": " + reason + "\n";
    // Keeps the substr below from reading before the start of a short stderr.
    ASSERT_GE(result.err.size(), line.size()) << result.err;
    // The report line must be the last thing on standard error, after the tests have run.
    EXPECT_EQ(result.err.substr(result.err.size() - line.size()), line);
    EXPECT_NE(result.out.find(c.backendFound ? "[  PASSED  ] 5 tests.\n" : "[  FAILED  ] 3 tests"),
              std::string::npos)
        << result.out;
  }
  EXPECT_TRUE(fs::is_regular_file(work / "file"));
  // The folders made for the long name exist and are empty.
  EXPECT_TRUE(fs::is_empty(work / "newa/newb"));
}

// `cat fifo > file` in the background: a reader process waiting for the FIFO's writer.
class FifoReader {
 public:
  // Makes the FIFO, then forks a child that sends its standard output to `file` and execs cat on
  // the FIFO.
  FifoReader(const fs::path& fifo, const fs::path& file) : fifo_(fifo.string()) {
    if (::mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    const std::string to = file.string();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // _exit in the child skips the parent's atexit handlers and stream flushes; 127 marks a
      // failed set-up.
      if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) ::_exit(127);
      ::execl("/bin/cat", "cat", fifo_.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~FifoReader() { Finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // Waits for the reader to end: one still reading gets the end of the FIFO,
  // one that has not opened it yet is stopped.
  void Finish() {
    // Idempotent: after the first call pid_ is -1.
    if (pid_ <= 0) return;
    int status = 0;
    // If cat has already exited, reaping it is all that is left.
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      // A non-blocking write open succeeds only while a reader has the FIFO open. Closing it then
      // gives cat end of file; failing means cat never opened the FIFO, so it is killed.
      const int writer = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) {
        ::close(writer);
      } else {
        ::kill(pid_, SIGKILL);
      }
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

 private:
  std::string fifo_;
  pid_t pid_ = -1;
};

// Why a run under a descriptor limit is skipped under AddressSanitizer.
constexpr char kNoRoomForTypeChecks[] =
    "UndefinedBehaviorSanitizer, built in with AddressSanitizer here, checks an object's type "
    "through a pipe, for which the descriptor limit leaves no room";

struct PlaceCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const fs::path&)> lay;
  const char* file;  // where the report lands; empty: on standard output after the run's lines
  bool fifoReader;   // `cat f > r.xml` runs beside the program
  std::vector<std::string> launcher;  // in front of the program
  bool limitsDescriptors = false;     // the launcher sets a descriptor limit
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class ReportPlaceTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(ReportPlaceTest, TakesTheReportAfterTheTests) {
  const PlaceCase& c = GetParam();
  // These cases run under a five-descriptor limit, which leaves no room under AddressSanitizer.
  if (UNDER_ASAN && c.limitsDescriptors) GTEST_SKIP() << kNoRoomForTypeChecks;
  testsupport::TempDir work;
  Place(NNA_BACKEND_SIM, work / kBackend);
  if (c.lay) c.lay(work.path());
  std::unique_ptr<FifoReader> reader;
  // Started before the program, so the program's open of the FIFO finds a reader.
  if (c.fifoReader) reader = std::make_unique<FifoReader>(work / "f", work / "r.xml");
  const testsupport::ProcessResult result = RunSuite(work.path(), c.args, {}, c.launcher);
  // Waits for cat to end, so r.xml is complete before it is read.
  if (reader) reader->Finish();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.err, "");

  // On standard output the report follows the run's own lines.
  const std::string::size_type xml = result.out.find("<?xml");
  // An empty `file` means the report is on standard output, starting at "<?xml". With no "<?xml",
  // min clamps npos so the report is empty and the checks fail.
  const std::string report = *c.file != '\0'
                                 ? testsupport::ReadFile(work / c.file)
                                 : result.out.substr(std::min(xml, result.out.size()));
  const std::string start =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites tests=\"5\" failures=\"0\"";
  const std::string end = "</testsuites>\n";
  EXPECT_EQ(report.substr(0, start.size()), start) << report;
  EXPECT_NE(report.find(R"(<testsuite name="NnaITTest" tests="5" failures="0")"),
            std::string::npos);
  // min keeps substr valid when the report is shorter than its expected end.
  EXPECT_EQ(report.substr(report.size() - std::min(report.size(), end.size())), end);
  // When the report is placed elsewhere, the default name is never made.
  EXPECT_FALSE(fs::exists(work / "nna_backend_it.xml"));
}

const PlaceCase kPlaces[] = {
    {"FifoWithAReader", {"--gtest_output=xml:f"}, nullptr, "r.xml", true, {}},
    {"DanglingLink",
     {"--gtest_output=xml:d.xml"},
     [](const fs::path& d) { fs::create_symlink("target.xml", d / "d.xml"); },
     "target.xml",
     false,
     {}},
    {"StandardOutput", {"--gtest_output=xml:/dev/stdout"}, nullptr, "", false, {}},
    // Shown again by the shell through the descriptor it still holds.
    {"StandardOutputOnADeletedFile",
     {"--gtest_output=xml:/dev/stdout"},
     nullptr,
     "",
     false,
     {"/bin/sh", "-c", "exec 3>out.txt && rm out.txt && \"$@\" >&3 && cat /dev/fd/3", "sh"}},
    {"NewFolders", {"--gtest_output=xml:newa/newb/r.xml"}, nullptr, "newa/newb/r.xml", false, {}},
    // Two descriptors beside the standard three: the memory file's, and then
    // the writer's two once it is read.
    {"FiveDescriptors",
     {"--gtest_output=xml:r.xml"},
     nullptr,
     "r.xml",
     false,
     {"/bin/sh", "-c", "exec 3>&- && ulimit -n 5 && exec \"$@\"", "sh"},
     true},
    {"OutputInAFlagFile",
     {"--gtest_flagfile=flags.txt"},
     [](const fs::path& d) {
       // Only a flag file names the output, so the report goes where the file says.
       testsupport::WriteFile(d / "flags.txt", "--gtest_output=xml:fromfile.xml\n");
     },
     "fromfile.xml",
     false,
     {}},
    {"FlagFileAtTheBound",
     {"--gtest_flagfile=flags.txt"},
     [](const fs::path& d) {
       // Up to the bound with a filter that every test matches.
       const std::string output = "--gtest_output=xml:bound.xml\n--gtest_filter=";
       // The output line, the stars and the final newline come to exactly 256 << 10, 262144 bytes,
       // which is still accepted; one byte more is refused further down.
       testsupport::WriteFile(d / "flags.txt",
                              output + std::string((256 << 10) - output.size() - 1, '*') + "\n");
     },
     "bound.xml",
     false,
     {}},
    {"OutputAfterAFlagFile",
     {"--gtest_flagfile=flags.txt", "--gtest_output=xml:later.xml"},
     [](const fs::path& d) {
       // A later command-line flag wins over the one read from the flag file.
       testsupport::WriteFile(d / "flags.txt", "--gtest_output=xml:fromfile.xml\n");
     },
     "later.xml",
     false,
     {}},
};

INSTANTIATE_TEST_SUITE_P(Places, ReportPlaceTest, testing::ValuesIn(kPlaces),
                         [](const testing::TestParamInfo<PlaceCase>& info) {
                           return std::string(info.param.name);
                         });

// Started with standard descriptors closed: no file of the run takes their
// numbers, so the report is the report of a plain run, and output to a closed
// standard output fails the run.
struct ClosedCase {
  const char* name;
  const char* script;  // the shell's start of the program
  // Expected exit status of the program.
  int exitCode;
  // Expected standard error, whole.
  const char* err;
  bool out;  // the run's lines reach standard output
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class ClosedDescriptorTest : public testing::TestWithParam<ClosedCase> {};

// A plain run in another directory gives the reference report.
TEST_P(ClosedDescriptorTest, ReportIsThatOfAPlainRun) {
  const ClosedCase& c = GetParam();
  testsupport::TempDir plain;
  Place(NNA_BACKEND_SIM, plain / kBackend);
  ASSERT_EQ(RunSuite(plain.path()).exit_code, 0);
  testsupport::TempDir work;
  Place(NNA_BACKEND_SIM, work / kBackend);

  // The shell closes the descriptors named by the script and then execs the program.
  const testsupport::ProcessResult result =
      RunSuite(work.path(), {}, {}, {"/bin/sh", "-c", c.script, "sh"});
  EXPECT_EQ(result.exit_code, c.exitCode);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.err, c.err);
  if (c.out) {
    EXPECT_NE(result.out.find("[  PASSED  ] 5 tests.\n"), std::string::npos) << result.out;
  } else {
    EXPECT_EQ(result.out, "");
  }
  // With times normalised, the report must match the plain run's, so no closed descriptor number
  // was taken by a report file.
  EXPECT_EQ(WithoutTimes(testsupport::ReadFile(work / "nna_backend_it.xml")),
            WithoutTimes(testsupport::ReadFile(plain / "nna_backend_it.xml")));
}

// Closed output fails the run with a message on standard error. A closed input changes nothing.
// With all three closed, the error has nowhere to go and only the status shows it.
const ClosedCase kClosed[] = {
    {"StandardOutput", "exec \"$@\" >&-", 1,
     "nna_backend_it: write error on standard output: Bad file descriptor\n", false},
    {"StandardInput", "exec \"$@\" <&-", 0, "", true},
    {"AllThree", "exec \"$@\" <&- >&- 2>&-", 1, "", false},
};

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedDescriptorTest, testing::ValuesIn(kClosed),
                         [](const testing::TestParamInfo<ClosedCase>& info) {
                           return std::string(info.param.name);
                         });

// A FIFO whose only reader leaves as soon as a writer has opened it. The pipe is
// filled beforehand, so that the writer's write can only fail, whichever comes
// first.
class LeavingFifoReader {
 public:
  // The reader opens non-blocking, so it does not wait for a writer; the filler's non-blocking
  // open then succeeds because a reader exists.
  explicit LeavingFifoReader(const fs::path& fifo) {
    const std::string path = fifo.string();
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int filler = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader_ < 0 || filler < 0) throw std::runtime_error("FIFO open failed");
    const std::string chunk(4096, 'x');
    // Writes 4 KiB chunks until the pipe takes no more, so a later writer cannot fit anything.
    while (::write(filler, chunk.data(), chunk.size()) > 0) {
    }
    ::close(filler);
    // The watcher closes the read end as soon as a writer appears.
    watcher_ = std::thread([this] { LeaveOnceWritten(); });
  }
  ~LeavingFifoReader() {
    // The watcher is stopped and joined before the descriptor it may still use is closed.
    stop_ = true;
    watcher_.join();
    if (reader_ >= 0) ::close(reader_);
  }
  LeavingFifoReader(const LeavingFifoReader&) = delete;
  LeavingFifoReader& operator=(const LeavingFifoReader&) = delete;

 private:
  // Hang-up is shown while no writer has the FIFO open.
  void LeaveOnceWritten() {
    while (!stop_) {
      pollfd poll{reader_, POLLIN, 0};
      // Because the pipe holds data, poll reports at once. POLLHUP clears once the program opens
      // the FIFO for writing; the read end is then closed, so the program's write fails with a
      // broken pipe.
      if (::poll(&poll, 1, 10) >= 0 && (poll.revents & POLLHUP) == 0) {
        ::close(reader_);
        reader_ = -1;
        return;
      }
    }
  }

  // Read end of the FIFO, or -1 once the watcher has closed it.
  int reader_ = -1;
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

// How a run is started.
enum class Start {
  // No launcher: the program runs as RunSuite starts it, with the 60-second limit.
  kPlain,
  kFullDisk,      // a full 16 KiB tmpfs on "full", holding a report "kept.xml" and "fill"
  kNoFileBytes,   // ulimit -f 0
  kFileBytes512,  // ulimit -f 1
  kOutputFull,    // standard output on "full", a full device of the test's own
  kReaderLeaves,  // a LeavingFifoReader on "f"
  kDescriptors4,  // ulimit -n 4: one descriptor beside the standard three
};

// A tmpfs mounted on "full" in a mount namespace of the shell's own, with a
// previous report "kept.xml", then filled; after "$@" what is left on it, and
// that report, go to standard error. Mounting needs root and unshare(1).
constexpr char kOnFullDisk[] =
    "mount -t tmpfs -o size=16k tmpfs full || exit 97; echo '<previous/>' >full/kept.xml; "
    "cat /dev/zero >full/fill 2>/dev/null; \"$@\"; status=$?; ls -A full >&2; "
    "cat full/kept.xml >&2; exit $status";
// What the full disk holds after the run: the report there before, whole.
constexpr char kFullDiskAfter[] = "fill\nkept.xml\n<previous/>\n";

// Runs the full-disk script with /bin/true as the program. The status is 0 only if the mount
// worked; otherwise the script exits with 97. The tmpfs lives in the namespace and goes with it,
// so "full" stays empty here.
bool CanMountTmpfs(const fs::path& dir) {
  testsupport::ProcessOptions options;
  options.working_dir = dir.string();
  options.emulate = false;
  return testsupport::RunProcess(
             {"/usr/bin/unshare", "-m", "/bin/sh", "-c", kOnFullDisk, "sh", "/bin/true"}, options)
             .exit_code == 0;
}

// The program started as `start` says in `dir`; why not in `skip` (and no run)
// where that start cannot be made here.
testsupport::ProcessResult Started(Start start, const fs::path& dir,
                                   const std::vector<std::string>& args, std::string& skip) {
  // Both file-size starts share the ThreadSanitizer skip below.
  const bool fileSizeLimit = start == Start::kNoFileBytes || start == Start::kFileBytes512;
  if (UNDER_TSAN && fileSizeLimit) {
    skip = "ThreadSanitizer's runtime writes a file as the program starts, which the file size "
           "limit ends";
    // No run happens: the caller must check `skip` before using the empty result.
    return {};
  }
  if (UNDER_ASAN && start == Start::kDescriptors4) {
    skip = kNoRoomForTypeChecks;
    return {};
  }
  // A run that waits for ever is a failure too.
  constexpr double kTimeout = 60;
  // "sh" fills $0, so "$@" holds the emulator, program and arguments RunSuite adds.
  const auto shell = [](const char* script) {
    return std::vector<std::string>{"/bin/sh", "-c", script, "sh"};
  };
  switch (start) {
    case Start::kPlain:
      break;
    case Start::kFullDisk: {
      // The mount point must exist before the script mounts on it.
      fs::create_directory(dir / "full");
      if (!CanMountTmpfs(dir)) {
        skip = "no tmpfs can be mounted here (it takes root and a mount namespace, unshare -m), "
               "so no full file system can be made";
        return {};
      }
      // After the program, the script lists "full" and prints kept.xml on standard error; the
      // expected text ends with kFullDiskAfter for that.
      return RunSuite(dir, args, {}, {"/usr/bin/unshare", "-m", "/bin/sh", "-c", kOnFullDisk, "sh"},
                      kTimeout);
    }
    case Start::kNoFileBytes:
      // ulimit -f counts blocks of the shell's size, so 0 lets no byte into any file the program
      // writes.
      return RunSuite(dir, args, {}, shell("ulimit -f 0 && exec \"$@\""), kTimeout);
    case Start::kFileBytes512:
      return RunSuite(dir, args, {}, shell("ulimit -f 1 && exec \"$@\""), kTimeout);
    case Start::kDescriptors4:
      // A descriptor 3 left open by whatever started this test is not the program's.
      return RunSuite(dir, args, {}, shell("exec 3>&- && ulimit -n 4 && exec \"$@\""), kTimeout);
    case Start::kOutputFull:
      // Standard output goes to a device on which every write fails for lack of space.
      testsupport::MakeFullDevice(dir / "full");
      return RunSuite(dir, args, {}, shell("exec \"$@\" >full"), kTimeout);
    case Start::kReaderLeaves: {
      // The reader must outlive the run, so it is destroyed only after RunSuite returns.
      const LeavingFifoReader reader(dir / "f");
      // With SIGPIPE as a user's shell leaves it, not as this test process does.
      return RunSuite(dir, args, {}, {"/usr/bin/env", "--default-signal=PIPE"}, kTimeout);
    }
  }
  // Reached only for kPlain.
  return RunSuite(dir, args, {}, {}, kTimeout);
}

struct FailedRunCase {
  const char* name;
  Start start;
  std::vector<std::string> args;
  std::function<void(const fs::path&)> lay;
  std::string err;                  // "@" stands for the working directory
  bool testsRun;                    // googletest's result on standard output
  std::vector<std::string> absent;  // files of the working directory that must not be there
};

void PrintTo(const FailedRunCase& c, std::ostream* os) { *os << c.name; }

// Trace: "\"@/x\"" with dir /w becomes "\"/w/x\"". The search resumes after the inserted text, so
// an '@' inside the directory's own path is not replaced again.
std::string AtDir(std::string text, const fs::path& dir) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, dir.string());
    at += dir.string().size();
  }
  return text;
}

class FailedRunTest : public testing::TestWithParam<FailedRunCase> {};

TEST_P(FailedRunTest, EndsWithOneLineAndStatus1) {
  const FailedRunCase& c = GetParam();
  testsupport::TempDir work;
  Place(NNA_BACKEND_SIM, work / kBackend);
  if (c.lay) c.lay(work.path());
  std::string skip;
  const testsupport::ProcessResult result = Started(c.start, work.path(), c.args, skip);
  // Checked before the result is used, since a skipped start never ran the program.
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_EQ(result.err, AtDir(c.err, work.path()));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.signal, 0);
  EXPECT_FALSE(result.timed_out);
  // When the tests run, their results are already printed on standard output before the report
  // fails.
  if (c.testsRun) {
    EXPECT_NE(result.out.find("[  PASSED  ] 5 tests.\n"), std::string::npos) << result.out;
  } else {
    EXPECT_EQ(result.out, "");
  }
  // None of these may exist, so a failed write leaves no partial report and a refused flag file
  // writes none.
  for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(work / name)) << name;
}

// Report paths are shown as the working directory followed by the name given.
const char kReportLine[] = "Unable to write the test report \"@/";
// Flag file names are shown exactly as given on the command line.
const char kFlagLine[] = "Unable to read the flag file \"";

std::string ReportFailure(const std::string& file, const char* reason) {
  return kReportLine + file + "\": " + reason + "\n";
}
std::string FlagFailure(const std::string& file, const char* reason) {
  return kFlagLine + file + "\": " + reason + "\n";
}

const FailedRunCase kFailedRuns[] = {
    {"NewFileOnAFullDisk",
     Start::kFullDisk,
     {"--gtest_output=xml:full/new.xml"},
     nullptr,
     ReportFailure("full/new.xml", "No space left on device") + kFullDiskAfter,
     true,
     {}},
    {"DanglingLinkToAFullDisk",
     Start::kFullDisk,
     {"--gtest_output=xml:links/d.xml"},
     [](const fs::path& d) {
       fs::create_directory(d / "links");
       // A dangling relative link whose target would be created on the full disk.
       fs::create_symlink("../full/made.xml", d / "links/d.xml");
     },
     ReportFailure("links/d.xml", "No space left on device") + kFullDiskAfter,
     true,
     {}},
    {"LinkChainToAFullDisk",
     Start::kFullDisk,
     {"--gtest_output=xml:d.xml"},
     [](const fs::path& d) {
       fs::create_symlink("e.xml", d / "d.xml");
       // Two links, the second absolute, still lead to a new file on the full disk.
       fs::create_symlink(d / "full/made.xml", d / "e.xml");
     },
     ReportFailure("d.xml", "No space left on device") + kFullDiskAfter,
     true,
     {}},
    {"FileThereBeforeOnAFullDisk",
     Start::kFullDisk,
     {"--gtest_output=xml:full/kept.xml"},
     nullptr,
     ReportFailure("full/kept.xml", "No space left on device") + kFullDiskAfter,
     true,
     {}},
    {"LinkToAPreviousReportOnAFullDisk",
     Start::kFullDisk,
     {"--gtest_output=xml:links/d.xml"},
     [](const fs::path& d) {
       fs::create_directory(d / "links");
       // A link to the report already on the full disk; that report must survive whole.
       fs::create_symlink("../full/kept.xml", d / "links/d.xml");
     },
     ReportFailure("links/d.xml", "No space left on device") + kFullDiskAfter,
     true,
     {}},
    {"NoFileBytes",
     Start::kNoFileBytes,
     {},
     nullptr,
     ReportFailure("nna_backend_it.xml", "File too large"),
     true,
     {"nna_backend_it.xml"}},
    {"ReportCutAtTheFileSizeLimit",
     Start::kFileBytes512,
     {},
     nullptr,
     ReportFailure("nna_backend_it.xml", "File too large"),
     true,
     {"nna_backend_it.xml"}},
    {"FifoReaderLeaves",
     Start::kReaderLeaves,
     {"--gtest_output=xml:f"},
     nullptr,
     ReportFailure("f", "Broken pipe"),
     true,
     {}},
    {"StandardOutputFull",
     Start::kOutputFull,
     {},
     nullptr,
     "nna_backend_it: write error on standard output: No space left on device\n",
     false,
     {}},
    // The tests run; googletest would have found no descriptor for its report.
    {"TooFewDescriptors",
     Start::kDescriptors4,
     {},
     nullptr,
     ReportFailure("nna_backend_it.xml", "Too many open files"),
     true,
     {"nna_backend_it.xml"}},
    {"FlagFileEmptyName",
     Start::kPlain,
     {"--gtest_flagfile="},
     nullptr,
     FlagFailure("", "No such file or directory"),
     false,
     {"nna_backend_it.xml"}},
    {"FlagFileMissing",
     Start::kPlain,
     {"--gtest_flagfile=missing.txt"},
     nullptr,
     FlagFailure("missing.txt", "No such file or directory"),
     false,
     {"nna_backend_it.xml"}},
    {"FlagFileDirectory",
     Start::kPlain,
     {"--gtest_flagfile=flags"},
     [](const fs::path& d) { fs::create_directory(d / "flags"); },
     FlagFailure("flags", "Is a directory"),
     false,
     {"nna_backend_it.xml"}},
    {"FlagFileFifo",
     Start::kPlain,
     {"--gtest_flagfile=flags"},
     [](const fs::path& d) { ::mkfifo((d / "flags").c_str(), 0600); },
     FlagFailure("flags", "Not a regular file"),
     false,
     {"nna_backend_it.xml"}},
    {"FlagFileStandardInputPipe",
     Start::kPlain,
     {"--gtest_flagfile=/dev/stdin"},
     nullptr,
     FlagFailure("/dev/stdin", "Not a regular file"),
     false,
     {"nna_backend_it.xml"}},
    {"FlagFileEndlessDevice",
     Start::kPlain,
     {"--gtest_flagfile=/dev/zero"},
     nullptr,
     FlagFailure("/dev/zero", "Not a regular file"),
     false,
     {"nna_backend_it.xml"}},
    {"FlagFileReadError",
     Start::kPlain,
     {"--gtest_flagfile=/proc/self/mem"},
     nullptr,
     FlagFailure("/proc/self/mem", "Input/output error"),
     false,
     {"nna_backend_it.xml"}},
    {"FlagFileSparse100GB",
     Start::kPlain,
     {"--gtest_flagfile=flags"},
     [](const fs::path& d) {
       testsupport::WriteFile(d / "flags", "");
       // 100 << 30 is 107374182400 bytes, all of it a hole; the size alone makes the flag file too
       // large.
       fs::resize_file(d / "flags", std::uintmax_t{100} << 30);
     },
     FlagFailure("flags", "File too large"),
     false,
     {"nna_backend_it.xml"}},
    {"FlagFileOneBytePastTheBound",
     Start::kPlain,
     {"--gtest_flagfile=flags"},
     [](const fs::path& d) {
       // 262145 newlines, one byte past the 256 << 10 bound accepted above.
       testsupport::WriteFile(d / "flags", std::string((256 << 10) + 1, '\n'));
     },
     FlagFailure("flags", "File too large"),
     false,
     {"nna_backend_it.xml"}},
    // The first flag file that cannot be read is named, before the later ones are looked at.
    {"FlagFileAfterAGoodOne",
     Start::kPlain,
     {"--gtest_flagfile=good", "--gtest_flagfile=missing", "--gtest_flagfile=flags"},
     [](const fs::path& d) {
       testsupport::WriteFile(d / "good", "--gtest_output=xml:good.xml\n");
       // good.xml stays absent: the run stops at "missing" before it writes any report, and the
       // directory "flags" is never reported.
       fs::create_directory(d / "flags");
     },
     FlagFailure("missing", "No such file or directory"),
     false,
     {"good.xml", "nna_backend_it.xml"}},
};

INSTANTIATE_TEST_SUITE_P(Settings, FailedRunTest, testing::ValuesIn(kFailedRuns),
                         [](const testing::TestParamInfo<FailedRunCase>& info) {
                           return std::string(info.param.name);
                         });

// Runs that ask for a report of which googletest writes none.
TEST(NoReportTest, RunsWithoutTestsWriteNone) {
  // --help and --gtest_repeat=0 run no tests, so no report is written under any of these starts.
  const std::pair<Start, std::vector<std::string>> runs[] = {
      {Start::kPlain, {"--help"}},
      {Start::kNoFileBytes, {"--help"}},
      {Start::kPlain, {"--gtest_repeat=0"}},
      {Start::kDescriptors4, {"--help"}},
  };
  for (const auto& [start, args] : runs) {
    SCOPED_TRACE(args[0]);
    testsupport::TempDir work;
    std::string skip;
    const testsupport::ProcessResult result = Started(start, work.path(), args, skip);
    // A start that cannot be made here is passed over; the other runs still count.
    if (!skip.empty()) continue;
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(fs::exists(work / "nna_backend_it.xml"));
  }
}

}  // namespace

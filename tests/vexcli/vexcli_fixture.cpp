// Fixture root of the vexcli test builds: generator of library images and data files.
#include "vexcli_fixture.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <sstream>

#include "quorin_sim.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace vexcli_test {

// Sets up a test root holding lib/firmware, vendor/bin and dev folders, writes library image files
// into it, and runs vexcli builds as child processes with a 60-second timeout. A library image is
// a zeroed header carrying a magic, an op name and a parameter, followed by 24 filler bytes.
// ResetRoot deletes the whole root, so it must run before any Write* call. RunRecorded passes the
// service simulator a record file and optional failure rules through the environment, then reads
// back one recorded call per line. NormaliseLines masks source line numbers so expected output
// stays fixed.
fs::path Root() { return fs::path(VEXCLI_TEST_ROOT); }
fs::path FirmwareDir() { return Root() / "lib" / "firmware"; }
fs::path VendorBinDir() { return Root() / "vendor" / "bin"; }
fs::path DevDir() { return Root() / "dev"; }

// remove_all deletes every file written earlier; create_directories also recreates Root itself as
// the parent of each folder.
void ResetRoot() {
  fs::remove_all(Root());
  fs::create_directories(FirmwareDir());
  fs::create_directories(VendorBinDir());
  fs::create_directories(DevDir());
}

// The header is value-initialised, so unset fields and the op padding are zero; an op longer than
// header.op is cut, and one that fills it exactly has no NUL. The result is always sizeof header +
// 24 bytes.
std::string LibraryImage(const std::string& op, uint32_t param) {
  quorin_image_header header{};
  memcpy(header.magic, QUORIN_IMAGE_MAGIC, sizeof header.magic);
  memcpy(header.op, op.data(), std::min(op.size(), sizeof header.op));  // NUL-padded, not terminated
  header.param = param;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(24, '\x5a');  // body: ignored by the stand-in
  return bytes;
}

void WriteLibrary(const std::string& name, const std::string& op, uint32_t param) {
  WriteFirmwareFile(name, LibraryImage(op, param));
}

// The name gets ".bin" appended: "libadd" becomes <firmware>/libadd.bin.
void WriteFirmwareFile(const std::string& name, const std::string& bytes) {
  testsupport::WriteFile(FirmwareDir() / (name + ".bin"), bytes);
}

void WriteVendorFile(const std::string& name, const std::string& bytes) {
  testsupport::WriteFile(VendorBinDir() / (name + ".bin"), bytes);
}

// Every image here uses the default param 0.
void WriteStandardLibraries() {
  WriteLibrary("test_lib", "noop");
  WriteLibrary("test_lib1", "noop");
  WriteLibrary("libadd", "add");
  WriteLibrary("libsub", "sub");
  WriteLibrary("libmul", "mul");
}

// "[main:42] x" becomes "[main:L] x"; the name must start with a letter or underscore, so "[3:4]"
// and "[vdsp-dmabuf-api]" stay as they are.
std::string NormaliseLines(const std::string& text) {
  static const std::regex line(R"(\[([A-Za-z_][A-Za-z_0-9]*):[0-9]+\])");
  return std::regex_replace(text, line, "[$1:L]");
}

std::string FixtureExe() { return VEXCLI_FIXTURE_EXE; }
std::string NoDmabufExe() { return VEXCLI_NODMABUF_EXE; }
std::string ShippedExe() { return VEXCLI_SHIPPED_EXE; }

testsupport::ProcessResult RunBuild(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<std::string> argv{exe};
  argv.insert(argv.end(), args.begin(), args.end());
  testsupport::ProcessOptions options;
  options.timeout_seconds = 60;
  return testsupport::RunProcess(argv, options);
}

testsupport::ProcessResult RunVexcli(const std::vector<std::string>& args) {
  return RunBuild(FixtureExe(), args);
}

// The record file lives in dir, so it is read before dir goes out of scope at return.
RecordedRun RunRecorded(const std::vector<std::string>& args, const std::string& failures) {
  testsupport::TempDir dir;
  const fs::path record = dir / "calls";
  std::vector<std::string> argv{FixtureExe()};
  argv.insert(argv.end(), args.begin(), args.end());
  testsupport::ProcessOptions options;
  options.timeout_seconds = 60;
  options.env_set = {{"QUORIN_SIM_RECORD", record.string()}};
  // An empty rule string unsets QUORIN_SIM_FAIL, so a value inherited from the test's own
  // environment cannot inject failures.
  if (failures.empty()) {
    options.env_unset = {"QUORIN_SIM_FAIL"};
  } else {
    options.env_set.emplace_back("QUORIN_SIM_FAIL", failures);
  }
  RecordedRun run;
  run.result = testsupport::RunProcess(argv, options);
  // If the build never wrote the record, calls stays empty rather than the run failing.
  if (fs::exists(record)) {
    std::istringstream lines(testsupport::ReadFile(record));
    for (std::string line; std::getline(lines, line);) run.calls.push_back(line);
  }
  return run;
}

bool SetServiceFailures(const char* rules) {
  // Looked up at run time, so that the tests still link against a device's service library.
  using SetFailures = int (*)(const char*);
  const auto set = reinterpret_cast<SetFailures>(dlsym(RTLD_DEFAULT, "quorin_sim_set_failures"));
  // False both when the symbol is absent and when the control function returns nonzero.
  return set != nullptr && set(rules) == 0;
}

}  // namespace vexcli_test

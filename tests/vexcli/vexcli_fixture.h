// Fixture root of the vexcli test builds: library images, data files, runs and output normalisation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "process.h"

namespace vexcli_test {

// The root that the test builds put in front of /lib/firmware, /vendor/bin and /dev.
std::filesystem::path Root();
std::filesystem::path FirmwareDir();
std::filesystem::path VendorBinDir();
std::filesystem::path DevDir();

// Empties the root and recreates its lib/firmware, vendor/bin and dev folders.
void ResetRoot();

// A stand-in library image whose header names `op` (add, sub, mul, copy, noop, fail, ...).
std::string LibraryImage(const std::string& op, uint32_t param = 0);
// <firmware>/<name>.bin holding LibraryImage(op, param).
void WriteLibrary(const std::string& name, const std::string& op, uint32_t param = 0);
// <firmware>/<name>.bin and <vendor bin>/<name>.bin with the given bytes.
void WriteFirmwareFile(const std::string& name, const std::string& bytes);
void WriteVendorFile(const std::string& name, const std::string& bytes);
// The images the process and library cases load: test_lib, test_lib1, libadd, libsub, libmul.
void WriteStandardLibraries();

// Replaces the source line in every "[function:line]" with "L".
std::string NormaliseLines(const std::string& text);

// Runs a vexcli build (default: the fixture build with the stand-in allocator).
testsupport::ProcessResult RunVexcli(const std::vector<std::string>& args);
testsupport::ProcessResult RunBuild(const std::string& exe, const std::vector<std::string>& args);

// A run of the fixture build with the VDSP stand-in's test settings (platform/quorin/sim/README.md):
// what reached the service, one call per line, and failures on request.
struct RecordedRun {
  testsupport::ProcessResult result;
  std::vector<std::string> calls;
};
// `failures`: QUORIN_SIM_FAIL rules, "" for none.
RecordedRun RunRecorded(const std::vector<std::string>& args, const std::string& failures = "");
// The stand-in's failure rules for this process's own calls; false when the linked service library has
// no such control (a device's library).
bool SetServiceFailures(const char* rules);

// Paths of the three builds.
std::string FixtureExe();   // fixture root, stand-in allocator, log lines on stderr
std::string NoDmabufExe();  // fixture root, weak default allocator, log lines on stderr
std::string ShippedExe();   // the shipped vexcli

}  // namespace vexcli_test

// Entry point of the NNA backend tests: the XML report preset, googletest's flags, the run.
#include <gtest/gtest.h>
#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "common/file_writer.h"
#include "common/standard_output.h"
#include "report_file.h"

namespace {

constexpr char kProgram[] = "nna_backend_it";

}  // namespace

int main(int argc, char** argv) {
  // No file of the run may take the number of a closed standard descriptor:
  // googletest's lines would go into it.
  common::ReserveStandardDescriptors();
  // Before googletest reads its flags: --gtest_output still overrides, GTEST_OUTPUT does not.
  testing::FLAGS_gtest_output = "xml:";
  testing::UnitTest& unitTest = *testing::UnitTest::GetInstance();

  // A write past the file size limit fails instead of ending the process, so
  // that a report or standard output that cannot take it is reported.
  const velmor::IgnoredSignal fileSizeLimit(SIGXFSZ);

  // googletest aborts on a flag file it cannot read.
  const velmor::FlagParse flags = velmor::ParseFlags(testing::FLAGS_gtest_output, argc, argv);
  if (flags.Refused()) {
    std::cerr << "Unable to read the flag file \"" << flags.badFlagFile << "\": " << flags.reason
              << std::endl;
    return common::FinishStandardOutput(kProgram, 1);
  }

  // googletest writes its report into memory of the program's own, and it goes
  // where googletest would have written it once the tests have run: nothing
  // opens that file before, and one that cannot be written fails the run
  // instead of aborting it.
  const std::string report = velmor::ReportFilePath(
      flags.outputFlag, unitTest.original_working_dir(), argc > 0 ? argv[0] : "");
  velmor::HeldReport held(flags.outputFlag);
  std::vector<char*> args(argv, argv + argc);
  std::string heldFlag = held.Flag();
  if (argc > 0 && !heldFlag.empty()) args.push_back(&heldFlag[0]);
  args.push_back(nullptr);
  int count = static_cast<int>(args.size()) - 1;
  testing::InitGoogleTest(&count, args.data());
  // Owned by googletest's listener list.
  auto* watch = new velmor::ReportWatch;
  unitTest.listeners().Append(watch);

  int status = unitTest.Run();
  if (!report.empty()) {
    const velmor::ReportWrite write = held.WriteTo(report, watch->Written());
    if (write.outcome == velmor::ReportWrite::Outcome::kFailed) {
      std::cerr << "Unable to write the test report \"" << report << "\": " << write.reason
                << std::endl;
      status = 1;
    }
  }
  return common::FinishStandardOutput(kProgram, status);
}

// Entry point of the NNA backend tests: the XML report preset, googletest's flags, the run.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "report_file.h"

int main(int argc, char** argv) {
  // Before googletest reads its flags: --gtest_output still overrides, GTEST_OUTPUT does not.
  testing::FLAGS_gtest_output = "xml:";
  testing::UnitTest& unitTest = *testing::UnitTest::GetInstance();

  // googletest writes its report into memory of the program's own, and it goes
  // where googletest would have written it once the tests have run: nothing
  // opens that file before, and one that cannot be written fails the run
  // instead of aborting it.
  const std::string outputFlag =
      velmor::OutputFlagAfterParsing(testing::FLAGS_gtest_output, argc, argv);
  const std::string report = velmor::ReportFilePath(outputFlag, unitTest.original_working_dir(),
                                                    argc > 0 ? argv[0] : "");
  const velmor::HeldReport held(outputFlag);
  std::vector<char*> args(argv, argv + argc);
  std::string heldFlag = held.Flag();
  if (argc > 0 && !heldFlag.empty()) args.push_back(&heldFlag[0]);
  args.push_back(nullptr);
  int count = static_cast<int>(args.size()) - 1;
  testing::InitGoogleTest(&count, args.data());

  const int status = unitTest.Run();
  if (report.empty()) return status;
  const std::string reportError = held.WriteTo(report);
  if (!reportError.empty()) {
    std::cerr << "Unable to write the test report \"" << report << "\": " << reportError
              << std::endl;
    return 1;
  }
  return status;
}

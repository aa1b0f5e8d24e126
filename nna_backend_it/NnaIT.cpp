// Entry point of the NNA backend tests: the XML report preset, googletest's flags, the run.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "report_file.h"

int main(int argc, char** argv) {
  // Before InitGoogleTest: --gtest_output still overrides, GTEST_OUTPUT does not.
  testing::FLAGS_gtest_output = "xml:";
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest& unitTest = *testing::UnitTest::GetInstance();

  // googletest aborts when it cannot open its report, after the run: the tests
  // then run without one, and the run says so and fails.
  const std::string report = velmor::ReportFilePath(
      testing::FLAGS_gtest_output, unitTest.original_working_dir(), argc > 0 ? argv[0] : "");
  const std::string reportError = report.empty() ? "" : velmor::ReportFileError(report);
  if (!reportError.empty()) {
    testing::FLAGS_gtest_output = "";
    delete unitTest.listeners().Release(unitTest.listeners().default_xml_generator());
  }

  const int status = unitTest.Run();
  if (!reportError.empty()) {
    std::cerr << "Unable to write the test report \"" << report << "\": " << reportError
              << std::endl;
    return 1;
  }
  return status;
}

// Entry point of the NNA backend tests: the XML report preset, googletest's flags, the run.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Before InitGoogleTest: --gtest_output still overrides, GTEST_OUTPUT does not.
  testing::FLAGS_gtest_output = "xml:";
  testing::InitGoogleTest(&argc, argv);
  return testing::UnitTest::GetInstance()->Run();
}

// Entry point of kaltrex_image_test.
#include "multiple_input_multiple_output.h"

#include <common/file_writer.h>
#include <common/standard_output.h>

int main(int argc, char* argv[]) {
  // A file of the run that took the number of a closed standard output would
  // receive the console lines.
  common::ReserveStandardDescriptors();
  return common::FinishStandardOutput(velmor::kProgramName, velmor::RunImageTest(argc, argv));
}

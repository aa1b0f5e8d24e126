// Entry point of kaltrex_image_test.
#include "multiple_input_multiple_output.h"

#include <common/standard_output.h>

int main(int argc, char* argv[]) {
  return common::FinishStandardOutput(velmor::kProgramName, velmor::RunImageTest(argc, argv));
}

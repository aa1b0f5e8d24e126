// vexcli entry point.
#include "case_main.h"
#include "common/file_writer.h"
#include "common/standard_output.h"

int main(int argc, char** argv) {
  common::IgnoreFileSizeLimitSignal();
  common::ReserveStandardDescriptors();
  // The exit status is FinishStandardOutput's return for case_main's result, taken after every
  // case has finished.
  return common::FinishStandardOutput("vexcli", case_main(argc, argv));
}

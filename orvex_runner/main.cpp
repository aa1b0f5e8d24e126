// Entry point of orvex_runner: the whole run is RunRunner, then the end of standard output.
#include "run_sequence.h"

#include "common/file_writer.h"
#include "common/standard_output.h"

int main(int argc, char** argv) {
  // Before any file is opened, so that none takes the number of a closed standard
  // descriptor and receives what is meant for it.
  common::ReserveStandardDescriptors();
  // A file-size limit then fails the write, which is reported, instead of ending the run.
  common::IgnoreFileSizeLimitSignal();
  return common::FinishStandardOutput("orvex_runner", RunRunner(argc, argv));
}

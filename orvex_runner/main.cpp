// Entry point of orvex_runner: the whole run is RunRunner, then the end of standard output.
#include "run_sequence.h"

#include "common/standard_output.h"

int main(int argc, char** argv) {
  return common::FinishStandardOutput("orvex_runner", RunRunner(argc, argv));
}

// Entry point of orvex_runner: the whole run is RunRunner.
#include "run_sequence.h"

int main(int argc, char** argv) { return RunRunner(argc, argv); }

// vexcli entry point.
#include "case_main.h"
#include "common/standard_output.h"

int main(int argc, char** argv) { return common::FinishStandardOutput("vexcli", case_main(argc, argv)); }

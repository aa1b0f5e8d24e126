// vexcli entry point.
#include "case_main.h"

int main(int argc, char** argv) { return case_main(argc, argv); }

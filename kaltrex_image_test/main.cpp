// Entry point of kaltrex_image_test.
#include "multiple_input_multiple_output.h"

int main(int argc, char* argv[]) { return velmor::RunImageTest(argc, argv); }

// The model runner's run sequence.
#include "run_sequence.h"

int RunRunner(int /*argc*/, char** /*argv*/) { return 0; }

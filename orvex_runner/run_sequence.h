// The model runner's run sequence, from the command line to the release.
#pragma once

int RunRunner(int argc, char** argv);

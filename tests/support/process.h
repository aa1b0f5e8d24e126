// Runs a program as a child process and captures its output and exit status.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ProcessOptions {
  std::string input;          // written to standard input, which is then closed
  std::string working_dir;    // empty: the test's own working directory
  std::vector<std::pair<std::string, std::string>> env_set;
  std::vector<std::string> env_unset;
  double timeout_seconds = 120;  // the child is killed after this long
  bool emulate = true;           // false for host tools such as /bin/sh
  // Above 0: the child is killed once its resident memory passes this many bytes
  // (in a cross build, the emulator's with the program's).
  std::size_t max_resident_bytes = 0;
};

struct ProcessResult {
  std::string out;
  std::string err;
  int exit_code = -1;  // 0..255 when the child exited normally
  int signal = 0;      // the terminating signal, 0 when it exited
  bool timed_out = false;
  bool memory_exceeded = false;  // killed for passing max_resident_bytes
};

// Runs argv[0] (a path) with the arguments argv[1..]. In a cross build the
// configured emulator is put in front of the program.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const ProcessOptions& options = {});

// Runs argv as the user and group `id`, allowed one thread (two in a cross build,
// for the emulator's own): a program that starts a thread cannot. Takes root, and
// an id that nothing else runs as. Leak checking, which needs a thread, is off.
ProcessResult RunWithoutThreads(int id, const std::vector<std::string>& argv);

// The emulator command words the build was configured with (empty natively).
std::vector<std::string> EmulatorPrefix();

}  // namespace testsupport

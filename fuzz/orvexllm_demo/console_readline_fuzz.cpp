// Fuzz target: the console reader's raw-mode editing over arbitrary bytes on standard input.
#include <sys/mman.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console.h"

namespace {

// Standard input is reopened on a memory file per input, which also resets the
// stream's orientation and conversion state.
int input_fd = -1;
std::string input_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "C.UTF-8");
  input_fd = memfd_create("console_input", 0);
  if (input_fd < 0) std::abort();
  input_path = "/proc/self/fd/" + std::to_string(input_fd);
  // Raw mode without a terminal: no cursor queries, echo to nowhere.
  console::simple_io = false;
  console::advanced_display = true;
  console::out = std::fopen("/dev/null", "w");
  if (console::out == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ftruncate(input_fd, 0) != 0 || pwrite(input_fd, data, size, 0) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  if (std::freopen(input_path.c_str(), "r", stdin) == nullptr) std::abort();

  std::string line;
  bool multiline = false;
  // Every call consumes at least one character or meets the end of input.
  for (size_t calls = 0; calls <= size && !std::feof(stdin); ++calls) {
    multiline = console::readline(line, multiline);
  }
  console::set_display(console::reset);
  return 0;
}

// Fuzz target: the console reader's raw-mode editing over arbitrary bytes on standard input.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console.h"
#include "fuzz_support.h"

using fuzzsupport::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "C.UTF-8");
  // Raw mode without a terminal: no cursor queries, echo to nowhere.
  console::simple_io = false;
  console::advanced_display = true;
  console::out = std::fopen("/dev/null", "w");
  Check(console::out != nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Standard input reopened on the input, which also resets the stream's
  // orientation and conversion state.
  static fuzzsupport::MemoryFile file;
  Check(std::freopen(file.Hold(data, size).c_str(), "r", stdin) != nullptr);

  std::string line;
  bool multiline = false;
  // Every call consumes at least one character or meets the end of input.
  for (size_t calls = 0; calls <= size && !std::feof(stdin); ++calls) {
    multiline = console::readline(line, multiline);
  }
  console::set_display(console::reset);
  return 0;
}

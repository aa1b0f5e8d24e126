// Test driver for the console reader's raw mode: reads lines from its terminal and records each result.
//
// Usage: console_driver RESULTS colour|plain FLAGS
// Calls console::readline once per letter of FLAGS (t: multi-line flag true,
// f: false) and appends, per call, the result byte ('0' or '1'), the line's
// length as four little-endian bytes and the line to RESULTS; after
// console::cleanup it appends 'R' when canonical mode and echo are back on.
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: console_driver RESULTS colour|plain FLAGS\n");
    return 2;
  }
  common::UniqueFile results(std::fopen(argv[1], "wb"));
  if (!results) return 2;

  console::init(false, std::strcmp(argv[2], "colour") == 0);
  std::fputs("<ready>", stdout);
  std::fflush(stdout);

  std::string line;
  for (const char* flag = argv[3]; *flag != '\0'; ++flag) {
    const bool more = console::readline(line, *flag == 't');
    const auto size = static_cast<std::uint32_t>(line.size());
    const unsigned char header[5] = {static_cast<unsigned char>(more ? '1' : '0'),
                                     static_cast<unsigned char>(size),
                                     static_cast<unsigned char>(size >> 8),
                                     static_cast<unsigned char>(size >> 16),
                                     static_cast<unsigned char>(size >> 24)};
    std::fwrite(header, 1, sizeof header, results.get());
    std::fwrite(line.data(), 1, line.size(), results.get());
  }
  console::cleanup();

  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ICANON) && (mode.c_lflag & ECHO)) {
    std::fputc('R', results.get());
  }
  return 0;
}

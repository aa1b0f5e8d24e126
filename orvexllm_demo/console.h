// Console line reader: plain or raw-mode line input with UTF-8 editing, and output colours.
#pragma once

#include <termios.h>

#include <common/file_closer.h>

#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

namespace console {

enum display_t : int {
  reset = 0,       // "\x1b[0m"
  prompt = 1,      // yellow
  user_input = 2,  // bold green
  error = 3,       // bold red
};

// Thrown by readline in plain mode when a line passes the bound it was given.
class line_too_long : public std::length_error {
 public:
  line_too_long() : std::length_error("line too long") {}
};

// Thrown by readline in plain mode when reading standard input failed other
// than at its end; code() holds the reason.
class read_error : public std::system_error {
 public:
  explicit read_error(int error) : std::system_error(error, std::generic_category()) {}
};

extern bool simple_io;
extern bool advanced_display;
extern termios initial_state;
extern common::UniqueFile tty;
extern std::FILE* out;
extern display_t current_display;

// Chooses plain or raw mode and colours; raw mode takes the terminal out of
// canonical mode and echo until cleanup.
void init(bool use_simple_io, bool use_advanced_display);
void cleanup();
void set_display(display_t display);

// Replaces line with the next line of input; returns whether the input goes
// on on a further line (the flag passed in, inverted by a trailing backslash,
// false after a trailing slash or at the end of input). In plain mode a line
// of more than max_line_bytes bytes before its line break throws
// line_too_long once that many are read, and a failed read throws read_error.
bool readline(std::string& line, bool multiline_input,
              std::size_t max_line_bytes = std::string::npos);

}  // namespace console

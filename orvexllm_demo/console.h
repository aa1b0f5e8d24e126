// Console line reader: plain or raw-mode line input with UTF-8 editing, and output colours.
#pragma once

#include <termios.h>

#include <common/file_closer.h>

#include <cstdio>
#include <string>

namespace console {

enum display_t : int {
  reset = 0,       // "\x1b[0m"
  prompt = 1,      // yellow
  user_input = 2,  // bold green
  error = 3,       // bold red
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
// false after a trailing slash or at the end of input).
bool readline(std::string& line, bool multiline_input);

}  // namespace console

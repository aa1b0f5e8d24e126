// Console line reader: plain-mode line input, raw-mode editing with UTF-8 and column widths, colours.
#include "console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cwchar>
#include <iostream>
#include <new>
#include <vector>

namespace console {

// True selects ReadlinePlain in readline, false ReadlineRaw; set by init, which also switches the
// terminal to raw mode when it is false.
bool simple_io = true;
bool advanced_display = false;
// The terminal attributes init finds on standard input, put back by cleanup.
termios initial_state{};
// When init could open /dev/tty, out points at it and cursor queries go through it; cleanup closes
// it and points out back at stdout.
common::UniqueFile tty;
std::FILE* out = stdout;
// The colour last written, so that set_display and cleanup skip a repeat.
display_t current_display = reset;

namespace {

// ANSI SGR sequences for each display; nullptr only for a value outside the enum, which
// set_display then does not write.
const char* DisplaySequence(display_t display) {
  switch (display) {
    case reset: return "\x1b[0m";
    case prompt: return "\x1b[33m";
    case user_input: return "\x1b[1m\x1b[32m";
    case error: return "\x1b[1m\x1b[31m";
  }
  return nullptr;
}

// Encodes the code point as UTF-8: 0xE9 gives 0xC3 0xA9; values above 0x10FFFF add nothing.
void AppendUtf8(std::string& line, wint_t c) {
  if (c < 0x80) {
    line += static_cast<char>(c);
  } else if (c < 0x800) {
    line += static_cast<char>(0xC0 | (c >> 6));
    line += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    line += static_cast<char>(0xE0 | (c >> 12));
    line += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    line += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c <= 0x10FFFF) {
    line += static_cast<char>(0xF0 | (c >> 18));
    line += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    line += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    line += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Removes the last character: its trailing continuation bytes and the byte
// that leads them, at most four bytes.
void PopUtf8(std::string& line) {
  // Needs a non-empty line. For "a\xC3\xA9" start steps from 2 back to 1, so both bytes of the
  // last character go.
  std::size_t start = line.size() - 1;
  while (start > 0 && line.size() - start < 4 &&
         (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) {
    --start;
  }
  line.erase(start);
}

// The reply has the form ESC [ row ; column R; false unless both numbers were read.
bool ReadCursorColumn(std::FILE* terminal, int& column) {
  std::fputs("\x1b[6n", terminal);
  std::fflush(terminal);
  int row = 0;
  return std::fscanf(terminal, "\x1b[%d;%dR", &row, &column) == 2;
}

// For characters whose width the locale does not know: ask the terminal
// where the cursor stands before and after the character is shown.
int MeasureWidth(std::FILE* terminal, const std::string& bytes) {
  int before = 0;
  int after = 0;
  const bool got_before = ReadCursorColumn(terminal, before);
  std::fwrite(bytes.data(), 1, bytes.size(), terminal);
  const bool got_after = ReadCursorColumn(terminal, after);
  if (!got_before || !got_after) return 0;
  // A negative difference means the character wrapped to the next line: with 80 columns, before 80
  // and after 2 give -78 + 80 = 2.
  int width = after - before;
  if (width < 0) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) width += size.ws_col;
  }
  return width;
}

bool IsAsciiLetter(wint_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void EraseColumn() { std::fprintf(out, "\b%c\b", ' '); }

// std::getline on std::cin, with a bound on the line and a failed read told
// apart from the end of input. std::cin reads standard input through stdio,
// whose error flag tells the two apart.
bool GetLine(std::string& line, std::size_t max_bytes) {
  line.clear();
  // Whitespace is not skipped; a stream already failed or at its end reads nothing.
  const std::istream::sentry ready(std::cin, true);
  if (!ready) return false;
  std::streambuf& input = *std::cin.rdbuf();
  // Cleared so that a stale errno is not reported for a read error.
  errno = 0;
  for (;;) {
    int c = EOF;
    try {
      c = input.sbumpc();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      std::cin.setstate(std::ios_base::badbit);
      throw read_error(EIO);
    }
    if (c == EOF) {
      if (std::ferror(stdin)) {
        const int error = errno != 0 ? errno : EIO;
        std::cin.setstate(std::ios_base::badbit);
        throw read_error(error);
      }
      // Only an empty last read sets failbit, which ReadTurn takes as the end of input; a last
      // line without newline still counts as read.
      std::cin.setstate(line.empty() ? std::ios_base::eofbit | std::ios_base::failbit
                                     : std::ios_base::eofbit);
      return !line.empty();
    }
    if (c == '\n') return true;
    // Checked before the append, so the line holds at most max_bytes bytes, the newline not
    // counted.
    if (line.size() >= max_bytes) throw line_too_long();
    line += static_cast<char>(c);
  }
}

bool ReadlinePlain(std::string& line, bool multiline_input, std::size_t max_bytes) {
  if (!GetLine(line, max_bytes)) {
    line.clear();
    return false;
  }
  // A trailing slash ends the turn with no newline; a trailing backslash flips multiline_input, so
  // with false passed in it asks for another line.
  if (!line.empty() && line.back() == '/') {
    line.pop_back();
    return false;
  }
  if (!line.empty() && line.back() == '\\') {
    line.pop_back();
    multiline_input = !multiline_input;
  }
  line += '\n';
  return multiline_input;
}

bool ReadlineRaw(std::string& line, bool multiline_input) {
  // stdout is flushed first so that its text shows before what goes to the terminal.
  if (out != stdout) std::fflush(stdout);
  line.clear();
  // Columns shown for each character typed, so that a backspace knows how many to erase.
  std::vector<int> widths;
  bool trailing_marker = false;
  bool end_of_input = false;

  for (;;) {
    std::fflush(out);
    const wint_t c = std::getwchar();
    if (c == L'\r' || c == L'\n') break;
    if (c == WEOF || c == 4) {
      end_of_input = true;
      break;
    }
    // The previous character was drawn as a marker; something follows it, so it is redrawn as
    // input.
    if (trailing_marker) {
      set_display(user_input);
      std::fprintf(out, "\b%c", line.back());
    }

    // Escape sequences are read and dropped: after ESC ESC or ESC [ up to a '~' or a letter.
    if (c == 27) {
      wint_t code = std::getwchar();
      if (code == 27 || code == L'[') {
        do {
          code = std::getwchar();
        } while (code != WEOF && code != L'~' && !IsAsciiLetter(code));
      }
    } else if (c == 127 || c == 8) {
      // Zero-width entries are removed without stopping, so a combining mark goes together with
      // the character before it.
      while (!widths.empty()) {
        const int width = widths.back();
        widths.pop_back();
        for (int i = 0; i < width; ++i) EraseColumn();
        if (!line.empty()) PopUtf8(line);
        if (width != 0) break;
      }
    } else {
      const std::size_t start = line.size();
      AppendUtf8(line, c);
      const std::string bytes = line.substr(start);
      // A width the locale does not know is measured on the terminal, which also shows the
      // character; it counts as 0 when it cannot be measured.
      int width = ::wcwidth(static_cast<wchar_t>(c));
      if (width < 0 && tty) {
        width = MeasureWidth(tty.get(), bytes);
      } else {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
      }
      widths.push_back(width < 0 ? 0 : width);
    }

    // A trailing backslash or slash is drawn in the prompt colour as a continuation or end marker.
    if (!line.empty() && (line.back() == '\\' || line.back() == '/')) {
      trailing_marker = true;
      set_display(prompt);
      std::fprintf(out, "\b%c", line.back());
    } else {
      trailing_marker = false;
    }
  }

  bool has_more = multiline_input;
  // The marker is erased and taken off the line; a line left as a single blank is emptied.
  if (trailing_marker) {
    EraseColumn();
    const char last = line.back();
    line.pop_back();
    if (last == '\\') {
      line += '\n';
      std::fputc('\n', out);
      has_more = !multiline_input;
    } else {
      has_more = false;
      if (line == " ") {
        line.clear();
        std::fputc('\b', out);
      }
    }
  } else if (end_of_input) {
    has_more = false;
  } else {
    line += '\n';
    std::fputc('\n', out);
  }
  std::fflush(out);
  return has_more;
}

}  // namespace

// Raw mode turns off line buffering and echo, returning each byte as it is typed; cleanup must be
// called to restore the terminal.
void init(bool use_simple_io, bool use_advanced_display) {
  simple_io = use_simple_io;
  advanced_display = use_advanced_display;
  if (!simple_io) {
    tcgetattr(STDIN_FILENO, &initial_state);
    termios raw = initial_state;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    // out is pointed back at stdout before reset closes the file it points at.
    if (out == tty.get()) out = stdout;
    tty.reset(std::fopen("/dev/tty", "w+"));
    if (tty) {
      // Unbuffered, so that reading a cursor-position reply takes no typed
      // keys with it that standard input should see.
      std::setvbuf(tty.get(), nullptr, _IONBF, 0);
      out = tty.get();
    }
  }
  // getwchar and wcwidth follow the environment's locale from here on.
  std::setlocale(LC_ALL, "");
}

void cleanup() {
  if (advanced_display && current_display != reset) {
    std::fflush(stdout);
    std::fputs(DisplaySequence(reset), out);
    current_display = reset;
    std::fflush(out);
  }
  if (!simple_io) {
    if (tty) {
      out = stdout;
      tty.reset();
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &initial_state);
  }
}

void set_display(display_t display) {
  // stdout is flushed before the sequence so that text already printed keeps its colour.
  if (!advanced_display || display == current_display) return;
  std::fflush(stdout);
  if (const char* sequence = DisplaySequence(display)) std::fputs(sequence, out);
  current_display = display;
  std::fflush(out);
}

// Only plain mode bounds the line by max_line_bytes.
bool readline(std::string& line, bool multiline_input, std::size_t max_line_bytes) {
  set_display(user_input);
  return simple_io ? ReadlinePlain(line, multiline_input, max_line_bytes)
                   : ReadlineRaw(line, multiline_input);
}

}  // namespace console

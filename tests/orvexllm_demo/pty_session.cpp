// A child program on a fresh pseudo-terminal: type into it, read what it shows, wait for its end.
#include "pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "process.h"

namespace ptytest {
namespace {

using Clock = std::chrono::steady_clock;

// Clamps to 0 once the deadline has passed. Callers treat 0 as expiry, because poll with 0 would
// return at once instead of waiting.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

Clock::time_point DeadlineAfter(double seconds) {
  // Truncates to whole milliseconds: 1.5 seconds gives 1500 ms, and anything under 1 ms gives a
  // deadline that has already passed.
  return Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
}

}  // namespace

PtySession::PtySession(const std::vector<std::string>& argv,
                       const std::vector<std::pair<std::string, std::string>>& env,
                       unsigned short columns) {
  if (argv.empty()) throw std::invalid_argument("PtySession: empty argv");
  // Unlike RunProcess, the emulator prefix is always put in front. Natively it is empty and
  // argv[0] is executed directly.
  std::vector<std::string> words = testsupport::EmulatorPrefix();
  words.insert(words.end(), argv.begin(), argv.end());
  std::vector<char*> cargv;
  // The pointers refer into words, which the child still holds after fork, so they stay valid
  // until execv.
  for (std::string& w : words) cargv.push_back(w.data());
  cargv.push_back(nullptr);

  termios mode{};
  // c_oflag stays 0, so there is no output processing: a '\n' the child writes reaches the
  // transcript as '\n' alone.
  mode.c_cflag = CS8 | CREAD;
  mode.c_lflag = ICANON | ECHO | ISIG;
  // With ISIG and ICANON set, typing byte 3 sends SIGINT to the child, 127 erases the last
  // character of the line, and 4 ends input.
  mode.c_cc[VINTR] = 3;
  mode.c_cc[VERASE] = 127;
  mode.c_cc[VEOF] = 4;
  mode.c_cc[VMIN] = 1;
  cfsetispeed(&mode, B38400);
  cfsetospeed(&mode, B38400);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;

  // forkpty gives the child the terminal's other side as its controlling terminal and standard
  // streams. master_ is the descriptor this process reads and writes.
  pid_ = forkpty(&master_, nullptr, &mode, &size);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty failed: ") + std::strerror(errno));
  if (pid_ == 0) {
    // Set in the child only, after fork, so this process's environment is untouched.
    for (const auto& kv : env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
    execv(cargv[0], cargv.data());
    // Standard error is the terminal, so the message lands in the transcript, and Finish returns
    // the 127.
    const char msg[] = "PtySession: exec failed\n";
    (void)!write(STDERR_FILENO, msg, sizeof msg - 1);
    _exit(127);
  }
}

PtySession::~PtySession() {
  // pid_ is still positive only when Finish has not reaped the child. Killing and reaping here
  // leaves no zombie.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) close(master_);
}

void PtySession::Type(const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // write may take only part of the bytes. The loop resumes after the part taken, and retries
    // when a signal interrupted the call.
    const ssize_t w = write(master_, bytes.data() + written, bytes.size() - written);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) throw std::runtime_error("PtySession: write to the terminal failed");
    written += static_cast<std::size_t>(w);
  }
}

bool PtySession::ReadSome(int timeout_ms) {
  pollfd fd{master_, POLLIN, 0};
  const int ready = poll(&fd, 1, timeout_ms);
  // An interrupted poll counts as progress, so callers loop again instead of giving up.
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return false;
  char buffer[4096];
  // At most 4096 bytes per call, so longer output arrives over several calls.
  const ssize_t r = read(master_, buffer, sizeof buffer);
  if (r < 0 && errno == EINTR) return true;
  if (r <= 0) return false;  // EIO once the child has closed its side
  transcript_.append(buffer, static_cast<std::size_t>(r));
  return true;
}

bool PtySession::WaitFor(const std::string& text, std::size_t from, double timeout_seconds) {
  const auto deadline = DeadlineAfter(timeout_seconds);
  // The transcript from `from` is searched again after each read, so text split across two reads
  // is still found. A `from` past the end keeps reading.
  while (transcript_.size() < from || transcript_.find(text, from) == std::string::npos) {
    const int left = MillisecondsLeft(deadline);
    if (left == 0 || !ReadSome(left)) return false;
  }
  return true;
}

int PtySession::Finish(double timeout_seconds) {
  const auto deadline = DeadlineAfter(timeout_seconds);
  for (;;) {
    const int left = MillisecondsLeft(deadline);
    // Drains output until the terminal closes (the read fails) or the deadline passes.
    if (left == 0 || !ReadSome(left)) break;
  }
  // Once the deadline has passed the child is killed, so the wait below cannot block. A killed
  // child did not exit, so -1 is returned.
  if (MillisecondsLeft(deadline) == 0) kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Marks the child as reaped, so the destructor neither kills nor waits again.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ptytest

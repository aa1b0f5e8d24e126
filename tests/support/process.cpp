// Child process runner for the end-to-end tests: pipes, poll loop, timeout.
#include "process.h"

#include "sanitizers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#ifndef SUITE_TEST_EMULATOR
// With no emulator configured, EmulatorPrefix returns no words.
#define SUITE_TEST_EMULATOR ""
#endif

namespace testsupport {
namespace {

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    // With O_CLOEXEC, every pipe end still open in the child closes at exec. The copies dup2 puts
    // on 0, 1 and 2 do not carry the flag and stay open.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  // Each close sets its end to -1, so a second close, or the destructor after an explicit close,
  // does nothing further.
  void CloseRead() {
    if (fds[0] >= 0) close(fds[0]);
    fds[0] = -1;
  }
  void CloseWrite() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
};

// Splits at '|' and drops empty pieces: "a||b|" gives {"a", "b"}, and "" gives none.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> words;
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find('|', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// The resident memory of a process, from /proc/<pid>/statm; 0 when unknown.
std::size_t ResidentBytes(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return 0;
  unsigned long size = 0;
  unsigned long resident = 0;
  const int fields = std::fscanf(file, "%lu %lu", &size, &resident);
  std::fclose(file);
  if (fields != 2) return 0;
  // statm's second field counts pages: 300 resident pages of 4096 bytes give 1228800 bytes.
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

std::vector<std::string> EmulatorPrefix() { return SplitList(SUITE_TEST_EMULATOR); }

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  if (argv.empty()) throw std::invalid_argument("RunProcess: empty argv");
  std::vector<std::string> words;
  // emulate false leaves the emulator out, for host programs and for callers that place it
  // themselves, as RunWithoutThreads does.
  if (options.emulate) words = EmulatorPrefix();
  words.insert(words.end(), argv.begin(), argv.end());
  std::vector<char*> cargv;
  for (std::string& w : words) cargv.push_back(w.data());
  cargv.push_back(nullptr);

  // `started` closes on exec: until then the child is a copy of this process,
  // whose memory is not the child's own.
  Pipe in, out, err, started;
  // With SIGPIPE ignored, writing input to a child that has closed its standard input fails with
  // EPIPE instead of killing this process, and the write end is then closed.
  signal(SIGPIPE, SIG_IGN);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The program gets the default a shell gives it, not this process's.
    signal(SIGPIPE, SIG_DFL);
    dup2(in.fds[0], STDIN_FILENO);
    dup2(out.fds[1], STDOUT_FILENO);
    dup2(err.fds[1], STDERR_FILENO);
    if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) _exit(127);
    // Unsetting comes first, so a name that is both unset and set ends up set.
    for (const auto& name : options.env_unset) unsetenv(name.c_str());
    for (const auto& kv : options.env_set) setenv(kv.first.c_str(), kv.second.c_str(), 1);
    execv(cargv[0], cargv.data());
    const char msg[] = "RunProcess: exec failed\n";
    (void)!write(STDERR_FILENO, msg, sizeof msg - 1);
    _exit(127);
  }
  // Closing the parent's copies of the child's ends lets reads see end of file once the child's
  // side closes its outputs.
  in.CloseRead();
  out.CloseWrite();
  err.CloseWrite();
  started.CloseWrite();
  char exec_byte;
  // read returns 0 once every write end of `started` is gone, which happens at exec or when the
  // child exits. No byte is ever written.
  while (read(started.fds[0], &exec_byte, 1) < 0 && errno == EINTR) {
  }
  started.CloseRead();

  ProcessResult result;
  std::size_t written = 0;
  // Without input, standard input is closed at once so the child reads end of file, and that end
  // is never polled.
  if (options.input.empty()) in.CloseWrite();
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long>(options.timeout_seconds * 1000));
  char buffer[65536];
  // Runs until both output pipes reach end of file, or until the timeout or the memory bound kills
  // the child.
  while (out.fds[0] >= 0 || err.fds[0] >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    if (out.fds[0] >= 0) fds[n++] = {out.fds[0], POLLIN, 0};
    if (err.fds[0] >= 0) fds[n++] = {err.fds[0], POLLIN, 0};
    if (in.fds[1] >= 0) fds[n++] = {in.fds[1], POLLOUT, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    // With a memory bound the child is looked at every few milliseconds.
    const long wait_ms = options.max_resident_bytes > 0 ? std::min<long>(left.count(), 5)
                                                        : static_cast<long>(left.count());
    const int ready = poll(fds, n, static_cast<int>(wait_ms));
    // Checked after every poll, ready or not, so a child that writes nothing is still measured.
    if (options.max_resident_bytes > 0 && ResidentBytes(pid) > options.max_resident_bytes) {
      result.memory_exceeded = true;
      kill(pid, SIGKILL);
      break;
    }
    if (ready < 0 && errno == EINTR) continue;
    for (nfds_t i = 0; i < n; ++i) {
      // revents also reports hang-up and errors. The read or write below then fails or returns 0,
      // and that end is closed.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in.fds[1]) {
        const ssize_t w = write(in.fds[1], options.input.data() + written,
                                options.input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // A failed write drops the rest of the input. When written equals the size, all of it was
        // delivered.
        if (w < 0 || written == options.input.size()) in.CloseWrite();
        continue;
      }
      // A read of 0 is end of file and a negative read is an error. Both close that pipe, and once
      // both pipes are closed the loop ends.
      const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = fds[i].fd == out.fds[0] ? result.out : result.err;
      if (r > 0) {
        sink.append(buffer, static_cast<std::size_t>(r));
      } else if (fds[i].fd == out.fds[0]) {
        out.CloseRead();
      } else {
        err.CloseRead();
      }
    }
  }
  int status = 0;
  // Reaps the child, including one just killed, and retries when a signal interrupts the wait.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // After a kill, exit_code stays -1 and signal holds the signal number.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

ProcessResult RunWithoutThreads(int id, const std::vector<std::string>& argv) {
  const std::vector<std::string> emulator = EmulatorPrefix();
  // prlimit caps processes at 1, or 2 with an emulator. setpriv switches to user and group id with
  // no supplementary groups before running what follows "--".
  std::vector<std::string> words = {
      "/usr/bin/prlimit", "--nproc=" + std::to_string(emulator.empty() ? 1 : 2),
      "/usr/bin/setpriv", "--reuid=" + std::to_string(id), "--regid=" + std::to_string(id),
      "--clear-groups", "--"};
  // The emulator goes after setpriv, so it runs under the same user and limit. emulate is false so
  // RunProcess does not add it a second time.
  words.insert(words.end(), emulator.begin(), emulator.end());
  words.insert(words.end(), argv.begin(), argv.end());
  ProcessOptions options;
  options.emulate = false;
  if (UNDER_ASAN) {
    const char* outer = std::getenv("ASAN_OPTIONS");
    options.env_set = {
        {"ASAN_OPTIONS", std::string(outer != nullptr ? outer : "") + ":detect_leaks=0"}};
  }
  return RunProcess(words, options);
}

}  // namespace testsupport

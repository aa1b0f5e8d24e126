// A child program on a fresh pseudo-terminal: type into it, read what it shows, wait for its end.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace ptytest {

class PtySession {
 public:
  // Starts argv[0] (a path) behind the build's emulator, as the session
  // leader of a new terminal of the given width that is in canonical mode
  // with echo, with no output processing (the transcript is the bytes
  // written), and with env set in its environment.
  PtySession(const std::vector<std::string>& argv,
             const std::vector<std::pair<std::string, std::string>>& env,
             unsigned short columns = 80);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void Type(const std::string& bytes);
  // Reads until the transcript holds text at or after offset `from`; false on timeout or end.
  bool WaitFor(const std::string& text, std::size_t from = 0, double timeout_seconds = 60);
  // Reads until the child has closed the terminal, then reaps it; returns
  // its exit status, or -1 when it did not exit normally in time.
  int Finish(double timeout_seconds = 60);

  const std::string& transcript() const { return transcript_; }

 private:
  // One read with a timeout; false once the terminal is closed or on timeout.
  bool ReadSome(int timeout_ms);

  int master_ = -1;
  pid_t pid_ = -1;
  std::string transcript_;
};

}  // namespace ptytest

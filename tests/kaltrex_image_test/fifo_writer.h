// A thread that writes bytes into a FIFO for a program under test to read.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace kit {

// Writes the bytes into a FIFO once a reader has opened it, giving up when
// stopped; an endless writer then writes zeros until the reader goes.
class FifoWriter {
 public:
  FifoWriter(std::string path, std::string bytes, bool endless = false)
      : thread_([this, path = std::move(path), bytes = std::move(bytes), endless] {
          Write(path, bytes, endless);
        }) {}
  ~FifoWriter() {
    stop_ = true;
    thread_.join();
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

 private:
  void Write(const std::string& path, const std::string& bytes, bool endless) {
    int fd = -1;
    while (!stop_ && (fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd < 0) return;
    fcntl(fd, F_SETFL, 0);
    fcntl(fd, F_SETPIPE_SZ, 1 << 20);  // fewer turns between writer and reader
    if (WriteAll(fd, bytes) && endless) {
      const std::string zeros(1 << 20, '\0');
      while (!stop_ && WriteAll(fd, zeros)) {
      }
    }
    close(fd);
  }

  static bool WriteAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      written += static_cast<std::size_t>(n);
    }
    return true;
  }

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kit

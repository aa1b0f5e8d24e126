// A program that writes one file through the shared writer, for tests that prepare its setting.
//
//   file_writer_probe [--bytes N] [--kill-after N] [--no-tmpfile] [--ignore-xfsz] PATH
//     writes N bytes 'n' to PATH (after N of them, with --kill-after, it kills itself);
//     a failure is "<kind>: <reason>" on standard error and status 1.
//   file_writer_probe --reserve PATH
//     reserves the standard descriptors, then writes to PATH what the next open
//     gets and how descriptors 0, 1 and 2 answer a read or write of nothing.
#include "common/file_writer.h"
#include "injected_faults.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* KindName(common::WriteFailure failure) {
  switch (failure) {
    case common::WriteFailure::kNone:
      return "none";
    case common::WriteFailure::kOpen:
      return "open";
    case common::WriteFailure::kDirectory:
      return "directory";
    case common::WriteFailure::kWrite:
      return "write";
    case common::WriteFailure::kCommit:
      return "commit";
  }
  return "?";
}

std::string Answer(ssize_t result) { return result < 0 ? std::strerror(errno) : "ok"; }

int Report(const common::FileWrite& write) {
  if (write) return 0;
  std::fprintf(stderr, "%s: %s\n", KindName(write.failure),
               common::WriteFailureReason(write).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t bytes = 0;
  std::size_t kill_after = SIZE_MAX;
  bool reserve = false;
  int i = 1;
  for (; i < argc - 1; ++i) {
    const std::string option = argv[i];
    if (option == "--bytes") {
      bytes = std::strtoull(argv[++i], nullptr, 10);
    } else if (option == "--kill-after") {
      kill_after = std::strtoull(argv[++i], nullptr, 10);
    } else if (option == "--no-tmpfile") {
      filewritertest::RefuseTmpfile(true);
    } else if (option == "--ignore-xfsz") {
      common::IgnoreFileSizeLimitSignal();
    } else if (option == "--reserve") {
      reserve = true;
    } else {
      break;
    }
  }
  if (i != argc - 1) {
    std::fprintf(stderr, "usage: %s [options] PATH\n", argv[0]);
    return 2;
  }
  const std::string path = argv[i];

  if (reserve) {
    common::ReserveStandardDescriptors();
    const int next = open("/dev/null", O_RDONLY | O_CLOEXEC);
    char none = 0;
    std::string report = "next descriptor above 2: " + std::string(next > 2 ? "yes" : "no") + "\n";
    report += "read 0: " + Answer(read(STDIN_FILENO, &none, 0)) + "\n";
    report += "write 1: " + Answer(write(STDOUT_FILENO, &none, 0)) + "\n";
    report += "write 2: " + Answer(write(STDERR_FILENO, &none, 0)) + "\n";
    if (next >= 0) close(next);
    return Report(common::WriteWholeFile(path, report.data(), report.size()));
  }

  const std::string content(bytes, 'n');
  common::FileReplacement file(path);
  if (kill_after < bytes) {
    file.Write(content.data(), kill_after);
    raise(SIGKILL);
  }
  file.Write(content.data(), content.size());
  return Report(file.Commit());
}

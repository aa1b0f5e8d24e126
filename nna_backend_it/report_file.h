// The googletest report: where the output option sends it, held in memory while the tests run.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <string>

namespace velmor {

// A signal ignored while this lives, its earlier handling restored after.
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int signal);
  ~IgnoredSignal();
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;

 private:
  int signal_;
  struct sigaction saved_ {};
};

// googletest's flags read from argv[1..argc-1] as far as the program needs them.
struct FlagParse {
  // The output option as googletest will hold it, from the preset: the last
  // "--gtest_output=<value>" wins, an argument or a line of a
  // "--gtest_flagfile=<file>" at that file's place.
  std::string outputFlag;
  // A flag file that googletest cannot read (it aborts on one), as given (an
  // empty name too), and why; `reason` is empty when every one can be read.
  std::string badFlagFile;
  std::string reason;
  bool Refused() const { return !reason.empty(); }
};

// The most a flag file may hold: a few lines of flags.
constexpr std::uint64_t kMaxFlagFileBytes = 256 * 1024;

// Reads every flag file as googletest reads it: a regular file up to
// kMaxFlagFileBytes. Anything else is refused at the first such file: a stream
// gives googletest no size to read by, and would be read by googletest again.
FlagParse ParseFlags(const std::string& preset, int argc, char** argv);

// The file googletest writes its XML or JSON report to under `outputFlag`, for
// a program started as `programPath` in `startDir`; empty when the flag asks
// for no report. Follows googletest's own rules: a path relative to the
// starting directory, and in a directory (a path ending in "/") the program's
// name with "_1", "_2", ... added while that name exists.
std::string ReportFilePath(const std::string& outputFlag, const std::string& startDir,
                           const std::string& programPath);

// Tells whether googletest has written its report: it does at the end of every
// iteration of the tests (none for --help or --gtest_repeat=0).
class ReportWatch : public testing::EmptyTestEventListener {
 public:
  void OnTestIterationEnd(const testing::UnitTest&, int) override { written_ = true; }
  bool Written() const { return written_; }

 private:
  bool written_ = false;
};

struct ReportWrite {
  enum class Outcome {
    kWritten,   // the report is in its file
    kNoReport,  // googletest was asked for none, or wrote none (--help)
    kFailed,    // `reason` says why not
  };
  Outcome outcome = Outcome::kNoReport;
  std::string reason;
};

// A memory file of the program's own that googletest writes its report to in
// place of the file the output option names; the report is written there after
// the tests, so that nothing opens that file before (a FIFO's reader, a link).
class HeldReport {
 public:
  // A memory file when `outputFlag` asks for an XML or JSON report, and only
  // while a descriptor is left beside it for googletest to open it by.
  explicit HeldReport(const std::string& outputFlag);
  ~HeldReport();
  HeldReport(const HeldReport&) = delete;
  HeldReport& operator=(const HeldReport&) = delete;

  // The googletest flag that sends its report into the memory file, to come
  // after every other flag (one asking for no report when the memory file could
  // not be made); empty when no report is asked for.
  const std::string& Flag() const { return flag_; }

  // Writes what googletest left in the memory file to `path`: missing folders
  // made with mode 0777 as googletest makes them, then the report written whole
  // or not at all by common::FileReplacement (through links, waiting for a
  // FIFO's reader). `googletestWrote` tells whether googletest wrote its report:
  // then an empty memory file, or one cut at the file size limit, is a failed
  // write, and so is a missing memory file. Folders made stay on a failure.
  // Called once: the memory file is closed once it is read.
  ReportWrite WriteTo(const std::string& path, bool googletestWrote);

 private:
  int fd_ = -1;
  std::string flag_;
  std::string error_;  // why there is no memory file
};

}  // namespace velmor

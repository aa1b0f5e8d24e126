// The googletest report: where the output option sends it, held in memory while the tests run.
#pragma once

#include <string>

namespace velmor {

// The output option as googletest will hold it once it has read argv[1..argc-1],
// starting from `preset`: the last "--gtest_output=<value>" wins, an argument or
// a line of a "--gtest_flagfile=<file>" at that file's place.
std::string OutputFlagAfterParsing(const std::string& preset, int argc, char** argv);

// The file googletest writes its XML or JSON report to under `outputFlag`, for
// a program started as `programPath` in `startDir`; empty when the flag asks
// for no report. Follows googletest's own rules: a path relative to the
// starting directory, and in a directory (a path ending in "/") the program's
// name with "_1", "_2", ... added while that name exists.
std::string ReportFilePath(const std::string& outputFlag, const std::string& startDir,
                           const std::string& programPath);

// A memory file of the program's own that googletest writes its report to in
// place of the file the output option names; the report is written there after
// the tests, so that nothing opens that file before (a FIFO's reader, a link).
class HeldReport {
 public:
  // A memory file when `outputFlag` asks for an XML or JSON report.
  explicit HeldReport(const std::string& outputFlag);
  ~HeldReport();
  HeldReport(const HeldReport&) = delete;
  HeldReport& operator=(const HeldReport&) = delete;

  // The googletest flag that sends its report into the memory file, to come
  // after every other flag (one asking for no report when the memory file could
  // not be made); empty when no report is asked for.
  const std::string& Flag() const { return flag_; }

  // Writes what googletest left in the memory file to `path` as googletest
  // writes a report: missing folders made with mode 0777, then the file opened
  // for writing like fopen(path, "w") (through links, waiting for a FIFO's
  // reader). Empty when written, or when googletest wrote no report (--help);
  // otherwise why not, with the folders and the file made for it removed again.
  std::string WriteTo(const std::string& path) const;

 private:
  int fd_ = -1;
  std::string flag_;
  std::string error_;  // why there is no memory file
};

}  // namespace velmor

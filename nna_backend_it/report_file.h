// The googletest report file: where the output option sends it, and whether it can be written.
#pragma once

#include <string>

namespace velmor {

// The file googletest writes its XML or JSON report to under `outputFlag`, for
// a program started as `programPath` in `startDir`; empty when the flag asks
// for no report. Follows googletest's own rules: a path relative to the
// starting directory, and in a directory (a path ending in "/") the program's
// name with "_1", "_2", ... added while that name exists.
std::string ReportFilePath(const std::string& outputFlag, const std::string& startDir,
                           const std::string& programPath);

// Empty when `path` can be opened for writing (its missing directories are
// created, as googletest would create them); otherwise why it cannot. A file
// made only to find out is removed again.
std::string ReportFileError(const std::string& path);

}  // namespace velmor

// Log records, the console sink, the error-code text and the backend listing.
#include "log_records.h"

#include <iostream>
#include <memory>

void ConsoleLogSink::WriteRecord(const std::string& text) {
  std::cout << text << '\n';
  // Each record is flushed on its own, so it is out before the next statement runs.
  std::cout.flush();
}

const char* SeverityName(velmor_ai::LogSeverity severity) {
  switch (severity) {
    case velmor_ai::LogSeverity::Trace:
      return "Trace";
    case velmor_ai::LogSeverity::Debug:
      return "Debug";
    case velmor_ai::LogSeverity::Info:
      return "Info";
    case velmor_ai::LogSeverity::Warning:
      return "Warning";
    case velmor_ai::LogSeverity::Error:
      return "Error";
    case velmor_ai::LogSeverity::Fatal:
      return "Fatal";
  }
  // Reached only for a value that matches none of the named enumerators, such as an integer cast
  // to the type.
  return "Log";
}

LogRecord::LogRecord(const velmor_ai::LogSinkList& sinks, velmor_ai::LogSeverity severity,
                     bool enabled)
    : sinks(sinks), enabled(enabled) {
  // The prefix is added only when the record is enabled, so a disabled record stays empty and
  // writes nothing.
  if (enabled) buffer << SeverityName(severity) << ": ";
}

LogRecord::~LogRecord() {
  // The text goes out when the temporary returned by LogAt is destroyed, that is, at the end of
  // the statement that built it.
  if (!enabled) return;
  const std::string text = buffer.str();
  for (const std::shared_ptr<velmor_ai::LogSinkBase>& element : sinks) {
    // Null entries in the sink list are skipped.
    if (!element) continue;
    // The local copy holds its own reference to the sink for the length of the call.
    const std::shared_ptr<velmor_ai::LogSinkBase> sink = element;
    sink->WriteRecord(text);
  }
}

std::string ErrorCodeMessage(const std::string& operation, int status) {
  return operation + ", Error Code: " + std::to_string(status);
}

void PrintSupportedBackends(const std::vector<int32_t>& ids) {
  LogDebug() << "Supproted backend ids: ";
  // The header, each id and the closing newline are separate records, each with its own "Debug: "
  // prefix and line.
  for (int32_t id : ids) LogDebug() << id << ", ";
  LogDebug() << "\n";
}

// Log records written through the Orvex SDK's loggers, and the runner's console sink.
#pragma once

#include <orvex/logging.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// Writes a text to standard output as one line, and flushes.
class ConsoleLogSink : public velmor_ai::LogSinkBase {
 public:
  void WriteRecord(const std::string& text) override;
};

// One message: collects its text while enabled and hands it to every sink of
// the logger when the statement that writes it ends.
class LogRecord {
 public:
  LogRecord(const velmor_ai::LogSinkList& sinks, velmor_ai::LogSeverity severity, bool enabled);
  ~LogRecord();
  LogRecord(const LogRecord&) = delete;
  LogRecord& operator=(const LogRecord&) = delete;

  template <typename T>
  LogRecord& operator<<(const T& value) {
    if (enabled) buffer << value;
    return *this;
  }

  const velmor_ai::LogSinkList& sinks;
  std::ostringstream buffer;
  bool enabled;
};

// The name a record writes in front of its text: "Log" for an unknown code.
const char* SeverityName(velmor_ai::LogSeverity severity);

// A record on the SDK's logger of `Severity`, e.g. `LogAt<Fatal>() << "text";`.
template <velmor_ai::LogSeverity Severity>
LogRecord LogAt() {
  auto& logger = velmor_ai::SimpleLogger<Severity>::Get();
  return LogRecord(logger.sinks, Severity, logger.enabled);
}

inline LogRecord LogFatal() { return LogAt<velmor_ai::LogSeverity::Fatal>(); }
inline LogRecord LogDebug() { return LogAt<velmor_ai::LogSeverity::Debug>(); }

// "<operation>, Error Code: <status>": the text of every failed SDK call's Fatal record.
std::string ErrorCodeMessage(const std::string& operation, int status);

// Lists the backend ids at Debug severity, one record per piece.
void PrintSupportedBackends(const std::vector<int32_t>& ids);

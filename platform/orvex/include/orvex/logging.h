// Orvex SDK logging: severities, the sink interface, one logger per severity, logging set-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmor_ai {

enum class LogSeverity : int32_t {
  Trace = 0,
  Debug = 1,
  Info = 2,
  Warning = 3,
  Error = 4,
  Fatal = 5,
};

// Receives the finished text of one record.
class LogSinkBase {
 public:
  virtual ~LogSinkBase() = default;
  virtual void WriteRecord(const std::string& text) = 0;
};

using LogSinkList = std::vector<std::shared_ptr<LogSinkBase>>;

// The logger of one severity, owned by the SDK. Writers read the sink list and
// the enabled flag; ConfigureLogging changes them.
template <LogSeverity Severity>
class SimpleLogger {
 public:
  static SimpleLogger& Get();

  LogSinkList sinks;
  bool enabled = false;
};
static_assert(offsetof(SimpleLogger<LogSeverity::Fatal>, sinks) == 0, "sinks come first");
static_assert(offsetof(SimpleLogger<LogSeverity::Fatal>, enabled) == sizeof(LogSinkList),
              "the enabled flag follows the sink list");
static_assert(sizeof(bool) == 1, "the enabled flag is one byte");

extern template class SimpleLogger<LogSeverity::Trace>;
extern template class SimpleLogger<LogSeverity::Debug>;
extern template class SimpleLogger<LogSeverity::Info>;
extern template class SimpleLogger<LogSeverity::Warning>;
extern template class SimpleLogger<LogSeverity::Error>;
extern template class SimpleLogger<LogSeverity::Fatal>;

// Enables the severities from `lowest` up, each with one console sink when
// `to_standard_output` is set, and disables the ones below.
void ConfigureLogging(bool to_standard_output, bool to_debug_output, LogSeverity lowest);

}  // namespace velmor_ai

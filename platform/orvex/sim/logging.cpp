// The stand-in's loggers: one per severity, and the console sink that logging set-up installs.
#include <orvex/logging.h>

#include <iostream>

namespace velmor_ai {
namespace {

class ConsoleSink : public LogSinkBase {
 public:
  void WriteRecord(const std::string& text) override {
    std::cout << text << '\n';
    std::cout.flush();
  }
};

// Before ConfigureLogging, Error and Fatal records reach standard output.
template <LogSeverity Severity>
SimpleLogger<Severity> InitialLogger() {
  SimpleLogger<Severity> logger;
  logger.enabled = Severity >= LogSeverity::Error;
  if (logger.enabled) logger.sinks.push_back(std::make_shared<ConsoleSink>());
  return logger;
}

template <LogSeverity Severity>
void Configure(bool to_standard_output, LogSeverity lowest) {
  SimpleLogger<Severity>& logger = SimpleLogger<Severity>::Get();
  logger.sinks.clear();
  logger.enabled = Severity >= lowest;
  if (logger.enabled && to_standard_output) {
    logger.sinks.push_back(std::make_shared<ConsoleSink>());
  }
}

}  // namespace

template <LogSeverity Severity>
SimpleLogger<Severity>& SimpleLogger<Severity>::Get() {
  static SimpleLogger<Severity> logger = InitialLogger<Severity>();
  return logger;
}

template class SimpleLogger<LogSeverity::Trace>;
template class SimpleLogger<LogSeverity::Debug>;
template class SimpleLogger<LogSeverity::Info>;
template class SimpleLogger<LogSeverity::Warning>;
template class SimpleLogger<LogSeverity::Error>;
template class SimpleLogger<LogSeverity::Fatal>;

// There is no debugger channel on this platform, so `to_debug_output` adds nothing.
void ConfigureLogging(bool to_standard_output, bool /*to_debug_output*/, LogSeverity lowest) {
  Configure<LogSeverity::Trace>(to_standard_output, lowest);
  Configure<LogSeverity::Debug>(to_standard_output, lowest);
  Configure<LogSeverity::Info>(to_standard_output, lowest);
  Configure<LogSeverity::Warning>(to_standard_output, lowest);
  Configure<LogSeverity::Error>(to_standard_output, lowest);
  Configure<LogSeverity::Fatal>(to_standard_output, lowest);
}

}  // namespace velmor_ai

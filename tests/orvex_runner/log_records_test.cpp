// Log records, the console sink, the error-code text and the backend listing at Debug severity.
#include "log_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using velmor_ai::LogSeverity;

// Keeps every text handed to WriteRecord in call order, so a test can compare exactly what one
// sink received.
class CollectingSink : public velmor_ai::LogSinkBase {
 public:
  void WriteRecord(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// Counts how often a record formats it.
struct Counted {
  // Points at a counter owned by the test; the operator below bumps it each time the value is
  // streamed, which shows whether a record formatted its arguments at all.
  int* formatted;
};
std::ostream& operator<<(std::ostream& out, const Counted& value) {
  ++*value.formatted;
  return out << "counted";
}

TEST(ErrorCodeMessageTest, NamesOperationAndStatus) {
  EXPECT_EQ(ErrorCodeMessage("LoadNetwork", 0), "LoadNetwork, Error Code: 0");
  EXPECT_EQ(ErrorCodeMessage("Inference", -3), "Inference, Error Code: -3");
  // The largest int value must come out in full decimal, with nothing cut off.
  EXPECT_EQ(ErrorCodeMessage("NetworkCompile", 2147483647),
            "NetworkCompile, Error Code: 2147483647");
}

TEST(LogRecordTest, DisabledRecordFormatsAndWritesNothing) {
  auto sink = std::make_shared<CollectingSink>();
  velmor_ai::LogSinkList sinks = {sink};
  int formatted = 0;
  // A disabled record must neither reach the sink nor call Counted's operator, so formatted
  // staying 0 proves that arguments are not formatted when logging is off.
  LogRecord(sinks, LogSeverity::Fatal, false) << "text" << 5 << Counted{&formatted};
  EXPECT_TRUE(sink->texts.empty());
  EXPECT_EQ(formatted, 0);
}

TEST(LogRecordTest, EveryExistingSinkGetsTheSameTextInOrder) {
  std::vector<std::string> order;
  auto first = std::make_shared<CollectingSink>();
  auto second = std::make_shared<CollectingSink>();
  // The null entry in the middle is skipped, and second still gets the text. formatted ending at 1
  // shows the text is built once and shared by both sinks, not rebuilt for each one.
  velmor_ai::LogSinkList sinks = {first, nullptr, second};
  int formatted = 0;
  LogRecord(sinks, LogSeverity::Fatal, true) << "number " << -12 << ", " << Counted{&formatted};
  const std::vector<std::string> expected = {"Fatal: number -12, counted"};
  EXPECT_EQ(first->texts, expected);
  EXPECT_EQ(second->texts, expected);
  EXPECT_EQ(formatted, 1);

  // An empty sink list has nothing to check; the record only has to finish without failing.
  velmor_ai::LogSinkList empty;
  LogRecord(empty, LogSeverity::Fatal, true) << "nobody listens";
}

TEST(LogRecordTest, SinkListIsReadWhenTheRecordEnds) {
  auto late = std::make_shared<CollectingSink>();
  velmor_ai::LogSinkList sinks;
  {
    // The sink is added after streaming but before the record leaves scope, and it still gets the
    // text. So the list is read when the record ends, not when it is made.
    LogRecord record(sinks, LogSeverity::Debug, true);
    record << "late";
    sinks.push_back(late);
  }
  EXPECT_EQ(late->texts, std::vector<std::string>{"Debug: late"});
}

struct SeverityCase {
  int code;
  const char* prefix;
};

class SeverityNameTest : public ::testing::TestWithParam<SeverityCase> {};

TEST_P(SeverityNameTest, PrefixesText) {
  auto sink = std::make_shared<CollectingSink>();
  velmor_ai::LogSinkList sinks = {sink};
  // Codes are cast from int; the cases below map 6 and -1, which lie outside 0 to 5, to the "Log"
  // prefix.
  LogRecord(sinks, static_cast<LogSeverity>(GetParam().code), true) << "m";
  EXPECT_EQ(sink->texts, std::vector<std::string>{std::string(GetParam().prefix) + ": m"});
}

INSTANTIATE_TEST_SUITE_P(Codes, SeverityNameTest,
                         ::testing::Values(SeverityCase{0, "Trace"}, SeverityCase{1, "Debug"},
                                           SeverityCase{2, "Info"}, SeverityCase{3, "Warning"},
                                           SeverityCase{4, "Error"}, SeverityCase{5, "Fatal"},
                                           SeverityCase{6, "Log"}, SeverityCase{-1, "Log"}));

TEST(ConsoleLogSinkTest, WritesOneLine) {
  ConsoleLogSink sink;
  ::testing::internal::CaptureStdout();
  sink.WriteRecord("Fatal: x");
  sink.WriteRecord("ends\n");
  // A newline follows every record, even one already ending in "\n", so "ends\n" becomes
  // "ends\n\n".
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Fatal: x\nends\n\n");
}

// Gives the SDK's Debug logger a known state for one test and restores it.
class DebugLoggerTest : public ::testing::Test {
 protected:
  // logger refers to the shared Debug singleton, so tests change it in place; its sinks and flag
  // are saved here and put back in the destructor.
  DebugLoggerTest() : logger(velmor_ai::SimpleLogger<LogSeverity::Debug>::Get()) {
    saved_sinks = logger.sinks;
    saved_enabled = logger.enabled;
  }
  ~DebugLoggerTest() override {
    logger.sinks = saved_sinks;
    logger.enabled = saved_enabled;
  }
  std::string Print(const std::vector<int32_t>& ids) {
    ::testing::internal::CaptureStdout();
    PrintSupportedBackends(ids);
    return ::testing::internal::GetCapturedStdout();
  }

  velmor_ai::SimpleLogger<LogSeverity::Debug>& logger;
  velmor_ai::LogSinkList saved_sinks;
  bool saved_enabled = false;
};

TEST_F(DebugLoggerTest, ListsBackends) {
  logger.enabled = true;
  logger.sinks = {std::make_shared<ConsoleLogSink>()};
  // For {0, 1}: a header line, then one "id, " line per id, then a closing "Debug: " line and a
  // blank line.
  EXPECT_EQ(Print({0, 1}),
            "Debug: Supproted backend ids: \nDebug: 0, \nDebug: 1, \nDebug: \n\n");
  EXPECT_EQ(Print({}), "Debug: Supproted backend ids: \nDebug: \n\n");
  EXPECT_EQ(Print({-1}), "Debug: Supproted backend ids: \nDebug: -1, \nDebug: \n\n");
}

TEST_F(DebugLoggerTest, TwoSinksPrintEveryRecordTwice) {
  logger.enabled = true;
  logger.sinks = {std::make_shared<ConsoleLogSink>(), std::make_shared<ConsoleLogSink>()};
  // Each record goes to both sinks before the next one starts, so the lines come out in pairs
  // rather than as two whole listings.
  EXPECT_EQ(Print({3}),
            "Debug: Supproted backend ids: \nDebug: Supproted backend ids: \n"
            "Debug: 3, \nDebug: 3, \nDebug: \n\nDebug: \n\n");
}

TEST_F(DebugLoggerTest, DisabledPrintsNothing) {
  logger.enabled = false;
  logger.sinks = {std::make_shared<ConsoleLogSink>()};
  // With the logger disabled, nothing is printed even though a console sink is attached.
  EXPECT_EQ(Print({0, 1, 2}), "");
}

}  // namespace

// Case table, tags, argument block, case list and tag runs of vexcli.
#pragma once

#include <cstdint>

enum case_tag : int32_t {
  TAG_ALL = 0,
  TAG_PROCESS_ALL,
  TAG_SELECT,
  TAG_DEBUG,
  TAG_PROCESS,
  TAG_ALGO,
  TAG_USER,
  TAG_MONKEY,
  TAG_HACKER,
  TAG_DEMO_BIN,
  TAG_OTHERS,
  TAG_MAX,
};

constexpr int kCaseArgvMax = 100;
constexpr int kCaseCount = 38;

struct case_args {
  int32_t argc;
  char* argv[kCaseArgvMax];
};

using case_handler = int32_t (*)(void* args);

struct case_entry {
  case_tag tag;
  const char* name;
  case_handler handler;
};

extern const char* const tag_name[TAG_MAX + 1];
extern const case_entry test_case[kCaseCount];
extern const char* const vexcli_version;

// Case results added up as a tag run adds them: wrapping rather than overflowing, and
// remembering a failure that results of both signs could add up to 0.
class result_sum {
 public:
  void add(int32_t result) {
    sum_ += static_cast<uint32_t>(result);
    if (result != 0) failed_ = true;
  }
  int32_t sum() const { return static_cast<int32_t>(sum_); }
  // The sum, or 1 when failed results added up to 0.
  int32_t result() const { return sum_ == 0 && failed_ ? 1 : sum(); }

 private:
  uint32_t sum_ = 0;
  bool failed_ = false;
};

int show_test_case();
// Prints the sum of the results as the fail figure; returns result_sum::result.
int run_tag_case(case_tag tag, case_args* args);
// The tag run over any table (ids from 1 below count).
int run_tag_case_in(const case_entry* table, int count, case_tag tag, case_args* args);
// The whole program: what main returns. 0 for the case list and a run that succeeded; 1 for a run
// that failed and for a command line that runs nothing.
int case_main(int argc, char** argv);

// Counted-step process cases (6 to 12, 30): open, power, load, send, unload, release, close.
#pragma once

#include <pthread.h>

#include <cstdint>

struct test_para {
  uint32_t flag;  // result: 0 success, 1 failure
  const char* libname;  // library image base name, or null: no image
  const char* nsid;
  uint32_t priority;
  uint32_t power;
  int32_t cycle;  // counted down by the run; negative: no limit, left unchanged
  int32_t open_cnt;
  int32_t load_cnt;
  int32_t send_cnt;
  int32_t unload_cnt;
  int32_t close_cnt;
  int32_t ph_set_cnt;
  int32_t ph_release_cnt;
};

extern test_para tha_para;
extern test_para thb_para;
extern pthread_t tha;
extern pthread_t thb;

void reset_test_para(test_para* p);
void printf_test_para(const test_para* p);
int check_test_para(const test_para* p);
// Runs the counted sequence; stores the result in p->flag. Also a thread body.
void* vdsp_process(void* p);
// Where a counted run ended: not started (no record, bad counts, no image), every step
// done, or at the step whose call failed first.
enum class process_end { not_run, done, open, power_acquire, load, send, unload, power_release, close };
// The same run, telling where it ended.
process_end vdsp_process(test_para* p);
int parse_customize_settings(test_para* p, int argc, char* const* argv);

int32_t test_process_only_open_close(void* args);
int32_t test_process_load_send_unload(void* args);
int32_t test_process_powerhint(void* args);
int32_t test_process_powerhint_max(void* args);
int32_t test_process_send_unsupport_nsid(void* args);
int32_t test_process_2file_load_diff_lib(void* args);
int32_t test_process_2file_load_same_lib(void* args);
int32_t test_process_customize(void* args);
int32_t test_process_send_default_nsid(void* args);
int32_t test_process_load_send_without_unload(void* args);

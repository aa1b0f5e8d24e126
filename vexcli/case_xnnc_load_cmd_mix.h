// Load and command mix cases (32, 34): a command loop beside a load/unload loop, on two threads.
#pragma once

#include <cstdint>

#include "case_xnnc.h"

struct loop_para {
  char* nsid;
  char* libname;  // image "<firmware>/<libname>.bin"
  int32_t loop;   // passes; negative: no limit
  int32_t sleep_s;
  uint32_t power;
  uint32_t priority;
  int32_t buf_num;  // at most 16
  uint32_t buf_data_source[kTestBufMax];  // 1: the named file; other: buf_size bytes, nothing written
  uint32_t buf_size[kTestBufMax];
  char* buf_name[kTestBufMax];
};

int32_t test_xnnc_loop_cmd(loop_para* para);
int32_t test_xnnc_loop_load_unload_process(loop_para* para);
void* thread_loop_cmd(void* para);
void* thread_loop_load_unload(void* para);

int32_t test_fa_cmd_fss_load_powerhint(int32_t loop, int32_t power, int32_t fa_sleep, int32_t fss_sleep);

int32_t test_fa_cmd_fss_load_user_powerhint(void* args);
int32_t test_fa_cmd_fss_load(void* args);

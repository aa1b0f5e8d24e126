// Library golden-value cases (13 to 17) and the one-shot library flow.
#pragma once

#include <cstdint>

struct lib_case_para {
  int32_t loop;
  uint32_t cache;  // non-zero: data buffers cached, flushed before and invalidated after the command
  uint32_t priority;
  char* libname;  // 32-byte zero-filled name: image "<firmware>/<name>.bin" and nsid
  uint32_t in_value;
  uint32_t arg_value;
  uint32_t golden_value;
  uint32_t size;
  int32_t delay;
  int32_t open_step;
  int32_t load_step;
  int32_t send_step;
  int32_t unload_step;
  int32_t close_step;
};

// 0 when every output byte equals golden_value; 1 on a mismatch or a missing buffer;
// a failing service step's code otherwise.
int32_t test_lib_process(void* para);

int32_t test_libadd(void* args);
int32_t test_libsub(void* args);
int32_t test_libmul(void* args);
int32_t test_lib_small_buffer(void* args);
int32_t test_lib_noncache_buffer(void* args);

// Demo file case (37): a user's library and data files from the vendor folder, sent once.
#pragma once

#include <cstdint>

struct demo_para {
  uint32_t power;
  char* libname;  // 32-byte block; also the nsid
  uint32_t priority;
  int32_t buf_num;
};

// 0 on success, 1 on an early end, otherwise the OR of the service steps' codes.
int32_t test_demo_process(demo_para* para);

int32_t test_demo_file(void* args);

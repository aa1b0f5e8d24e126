// Robustness case (36): service calls with null pointers, a null handle and an over-long nsid.
#pragma once

#include <cstdint>

struct hacker_case_entry {
  const char* name;
  // 0 when the row's wrong calls were refused on an open device; null for row 0, which
  // selects rows 1 to 9.
  int (*run)();
};

constexpr int kHackerCaseCount = 10;
extern const hacker_case_entry hacker_cases[kHackerCaseCount];

int vdsp_hacker_case_npe_device_open();
int vdsp_hacker_case_npe_device_send();
int vdsp_hacker_case_load_long_nsid();
int vdsp_hacker_case_unload_long_nsid();
int vdsp_hacker_case_npe_device_close();
int vdsp_hacker_case_load_null_nsid();
int vdsp_hacker_case_unload_null_nsid();
int vdsp_hacker_case_load_null_handle();
int vdsp_hacker_case_unload_null_handle();

int32_t test_hacker_case(void* args);

// Robustness case (36): service calls with null pointers, a null handle and an over-long nsid.
#pragma once

#include <cstdint>

struct hacker_case_entry {
  const char* name;
  void (*run)();  // null for row 0, which selects rows 1 to 9
};

constexpr int kHackerCaseCount = 10;
extern const hacker_case_entry hacker_cases[kHackerCaseCount];

void vdsp_hacker_case_npe_device_open();
void vdsp_hacker_case_npe_device_send();
void vdsp_hacker_case_load_long_nsid();
void vdsp_hacker_case_unload_long_nsid();
void vdsp_hacker_case_npe_device_close();
void vdsp_hacker_case_load_null_nsid();
void vdsp_hacker_case_unload_null_nsid();
void vdsp_hacker_case_load_null_handle();
void vdsp_hacker_case_unload_null_handle();

int32_t test_hacker_case(void* args);

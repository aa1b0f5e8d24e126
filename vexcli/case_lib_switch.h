// Three-library switch case (35): add, sub and mul threads in endless loops until one fails.
#pragma once

#include <atomic>
#include <cstdint>

// Set by the first failing thread; every loop leaves at the end of its iteration.
extern std::atomic<bool> stop;

struct lib_case_para;

// Thread body over one lib_case_para.
void* lib_switch_process(void* para);
// The same loop, returning 0 when it ended without a failure of its own (another thread's
// stop, or its count), else the failed call's code, or 1 for a wrong byte or no buffers.
int32_t lib_switch_process(lib_case_para* para);
// Lists every differing byte between the two buffers.
void printf_fail_case(const uint8_t* golden, const uint8_t* out, int32_t len);

int32_t test_3lib_switch(void* args);

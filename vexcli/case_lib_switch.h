// Three-library switch case (35): add, sub and mul threads in endless loops until one fails.
#pragma once

#include <atomic>
#include <cstdint>

// Set by the first failing thread; every loop leaves at the end of its iteration.
extern std::atomic<bool> stop;

// Thread body over one lib_case_para.
void* lib_switch_process(void* para);
// Lists every differing byte between the two buffers.
void printf_fail_case(const uint8_t* golden, const uint8_t* out, int32_t len);

int32_t test_3lib_switch(void* args);

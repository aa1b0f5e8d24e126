// Firmware debug cases (4, 5): a debug command to the nsid "debug" without a loaded library.
#pragma once

#include <cstdint>

#include "quorin/vdsp_client.h"

struct test_struct;

// Written to the first eight bytes of the input buffer.
struct debug_para {
  int32_t num;
  int32_t level;  // for num 5 only
};
static_assert(sizeof(debug_para) == 8, "debug parameter block is 8 bytes");

// Open, direct send (handle by value) and close; the OR of their codes.
int32_t vdsp_debug_process(test_struct* t, zevo_vdsp_client_inout* bufs);
// Open, service memory, send and close; 1 on an early end, else the OR of the codes.
int32_t test_cavdsp_unified_debug_process(test_struct* t);

int32_t test_firmware_debug(void* args);
int32_t test_firmware_debug_unified(void* args);

// Service-memory command flow and its cases (18 to 21, 28, 29, 31).
#pragma once

#include <cstdint>

struct test_struct;

// Like the descriptor command flow, with every buffer and the image in service memory of the device.
int32_t test_cavdsp_unified_process(test_struct* t);

int32_t test_lib_unified(void* args);
int32_t test_libadd_unified(void* args);
int32_t test_libsub_unified(void* args);
int32_t test_libmul_unified(void* args);
int32_t test_xnnc_faceskin_seg_unified(void* args);
int32_t test_xnnc_face_analyze_unified(void* args);
int32_t test_3lib_loop_unified(void* args);

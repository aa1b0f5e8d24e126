// Shared case functions: library and data file readers, dumps, buffer prints, core selector, delay.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "quorin/vdsp_client.h"

// Every case line starts with the reporting function and the source line.
#define VDSP_PRINT(format, ...) printf("[%s:%d] " format, __func__, __LINE__, ##__VA_ARGS__)

const char* vdsp_ret_text(int ret);  // "succeeded" for 0, else "failed"
// The system's words for an errno; strerror_r, as the cases run on several threads at once.
std::string vdsp_error_text(int error);
// Starts a case's worker thread with default attributes; a start that fails is named
// ("[Error]create thread fail: <reason>") and gives false.
bool start_case_thread(pthread_t* id, void* (*body)(void*), void* arg);

// The DSP core variant: 0 VQ7 (at start), 1 VQ6.
extern int32_t vdsp_core;
int32_t vdsp_core_get();
int32_t vdsp_core_set(int32_t core);
int32_t vdsp_core_select(void* args);

void delay_cycle(int32_t n);

// Files "<firmware>/<name>.bin" unless the name says otherwise.
int32_t get_file_size(const char* name);
int32_t dump_to_file(const void* data, int32_t len, const char* name);
int read_file_data(uint8_t* buf, uint32_t len, const char* name);
int read_buf_data(zevo_vdsp_client_inout* buf, const char* name);
int read_buf_data_path_bin(zevo_vdsp_client_inout* buf, const char* name);
void* alloc_read_buf_data(zevo_vdsp_client_inout* buf, const char* name);
void* alloc_read_buf_data_unified(zevo_vdsp_client_inout* buf, const char* name, int device_fd);
void* alloc_read_buf_data_path_bin(zevo_vdsp_client_inout* buf, const char* name);

struct test_struct;
void printf_test_struct(const test_struct* t);

void printf_vdsp_buf(const zevo_vdsp_client_inout* bufs, int32_t num);
void printf_buf_data(const uint8_t* data, uint32_t len);

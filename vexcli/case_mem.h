// Ext-mem layer: the memory calls of the cases, each announced by one console line.
#pragma once

#include <cstdint>

extern const char* const mem_name[2];

int get_vdsp_mem_type();
// Accepted for compatibility; the memory type is always DMABUF.
int set_vdsp_mem_type(void* type);

void* zevo_alloc_ext_mem(uint32_t size, uint8_t cached, int32_t* fd, void** viraddr);
void* zevo_alloc_ext_mem_phy(uint32_t size, uint8_t cached, int32_t* fd, void** viraddr,
                             uint64_t* phyaddr);
int zevo_free_ext_mem(void* handle);
int zevo_flush_ext_mem(void* handle, void* viraddr, void* phyaddr, uint32_t size);
int zevo_invalid_ext_mem(void* handle);

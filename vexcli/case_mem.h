// Ext-mem layer: the memory calls of the cases, each announced by one console line.
#pragma once

#include <cstdint>

#include "quorin/vdsp_client.h"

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

// An ext-mem buffer owned by a flow, described for a command; freed, with its
// line, when the flow ends. The handle stays null when allocation failed.
struct ext_mem_buffer {
  zevo_vdsp_client_inout desc{};
  void* handle = nullptr;
  ext_mem_buffer() = default;
  ext_mem_buffer(const ext_mem_buffer&) = delete;
  ext_mem_buffer& operator=(const ext_mem_buffer&) = delete;
  ~ext_mem_buffer() {
    if (handle != nullptr) zevo_free_ext_mem(handle);
  }
  bool alloc(uint32_t size, uint32_t cache) {
    handle = zevo_alloc_ext_mem(size, cache != 0 ? 1 : 0, &desc.fd, &desc.viraddr);
    desc.size = size;
    return handle != nullptr && desc.viraddr != nullptr;
  }
  uint8_t* bytes() const { return static_cast<uint8_t*>(desc.viraddr); }
};

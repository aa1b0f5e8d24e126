// Ext-mem layer over the dmabuf API.
#include "case_mem.h"

#include <cstdio>

#include "zevo_dmabuf_uapi.h"

const char* const mem_name[2] = {"ION", "DMABUF"};

namespace {
// Indexes mem_name with get_vdsp_mem_type(), which returns 1, so every memory line printed below
// reads DMABUF.
const char* type_name() { return mem_name[get_vdsp_mem_type()]; }
}  // namespace

// Fixed at 1, the DMABUF entry of mem_name; nothing in this layer changes it.
int get_vdsp_mem_type() { return 1; }

// Ignores its argument and returns 0, so a caller that asks for another type sees success while
// the type stays as it is.
int set_vdsp_mem_type(void*) { return 0; }

// Each call prints one line and then passes its arguments unchanged to the matching dmabuf call;
// the size is printed through a cast to int.
void* zevo_alloc_ext_mem(uint32_t size, uint8_t cached, int32_t* fd, void** viraddr) {
  printf("alloc mem[%s] size[%d]\n", type_name(), static_cast<int>(size));
  return zevo_alloc_dmabufmem(size, cached, fd, viraddr);
}

void* zevo_alloc_ext_mem_phy(uint32_t size, uint8_t cached, int32_t* fd, void** viraddr,
                             uint64_t* phyaddr) {
  printf("alloc mem[%s] size[%d]\n", type_name(), static_cast<int>(size));
  return zevo_alloc_dmabufmem_phy(size, cached, fd, viraddr, phyaddr);
}

int zevo_free_ext_mem(void* handle) {
  printf("free mem[%s]\n", type_name());
  return zevo_free_dmabufmem(handle);
}

int zevo_flush_ext_mem(void* handle, void* viraddr, void* phyaddr, uint32_t size) {
  printf("flush mem[%s], size[%d]\n", type_name(), static_cast<int>(size));
  return zevo_flush_dmabufmem(handle, viraddr, phyaddr, size);
}

int zevo_invalid_ext_mem(void* handle) {
  printf("invalid mem[%s]\n", type_name());
  return zevo_invalid_dmabufmem(handle);
}

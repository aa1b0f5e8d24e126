// Dmabuf API: MemDmaBuf objects handed out as opaque handles.
#pragma once

#include <cstdint>

// A handle, or null; on return *fd and *viraddr describe the buffer (-1 and null on failure).
void* zevo_alloc_dmabufmem(uint32_t size, uint8_t cached, int32_t* fd, void** viraddr);
// As above, and *phyaddr receives the physical address (0 when none is known).
void* zevo_alloc_dmabufmem_phy(uint32_t size, uint8_t cached, int32_t* fd, void** viraddr,
                               uint64_t* phyaddr);
// Ends CPU access (CPU writes reach the device); 0, or -1 for a null handle or a failed sync.
int zevo_flush_dmabufmem(void* handle, void* viraddr, void* phyaddr, uint32_t size);
// Begins CPU access (device writes reach the CPU); 0, or -1.
int zevo_invalid_dmabufmem(void* handle);
// Destroys the buffer; 0, or -1 for a null handle.
int zevo_free_dmabufmem(void* handle);

// Dmabuf heap allocator interface: the five C entry points and the CPU access sync types.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum SyncType {
  kSyncRead = 1,
  kSyncWrite = 2,
  kSyncReadWrite = 3,
} SyncType;

typedef int (*DmabufHeapSyncCallback)(int, int, void*);

void* CreateDmabufHeapBufferAllocator(void);
// Returns the buffer's file descriptor, negative on failure.
int DmabufHeapAlloc(void* allocator, const char* heap_name, uint64_t len, uint32_t heap_flags,
                    uint64_t legacy_align);
int DmabufHeapCpuSyncStart(void* allocator, uint32_t dmabuf_fd, SyncType sync_type,
                           DmabufHeapSyncCallback legacy_cpu_sync, void* legacy_custom_data);
int DmabufHeapCpuSyncEnd(void* allocator, uint32_t dmabuf_fd, SyncType sync_type,
                         DmabufHeapSyncCallback legacy_cpu_sync, void* legacy_custom_data);
void FreeDmabufHeapBufferAllocator(void* allocator);

#ifdef __cplusplus
}
#endif

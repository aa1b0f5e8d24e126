// Weak default dmabuf heap entry points: no allocator, so every allocation fails; syncs succeed.
#include "dmabufheap/dmabuf_heap_allocator.h"

extern "C" {

__attribute__((weak)) void* CreateDmabufHeapBufferAllocator(void) { return nullptr; }

__attribute__((weak)) int DmabufHeapAlloc(void*, const char*, uint64_t, uint32_t, uint64_t) {
  return 0;
}

__attribute__((weak)) int DmabufHeapCpuSyncStart(void*, uint32_t, SyncType, DmabufHeapSyncCallback,
                                                 void*) {
  return 0;
}

__attribute__((weak)) int DmabufHeapCpuSyncEnd(void*, uint32_t, SyncType, DmabufHeapSyncCallback,
                                               void*) {
  return 0;
}

__attribute__((weak)) void FreeDmabufHeapBufferAllocator(void*) {}

}  // extern "C"

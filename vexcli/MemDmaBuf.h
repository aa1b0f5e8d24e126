// One dmabuf heap buffer: allocator, file descriptor and mapping; cache and physical-address helpers.
#pragma once

#include <cstdint>

#include "dmabufheap/dmabuf_heap_allocator.h"

extern const char* const kDmabufSystemHeapName;
extern const char* const kDmabufSystemUncachedHeapName;

class MemDmaBuf {
 public:
  // Allocates and maps len bytes; a failure is logged and leaves the object empty.
  MemDmaBuf(uint64_t len, int32_t cached, const char* heap);
  ~MemDmaBuf();
  MemDmaBuf(const MemDmaBuf&) = delete;
  MemDmaBuf& operator=(const MemDmaBuf&) = delete;

  int32_t getBufFd() const { return buf_fd; }
  void* getBase() const { return base; }
  uint64_t getBufSize() const { return buf_size; }

  static int cpuSyncStart(int32_t fd, SyncType type);
  static int cpuSyncEnd(int32_t fd, SyncType type);
  // 0 on success, negative on failure.
  static int getPhyaddr(int32_t fd, uint64_t* phyaddr, uint64_t* size);

 private:
  void release();

  void* allocator = nullptr;
  int32_t buf_fd = -1;
  void* base = nullptr;
  uint64_t buf_size = 0;
};

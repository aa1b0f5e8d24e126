// Stand-in dmabuf heap allocator: memfd buffers named after their heap, "system" and "system-uncached".
#include "dmabufheap/dmabuf_heap_allocator.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t kAllocatorMagic = 0x44424846u;

// Every entry point checks the magic field of this handle before using it.
// FreeDmabufHeapBufferAllocator deletes only handles that pass that check.
struct Allocator {
  uint32_t magic = kAllocatorMagic;
};

bool valid(void* allocator) {
  return allocator != nullptr && static_cast<Allocator*>(allocator)->magic == kAllocatorMagic;
}

// Both CPU sync calls share this body. It gives -EINVAL for a bad handle or for a type outside 1
// to 3, and -EBADF when the descriptor does not fit an int or fstat rejects it. Otherwise it gives
// 0, and the buffer itself is not touched.
int sync(void* allocator, uint32_t fd, SyncType type) {
  if (!valid(allocator)) return -EINVAL;
  if (type < kSyncRead || type > kSyncReadWrite) return -EINVAL;
  struct stat st;
  if (fd > static_cast<uint32_t>(INT32_MAX) || fstat(static_cast<int>(fd), &st) != 0) return -EBADF;
  return 0;
}

}  // namespace

extern "C" {

void* CreateDmabufHeapBufferAllocator(void) { return new Allocator; }

int DmabufHeapAlloc(void* allocator, const char* heap_name, uint64_t len, uint32_t /*heap_flags*/,
                    uint64_t /*legacy_align*/) {
  if (!valid(allocator) || heap_name == nullptr) return -EINVAL;
  // Any other heap name gives -ENOENT before the size is checked, so an unknown heap with length 0
  // still reports -ENOENT.
  if (strcmp(heap_name, "system") != 0 && strcmp(heap_name, "system-uncached") != 0) return -ENOENT;
  // The upper bound keeps the later cast to off_t non-negative; for example, len 2^63 fails here
  // with -EINVAL.
  if (len == 0 || len > static_cast<uint64_t>(INT64_MAX)) return -EINVAL;
  const int fd = memfd_create(heap_name, MFD_CLOEXEC);
  if (fd < 0) return -errno;
  // Sizing the memfd gives the buffer its length. On failure errno is saved before close can
  // change it, and the descriptor is closed before returning.
  if (ftruncate(fd, static_cast<off_t>(len)) != 0) {
    const int err = errno;
    close(fd);
    return -err;
  }
  return fd;
}

int DmabufHeapCpuSyncStart(void* allocator, uint32_t dmabuf_fd, SyncType sync_type,
                           DmabufHeapSyncCallback, void*) {
  return sync(allocator, dmabuf_fd, sync_type);
}

int DmabufHeapCpuSyncEnd(void* allocator, uint32_t dmabuf_fd, SyncType sync_type,
                         DmabufHeapSyncCallback, void*) {
  return sync(allocator, dmabuf_fd, sync_type);
}

void FreeDmabufHeapBufferAllocator(void* allocator) {
  if (valid(allocator)) delete static_cast<Allocator*>(allocator);
}

}  // extern "C"

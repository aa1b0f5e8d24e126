// MemDmaBuf: heap choice, allocation, mapping, CPU access syncs and the physical-address query.
#include "MemDmaBuf.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "syslog_sink.h"
#include "vexcli_paths.h"

// The names the constructor compares a requested heap against and swaps between.
const char* const kDmabufSystemHeapName = "system";
const char* const kDmabufSystemUncachedHeapName = "system-uncached";

namespace {

constexpr const char* kTag = "vdsp-MemDmaBuf";

// Record for the physical-address request: fd goes in, size and phys come back. The asserts keep
// it at 24 bytes with the 64-bit fields at offsets 8 and 16.
struct dmabuf_phys_query {
  int32_t fd;
  uint32_t reserved;
  uint64_t size;
  uint64_t phys;
};
static_assert(sizeof(dmabuf_phys_query) == 24, "query record is 24 bytes");
static_assert(offsetof(dmabuf_phys_query, size) == 8 && offsetof(dmabuf_phys_query, phys) == 16,
              "query record layout");

// The static_assert ties this number to the _IOWR encoding of this record, so changing the
// record's size breaks the build rather than the request.
constexpr unsigned long kDmabufGetPhys = 0xc018480bUL;
static_assert(kDmabufGetPhys == _IOWR('H', 11, dmabuf_phys_query), "query request number");

// Owns an allocator handle for the span of one call.
class ScopedAllocator {
 public:
  // Each sync call makes its own allocator and frees it on every return path; a null handle is
  // passed on as is.
  ScopedAllocator() : handle(CreateDmabufHeapBufferAllocator()) {}
  ~ScopedAllocator() {
    if (handle != nullptr) FreeDmabufHeapBufferAllocator(handle);
  }
  ScopedAllocator(const ScopedAllocator&) = delete;
  ScopedAllocator& operator=(const ScopedAllocator&) = delete;
  void* get() const { return handle; }

 private:
  void* handle;
};

}  // namespace

// Runs allocator, then heap buffer, then mapping. Any failure logs a line and release() leaves the
// empty state (null allocator and base, fd -1, size 0). A null heap is passed on unchanged.
MemDmaBuf::MemDmaBuf(uint64_t len, int32_t cached, const char* heap) {
  allocator = CreateDmabufHeapBufferAllocator();
  if (allocator == nullptr) {
    VEXCLI_SYSLOG(LOG_ERR, kTag, "create dmabuf allocator failed!");
    return;
  }
  const char* heap_name = heap;
  if (heap != nullptr && strcmp(heap, kDmabufSystemHeapName) == 0)
    heap_name = cached != 0 ? kDmabufSystemHeapName : kDmabufSystemUncachedHeapName;
  buf_fd = DmabufHeapAlloc(allocator, heap_name, len, 0, 0);
  if (buf_fd < 0) {
    VEXCLI_SYSLOG(LOG_ERR, kTag, "alloc dmabuf failed!");
    release();
    return;
  }
  void* addr = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, buf_fd, 0);
  if (addr == MAP_FAILED) {
    // errno is saved first because the logging call may change it.
    const int err = errno;
    VEXCLI_SYSLOG(LOG_ERR, kTag, "mmap(fd=%d, size=%u) failed: %d(%s)", buf_fd,
                  static_cast<uint32_t>(len), -err, strerror(err));
    release();
    return;
  }
  // Base and size are set only after a successful map, so release() unmaps only a real mapping.
  base = addr;
  buf_size = len;
}

MemDmaBuf::~MemDmaBuf() { release(); }

// Each resource is freed only if held and its field is then reset, so the destructor after a
// failed constructor frees nothing twice.
void MemDmaBuf::release() {
  if (base != nullptr) munmap(base, buf_size);
  if (buf_fd >= 0) close(buf_fd);
  if (allocator != nullptr) FreeDmabufHeapBufferAllocator(allocator);
  allocator = nullptr;
  buf_fd = -1;
  base = nullptr;
  buf_size = 0;
}

// A negative fd gives 1 without an allocator; otherwise the library's result is returned and any
// non-zero one is logged.
int MemDmaBuf::cpuSyncStart(int32_t fd, SyncType type) {
  if (fd < 0) {
    VEXCLI_SYSLOG(LOG_ERR, kTag, "error fd");
    return 1;
  }
  ScopedAllocator alloc;
  const int ret = DmabufHeapCpuSyncStart(alloc.get(), static_cast<uint32_t>(fd), type, nullptr, nullptr);
  if (ret != 0) VEXCLI_SYSLOG(LOG_ERR, kTag, "invalidate cache failed");
  return ret;
}

int MemDmaBuf::cpuSyncEnd(int32_t fd, SyncType type) {
  if (fd < 0) {
    VEXCLI_SYSLOG(LOG_ERR, kTag, "error fd");
    return 1;
  }
  ScopedAllocator alloc;
  const int ret = DmabufHeapCpuSyncEnd(alloc.get(), static_cast<uint32_t>(fd), type, nullptr, nullptr);
  if (ret != 0) VEXCLI_SYSLOG(LOG_ERR, kTag, "flush cache failed");
  return ret;
}

int MemDmaBuf::getPhyaddr(int32_t fd, uint64_t* phyaddr, uint64_t* size) {
  // The device is opened for each query and closed before returning, on success and failure alike.
  const int dev = open(VEXCLI_DMABUF_DEVICE, O_RDONLY | O_SYNC | O_CLOEXEC);
  if (dev < 0) {
    VEXCLI_SYSLOG(LOG_ERR, kTag, "open dev zevo_dmabuf error! buffer fd %d", fd);
    return -1;
  }
  dmabuf_phys_query query{};
  query.fd = fd;
  query.size = 0;
  query.phys = 0;
  int ret;
  do {
    // Repeated while interrupted by a signal, so only a real failure reaches the log.
    ret = ioctl(dev, kDmabufGetPhys, &query);
  } while (ret < 0 && errno == EINTR);
  // Written even when the request failed: the record was zeroed, so a failure leaves 0 unless the
  // driver wrote into it.
  if (phyaddr != nullptr) *phyaddr = query.phys;
  if (size != nullptr) *size = query.size;
  close(dev);
  if (ret < 0) VEXCLI_SYSLOG(LOG_ERR, kTag, "get phy addr error, buffer fd %d", fd);
  return ret;
}

// Dmabuf API over MemDmaBuf: allocation with its debug trace, cache maintenance, free.
#include "zevo_dmabuf_uapi.h"

#include <memory>

#include "MemDmaBuf.h"
#include "syslog_sink.h"

namespace {

// Tag on every debug line these allocations write.
constexpr const char* kTag = "vdsp-dmabuf-api";

// The outputs are reset to -1 and null first, so a failed allocation leaves them in that state. A
// MemDmaBuf with no base counts as failed and is destroyed here; cached is reduced to 0 or 1.
std::unique_ptr<MemDmaBuf> alloc_buffer(uint32_t size, uint8_t cached, int32_t* fd, void** viraddr) {
  if (fd != nullptr) *fd = -1;
  if (viraddr != nullptr) *viraddr = nullptr;
  auto buf = std::make_unique<MemDmaBuf>(size, cached != 0 ? 1 : 0, kDmabufSystemHeapName);
  if (buf->getBase() == nullptr) return nullptr;
  if (fd != nullptr) *fd = buf->getBufFd();
  if (viraddr != nullptr) *viraddr = buf->getBase();
  return buf;
}

}  // namespace

// The trace is written for failures too, showing null and -1. release hands ownership to the
// caller, who frees the handle with zevo_free_dmabufmem.
void* zevo_alloc_dmabufmem(uint32_t size, uint8_t cached, int32_t* fd, void** viraddr) {
  std::unique_ptr<MemDmaBuf> buf = alloc_buffer(size, cached, fd, viraddr);
  VEXCLI_SYSLOG(LOG_DEBUG, kTag, "alloc dmabufmem size:%d, -> viraddr:%p , fd:%d",
                static_cast<int>(size), buf ? buf->getBase() : nullptr,
                buf ? buf->getBufFd() : -1);
  return buf.release();
}

void* zevo_alloc_dmabufmem_phy(uint32_t size, uint8_t cached, int32_t* fd, void** viraddr,
                               uint64_t* phyaddr) {
  if (phyaddr != nullptr) *phyaddr = 0;
  std::unique_ptr<MemDmaBuf> buf = alloc_buffer(size, cached, fd, viraddr);
  // phys stays 0 when the allocation failed.
  uint64_t phys = 0;
  uint64_t size_ret = 0;
  if (buf) MemDmaBuf::getPhyaddr(buf->getBufFd(), &phys, &size_ret);
  if (phyaddr != nullptr) *phyaddr = phys;
  VEXCLI_SYSLOG(LOG_DEBUG, kTag, "alloc dmabufmem viraddr:%p , fd:%d, phyaddr %lx, size_ret %zu",
                buf ? buf->getBase() : nullptr, buf ? buf->getBufFd() : -1,
                static_cast<unsigned long>(phys), static_cast<size_t>(size_ret));
  return buf.release();
}

// viraddr, phyaddr and size are ignored; the sync covers the whole buffer through its fd.
int zevo_flush_dmabufmem(void* handle, void*, void*, uint32_t) {
  if (handle == nullptr) return -1;
  const auto* buf = static_cast<const MemDmaBuf*>(handle);
  return MemDmaBuf::cpuSyncEnd(buf->getBufFd(), kSyncReadWrite) == 0 ? 0 : -1;
}

int zevo_invalid_dmabufmem(void* handle) {
  if (handle == nullptr) return -1;
  const auto* buf = static_cast<const MemDmaBuf*>(handle);
  return MemDmaBuf::cpuSyncStart(buf->getBufFd(), kSyncReadWrite) == 0 ? 0 : -1;
}

// The handle must come from one of the allocators above, since it is deleted as a MemDmaBuf.
int zevo_free_dmabufmem(void* handle) {
  if (handle == nullptr) return -1;
  delete static_cast<MemDmaBuf*>(handle);
  return 0;
}

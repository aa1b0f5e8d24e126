// Tensors over descriptor memory: mapping a file descriptor and releasing it.
#include <orvex/tensor.h>

#include <sys/mman.h>
#include <unistd.h>

namespace velmor {

OrvexTensorInternal::OrvexTensorInternal(const TensorShape& shape, DataLayout layout,
                                         DataType data_type, const MemInfo& mem_info)
    : OrvexTensor(shape, layout, data_type, nullptr), mem_info_(mem_info) {
  // A descriptor kind maps `size` bytes at `offset`, shared and writable; a negative descriptor,
  // zero size or failed mapping leaves data null. Other kinds use `addr` as is and own nothing.
  if (mem_info.kind == kMemKindFd) {
    if (mem_info.fd >= 0 && mem_info.size > 0) {
      void* mapped = mmap(nullptr, mem_info.size, PROT_READ | PROT_WRITE, MAP_SHARED,
                          mem_info.fd, static_cast<off_t>(mem_info.offset));
      if (mapped != MAP_FAILED) data = mapped;
    }
  } else {
    data = reinterpret_cast<void*>(static_cast<uintptr_t>(mem_info.addr));
  }
}

void OrvexTensorInternal::MemFree() {
  // Only descriptor memory is unmapped and its descriptor closed; other kinds are left to their
  // owner.
  if (mem_info_.kind != kMemKindFd) return;
  if (data != nullptr) munmap(data, mem_info_.size);
  if (mem_info_.fd >= 0) close(mem_info_.fd);
  data = nullptr;
  mem_info_ = MemInfo{};
}

}  // namespace velmor

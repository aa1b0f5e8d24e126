// A memfd-backed buffer and its descriptor, for tests that call the VDSP service directly.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "quorin/vdsp_client.h"

namespace vexcli_test {

// Owns a memfd of `size` bytes, mapped shared and read-write and filled with `fill`; `desc` holds
// the fd, address and size that the VDSP calls take. Copying is deleted so that only one
// destructor unmaps and closes.
struct Buffer {
  zevo_vdsp_client_inout desc{};
  explicit Buffer(uint32_t size, uint8_t fill = 0) {
    desc.fd = memfd_create("quorin-test", MFD_CLOEXEC);
    EXPECT_EQ(ftruncate(desc.fd, size), 0);
    desc.viraddr = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, desc.fd, 0);
    desc.size = size;
    memset(desc.viraddr, fill, size);
  }
  // Sizes the buffer to the string first, then copies the bytes over the zero fill.
  explicit Buffer(const std::string& bytes) : Buffer(static_cast<uint32_t>(bytes.size())) {
    memcpy(desc.viraddr, bytes.data(), bytes.size());
  }
  ~Buffer() {
    munmap(desc.viraddr, desc.size);
    close(desc.fd);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  uint8_t* bytes() { return static_cast<uint8_t*>(desc.viraddr); }
  std::string str() const { return std::string(static_cast<const char*>(desc.viraddr), desc.size); }
  // Reads the i-th 32-bit word in host byte order; memcpy avoids an unaligned read. `i` must stay
  // below size / 4.
  uint32_t word(size_t i) const {
    uint32_t w;
    memcpy(&w, static_cast<const uint8_t*>(desc.viraddr) + 4 * i, 4);
    return w;
  }
};

}  // namespace vexcli_test

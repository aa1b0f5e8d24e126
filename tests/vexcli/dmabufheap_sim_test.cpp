// The dmabuf heap allocator stand-in: heaps, buffer sizes, syncs and misuse.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "dmabufheap/dmabuf_heap_allocator.h"

namespace {

// Gives the path that /proc/self/fd/<fd> links to, or an empty string when readlink fails or
// returns nothing; one byte of `link` is held back so the result always fits.
std::string FdTarget(int fd) {
  char link[PATH_MAX] = {};
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
  return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
}

// Each test gets its own allocator from the member initializer; SetUp stops the test when creation
// gave null, and TearDown frees the allocator either way.
class DmabufHeapSim : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(allocator, nullptr); }
  void TearDown() override { FreeDmabufHeapBufferAllocator(allocator); }
  void* allocator = CreateDmabufHeapBufferAllocator();
};

// For each heap name, the descriptor must report the asked-for 8192 bytes through fstat, and its
// link target must contain "memfd:" followed by the heap name and a space.
TEST_F(DmabufHeapSim, BothSystemHeapsGiveMappableBuffersOfTheLength) {
  for (const char* heap : {"system", "system-uncached"}) {
    const int fd = DmabufHeapAlloc(allocator, heap, 8192, 0, 0);
    ASSERT_GE(fd, 0) << heap;
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, 8192);
    EXPECT_NE(FdTarget(fd).find(std::string("memfd:") + heap + " "), std::string::npos) << FdTarget(fd);
    void* p = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(p, MAP_FAILED);
    // Writing the last byte proves the mapping spans the whole length before the sync calls run.
    // The sync calls are expected to return 0 even with null extra arguments.
    static_cast<char*>(p)[8191] = 1;
    EXPECT_EQ(DmabufHeapCpuSyncEnd(allocator, static_cast<uint32_t>(fd), kSyncReadWrite, nullptr, nullptr), 0);
    EXPECT_EQ(DmabufHeapCpuSyncStart(allocator, static_cast<uint32_t>(fd), kSyncReadWrite, nullptr, nullptr), 0);
    munmap(p, 8192);
    close(fd);
  }
}

// Every misuse must fail: an unknown heap, a null heap name, zero length or a null allocator gives
// a negative fd, and an unknown fd or a sync type outside the enum gives a nonzero result. Freeing
// a null allocator must just return.
TEST_F(DmabufHeapSim, Misuse) {
  EXPECT_LT(DmabufHeapAlloc(allocator, "reserved", 4096, 0, 0), 0);
  EXPECT_LT(DmabufHeapAlloc(allocator, nullptr, 4096, 0, 0), 0);
  EXPECT_LT(DmabufHeapAlloc(allocator, "system", 0, 0, 0), 0);
  EXPECT_LT(DmabufHeapAlloc(nullptr, "system", 4096, 0, 0), 0);
  EXPECT_NE(DmabufHeapCpuSyncStart(nullptr, 0, kSyncReadWrite, nullptr, nullptr), 0);
  EXPECT_NE(DmabufHeapCpuSyncEnd(allocator, 987654, kSyncReadWrite, nullptr, nullptr), 0);
  EXPECT_NE(DmabufHeapCpuSyncEnd(allocator, 0, static_cast<SyncType>(9), nullptr, nullptr), 0);
  FreeDmabufHeapBufferAllocator(nullptr);
}

}  // namespace

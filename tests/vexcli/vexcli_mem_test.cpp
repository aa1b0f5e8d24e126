// vexcli's dmabuf memory layer on the stand-in allocator: heap choice, log lines, cache calls, phys query.
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "MemDmaBuf.h"
#include "case_mem.h"
#include "temp_dir.h"
#include "vexcli_fixture.h"
#include "zevo_dmabuf_uapi.h"

namespace {

using namespace vexcli_test;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Gives the heap a buffer came from, read off its /proc/self/fd link; the tests expect each buffer
// to be a memfd named after its heap. For "/memfd:system (deleted)" the name runs from index 7 to
// the first space, giving "system". Without a space, find gives npos and substr takes the rest. A
// target without the prefix, or an unreadable link (empty), comes back whole.
std::string HeapOf(int fd) {
  char link[PATH_MAX] = {};
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // readlink neither ends the text with a NUL nor reports more than the buffer holds, so the count
  // n bounds the string and one byte is kept spare.
  const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
  const std::string target = n > 0 ? std::string(link, static_cast<size_t>(n)) : "";
  const std::string prefix = "/memfd:";
  if (target.compare(0, prefix.size(), prefix) != 0) return target;
  return target.substr(prefix.size(), target.find(' ') - prefix.size());
}

// One construction: the cached flag and heap name given to MemDmaBuf, and the heap expected in the
// end.
struct HeapCase {
  int cached;
  const char* heap;
  const char* used;  // heap the buffer came from; null: the allocation fails
};

class VexcliHeapChoice : public ::testing::TestWithParam<HeapCase> {};

// Builds a 4096-byte buffer and expects one of two outcomes. A failure leaves an empty object
// (null base, fd -1, size 0) and one error line. A success leaves a 4096-byte mapping from the
// expected heap and an empty log.
TEST_P(VexcliHeapChoice, PicksTheHeap) {
  const HeapCase& c = GetParam();
  CaptureStderr();
  MemDmaBuf buf(4096, c.cached, c.heap);
  const std::string log = NormaliseLines(GetCapturedStderr());
  if (c.used == nullptr) {
    EXPECT_EQ(buf.getBase(), nullptr);
    EXPECT_EQ(buf.getBufFd(), -1);
    EXPECT_EQ(buf.getBufSize(), 0u);
    EXPECT_EQ(log, "syslog<3>: [vdsp-MemDmaBuf][MemDmaBuf:L] alloc dmabuf failed!\n\n");
    return;
  }
  ASSERT_NE(buf.getBase(), nullptr);
  EXPECT_EQ(buf.getBufSize(), 4096u);
  EXPECT_EQ(HeapOf(buf.getBufFd()), c.used);
  EXPECT_EQ(log, "");
  // Writing the last byte checks that the whole 4096 bytes are mapped writable.
  static_cast<char*>(buf.getBase())[4095] = 1;
}

// Only "system" is swapped by the cached flag: any non-zero flag (1 or 7) keeps "system", and 0
// gives "system-uncached". Other names go through unchanged, so "system-uncached" stays even when
// cached, and "custom" is refused.
INSTANTIATE_TEST_SUITE_P(Heaps, VexcliHeapChoice,
                         ::testing::Values(HeapCase{1, "system", "system"},
                                           HeapCase{0, "system", "system-uncached"},
                                           HeapCase{7, "system", "system"},
                                           HeapCase{1, "system-uncached", "system-uncached"},
                                           HeapCase{0, "custom", nullptr}));

TEST(VexcliMem, AllocationThroughTheLayers) {
  int32_t fd = 0;
  void* addr = nullptr;
  CaptureStdout();
  CaptureStderr();
  void* cached = zevo_alloc_ext_mem(64, 1, &fd, &addr);
  const std::string log = GetCapturedStderr();
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(HeapOf(fd), "system");
  // Built at run time because the mapped address and descriptor differ on each run.
  char expected[160];
  snprintf(expected, sizeof expected,
           "syslog<7>: [vdsp-dmabuf-api][zevo_alloc_dmabufmem:L] alloc dmabufmem size:64, -> "
           "viraddr:%p , fd:%d\n\n",
           addr, fd);
  EXPECT_EQ(NormaliseLines(log), expected);
  int32_t fd2 = 0;
  void* addr2 = nullptr;
  void* uncached = zevo_alloc_ext_mem(128, 0, &fd2, &addr2);
  ASSERT_NE(uncached, nullptr);
  EXPECT_EQ(HeapOf(fd2), "system-uncached");
  // Valid handles give 0 and null ones give -1. Every call, null or not, still prints its stdout
  // line, so "free mem[DMABUF]" appears three times.
  EXPECT_EQ(zevo_flush_ext_mem(cached, addr, nullptr, 64), 0);
  EXPECT_EQ(zevo_invalid_ext_mem(cached), 0);
  EXPECT_EQ(zevo_free_ext_mem(cached), 0);
  EXPECT_EQ(zevo_free_ext_mem(uncached), 0);
  EXPECT_EQ(zevo_free_ext_mem(nullptr), -1);
  EXPECT_EQ(zevo_flush_ext_mem(nullptr, nullptr, nullptr, 8), -1);
  EXPECT_EQ(zevo_invalid_ext_mem(nullptr), -1);
  EXPECT_EQ(GetCapturedStdout(),
            "alloc mem[DMABUF] size[64]\nalloc mem[DMABUF] size[128]\n"
            "flush mem[DMABUF], size[64]\ninvalid mem[DMABUF]\nfree mem[DMABUF]\nfree mem[DMABUF]\n"
            "free mem[DMABUF]\nflush mem[DMABUF], size[8]\ninvalid mem[DMABUF]\n");
  EXPECT_EQ(get_vdsp_mem_type(), 1);
  // Setting with a null argument returns 0 and leaves the type at 1.
  EXPECT_EQ(set_vdsp_mem_type(nullptr), 0);
  EXPECT_EQ(get_vdsp_mem_type(), 1);
}

TEST(VexcliMem, FailedAllocationLeavesEmptyPlaces) {
  // Both outputs start non-empty so the test can see that a failed allocation overwrites them with
  // -1 and nullptr.
  int32_t fd = 5;
  void* addr = &fd;
  CaptureStderr();
  EXPECT_EQ(zevo_alloc_dmabufmem(0, 1, &fd, &addr), nullptr);  // mmap of 0 bytes fails
  const std::string log = NormaliseLines(GetCapturedStderr());
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(addr, nullptr);
  // Searched with find because the log holds both the MemDmaBuf failure line and the api's debug
  // line.
  EXPECT_NE(log.find("[vdsp-MemDmaBuf][MemDmaBuf:L] alloc dmabuf failed!\n\n"), std::string::npos) << log;
  EXPECT_NE(log.find("alloc dmabufmem size:0, -> viraddr:(nil) , fd:-1\n\n"), std::string::npos);
}

TEST(VexcliMem, CacheCallsOnBadDescriptors) {
  CaptureStderr();
  // A negative descriptor is refused with 1 and "error fd" before any library call. The unopened
  // descriptor 98765 reaches the library, whose failure gives a non-zero result and the invalidate
  // or flush line.
  EXPECT_EQ(MemDmaBuf::cpuSyncEnd(-1, kSyncReadWrite), 1);
  EXPECT_EQ(MemDmaBuf::cpuSyncStart(-1, kSyncReadWrite), 1);
  EXPECT_NE(MemDmaBuf::cpuSyncStart(98765, kSyncReadWrite), 0);
  EXPECT_NE(MemDmaBuf::cpuSyncEnd(98765, kSyncReadWrite), 0);
  EXPECT_EQ(NormaliseLines(GetCapturedStderr()),
            "syslog<3>: [vdsp-MemDmaBuf][cpuSyncEnd:L] error fd\n\n"
            "syslog<3>: [vdsp-MemDmaBuf][cpuSyncStart:L] error fd\n\n"
            "syslog<3>: [vdsp-MemDmaBuf][cpuSyncStart:L] invalidate cache failed\n\n"
            "syslog<3>: [vdsp-MemDmaBuf][cpuSyncEnd:L] flush cache failed\n\n");
}

TEST(VexcliMem, PhysicalAddressQuery) {
  ResetRoot();
  uint64_t phys = 1, size = 1;
  CaptureStderr();
  // With a fresh root there is no device file, so the open fails and -1 comes back.
  EXPECT_EQ(MemDmaBuf::getPhyaddr(5, &phys, &size), -1);
  testsupport::WriteFile(DevDir() / "zevo_dmabuf", "");  // a file, not the driver: the request fails
  // Here the query is answered from the zeroed record, so both outputs become 0 even though the
  // request fails.
  EXPECT_LT(MemDmaBuf::getPhyaddr(5, &phys, &size), 0);
  EXPECT_EQ(phys, 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(NormaliseLines(GetCapturedStderr()),
            "syslog<3>: [vdsp-MemDmaBuf][getPhyaddr:L] open dev zevo_dmabuf error! buffer fd 5\n\n"
            "syslog<3>: [vdsp-MemDmaBuf][getPhyaddr:L] get phy addr error, buffer fd 5\n\n");

  int32_t fd = -1;
  void* addr = nullptr;
  uint64_t phyaddr = 7;
  CaptureStdout();
  CaptureStderr();
  // The allocation succeeds while the device is still a plain file, so the physical address
  // reported is 0 and the log line shows phyaddr 0 and size_ret 0.
  void* handle = zevo_alloc_ext_mem_phy(256, 0, &fd, &addr, &phyaddr);
  const std::string log = NormaliseLines(GetCapturedStderr());
  EXPECT_EQ(GetCapturedStdout(), "alloc mem[DMABUF] size[256]\n");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(phyaddr, 0u);
  char expected[160];
  snprintf(expected, sizeof expected,
           "alloc dmabufmem viraddr:%p , fd:%d, phyaddr 0, size_ret 0\n\n", addr, fd);
  EXPECT_NE(log.find(expected), std::string::npos) << log;
  EXPECT_EQ(zevo_free_dmabufmem(handle), 0);
}

}  // namespace

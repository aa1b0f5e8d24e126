// vexcli's memory layer on the weak default allocator entry points: no buffer, logged; syncs succeed.
#include <gtest/gtest.h>

#include <string>

#include "MemDmaBuf.h"
#include "case_mem.h"
#include "vexcli_fixture.h"
#include "zevo_dmabuf_uapi.h"

namespace {

using namespace vexcli_test;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// No allocator can be created here, so each allocation logs that and yields nullptr, fd -1, a null
// address and a physical address of 0. The outputs start non-empty to show they are overwritten.
TEST(VexcliWeakMem, EveryAllocationFails) {
  int32_t fd = 3;
  void* addr = &fd;
  uint64_t phys = 9;
  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(zevo_alloc_ext_mem(4096, 1, &fd, &addr), nullptr);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(addr, nullptr);
  EXPECT_EQ(zevo_alloc_ext_mem_phy(16, 0, &fd, &addr, &phys), nullptr);
  EXPECT_EQ(phys, 0u);
  EXPECT_EQ(GetCapturedStdout(), "alloc mem[DMABUF] size[4096]\nalloc mem[DMABUF] size[16]\n");
  EXPECT_EQ(NormaliseLines(GetCapturedStderr()),
            "syslog<3>: [vdsp-MemDmaBuf][MemDmaBuf:L] create dmabuf allocator failed!\n\n"
            "syslog<7>: [vdsp-dmabuf-api][zevo_alloc_dmabufmem:L] alloc dmabufmem size:4096, -> "
            "viraddr:(nil) , fd:-1\n\n"
            "syslog<3>: [vdsp-MemDmaBuf][MemDmaBuf:L] create dmabuf allocator failed!\n\n"
            "syslog<7>: [vdsp-dmabuf-api][zevo_alloc_dmabufmem_phy:L] alloc dmabufmem viraddr:(nil) , "
            "fd:-1, phyaddr 0, size_ret 0\n\n");
}

// Any non-negative descriptor, even the unopened 12, gives 0 here. Only a negative one is refused,
// with 1 and the "error fd" line, as in the other suite.
TEST(VexcliWeakMem, CacheCallsSucceedWithoutEffect) {
  CaptureStderr();
  EXPECT_EQ(MemDmaBuf::cpuSyncStart(0, kSyncReadWrite), 0);
  EXPECT_EQ(MemDmaBuf::cpuSyncEnd(12, kSyncReadWrite), 0);
  EXPECT_EQ(MemDmaBuf::cpuSyncEnd(-1, kSyncReadWrite), 1);
  EXPECT_EQ(NormaliseLines(GetCapturedStderr()),
            "syslog<3>: [vdsp-MemDmaBuf][cpuSyncEnd:L] error fd\n\n");
}

}  // namespace

// Kernel device case: opens "/dev/vdsp0" and closes the current descriptor, as often as asked.
#include "case_ioctl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "case_common.h"
#include "case_main.h"
#include "vexcli_paths.h"

int32_t test_kernel_open_close(void* args) {
  const auto* a = static_cast<const case_args*>(args);
  if (a == nullptr) {
    VDSP_PRINT("arg error null\n");
    return -1;
  }
  VDSP_PRINT("argc: %d\n", a->argc);
  for (int i = 0; i < a->argc && i < kCaseArgvMax; ++i) VDSP_PRINT("%d:%s\n", i, a->argv[i]);
  if (a->argc < 5) {
    VDSP_PRINT("\n kernel api:vexcli case_id(1)  open_cnt(2) close_cnt(3) close_fd(4)\n");
    return -1;
  }
  const int open_cnt = atoi(a->argv[2]);
  const int close_cnt = atoi(a->argv[3]);
  int fd = atoi(a->argv[4]);
  int32_t result = 0;
  // The descriptors are left open on purpose: the case exercises the driver's open and release.
  for (int i = 0; i < open_cnt; ++i) {
    fd = open(VEXCLI_VDSP_DEVICE, O_RDWR | O_CLOEXEC);
    VDSP_PRINT("open device, fd:%d\n", fd);
    if (fd < 0) result = 1;  // the driver was not reached
  }
  // The closes are not judged: closing a descriptor again is part of what the case does.
  for (int i = 0; i < close_cnt; ++i) {
    fflush(stdout);  // the descriptor may be standard output itself
    close(fd);
    VDSP_PRINT("close device, fd:%d\n", fd);
  }
  return result;
}

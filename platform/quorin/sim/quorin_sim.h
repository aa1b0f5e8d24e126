// Stand-in VDSP service: library image header, failure codes and test settings, for test fixtures.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A library image starts with this header; the bytes after it are ignored.
#define QUORIN_IMAGE_MAGIC "QRNLIB1"  // 8 bytes with its NUL
#define QUORIN_IMAGE_OP_LEN 24
typedef struct quorin_image_header {
  char magic[8];                  // QUORIN_IMAGE_MAGIC
  char op[QUORIN_IMAGE_OP_LEN];   // operation name, NUL-padded
  uint32_t param;                 // operation parameter, little-endian
  uint32_t reserved;
} quorin_image_header;

#define QUORIN_NSID_MAX 31  // longest accepted nsid

enum quorin_status {
  QUORIN_OK = 0,
  QUORIN_EINVAL = 1,   // null handle, nsid or descriptor; over-long nsid; bad level, mode or priority
  QUORIN_ENODEV = 2,   // unsupported device type, or a handle that names no open device
  QUORIN_ENOENT = 3,   // no library loaded under the nsid
  QUORIN_EBADIMG = 4,  // library image unreadable, bad magic or unknown operation
  QUORIN_EBADBUF = 5,  // a descriptor whose address is set but whose fd or size do not fit
  QUORIN_EOP = 6,      // the operation failed (missing buffers, or the "fail" operation)
  QUORIN_ENOMEM = 7,   // out of resources
  QUORIN_EINJECTED = 8,  // a failure asked for by the test settings (QUORIN_SIM_FAIL)
};

// Test settings, read from the environment when the service is first called:
//   QUORIN_SIM_RECORD=<file>  appends one line per call, with what reached the service, to the file;
//   QUORIN_SIM_FAIL=<call>:<nsid>:<n>[,...]  the n-th call (from 1) of that kind under that nsid, and
//     every later one, fails with QUORIN_EINJECTED; <call> is open, power, load, send, unload, close
//     or alloc, <nsid> "*" matches any call of the kind (calls without an nsid match only "*").
// Replaces the failure rules (null or "" clears them); 1 for a malformed list, which clears them too.
int quorin_sim_set_failures(const char* rules);

#ifdef __cplusplus
}
#endif

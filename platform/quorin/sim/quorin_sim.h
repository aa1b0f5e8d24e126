// Stand-in VDSP service: library image header and failure codes, shared with test fixture generators.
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
};

#ifdef __cplusplus
}
#endif

// VDSP service interface (libquorin.so): buffer descriptor, device handle and the ten client calls.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Describes one buffer handed to the service.
typedef struct zevo_vdsp_client_inout {
  int32_t fd;          // the buffer's file descriptor
  uint32_t reserved0;
  void* viraddr;       // the buffer's address in the caller
  uint32_t phy_addr;   // never set by the caller: zero
  uint32_t size;       // bytes
  uint32_t flag;       // 2: caller's own dmabuf buffer, 5: service memory, 0: unset
  uint32_t reserved1;
} zevo_vdsp_client_inout;

// Filled by the open; its contents belong to the service.
typedef struct vdsp_device_handle {
  uint32_t word[2];
} vdsp_device_handle;

#ifdef __cplusplus
static_assert(sizeof(void*) != 8 || sizeof(zevo_vdsp_client_inout) == 32, "descriptor is 32 bytes");
static_assert(sizeof(void*) != 8 || offsetof(zevo_vdsp_client_inout, viraddr) == 8, "viraddr at 8");
static_assert(sizeof(void*) != 8 || offsetof(zevo_vdsp_client_inout, phy_addr) == 16, "phy_addr at 16");
static_assert(sizeof(void*) != 8 || offsetof(zevo_vdsp_client_inout, size) == 20, "size at 20");
static_assert(sizeof(void*) != 8 || offsetof(zevo_vdsp_client_inout, flag) == 24, "flag at 24");
static_assert(offsetof(zevo_vdsp_client_inout, fd) == 0, "fd at 0");
static_assert(sizeof(vdsp_device_handle) == 8, "handle is 8 bytes");
#endif

// Every int result is 0 on success.
int zevo_cavdsp_open_device(int type, vdsp_device_handle* handle);
int zevo_cavdsp_get_device_fd(vdsp_device_handle* handle);
int zevo_cavdsp_power_hint(vdsp_device_handle* handle, uint32_t level, uint32_t mode);
int zevo_cavdsp_loadlibrary(vdsp_device_handle* handle, const char* nsid,
                            zevo_vdsp_client_inout* library);
int zevo_cavdsp_send_cmd(vdsp_device_handle* handle, const char* nsid, zevo_vdsp_client_inout* input,
                         zevo_vdsp_client_inout* output, zevo_vdsp_client_inout* extra,
                         uint32_t extra_num, uint32_t priority);
int zevo_cavdsp_unloadlibrary(vdsp_device_handle* handle, const char* nsid);
int zevo_cavdsp_close_device(vdsp_device_handle* handle);

// Service memory for an open device: null on failure, else an opaque handle with fd and address filled.
void* zevo_vdsp_alloc_mem(uint32_t size, int flags, int32_t* fd, void** viraddr, int device_fd);
void zevo_vdsp_free_mem(void* mem);
int zevo_vdsp_send_command_directly(vdsp_device_handle handle, const char* nsid,
                                    zevo_vdsp_client_inout* input, zevo_vdsp_client_inout* output,
                                    zevo_vdsp_client_inout* extra, uint32_t extra_num,
                                    uint32_t priority);

#ifdef __cplusplus
}
#endif

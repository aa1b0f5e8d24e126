// Device and data paths of vexcli; the test and fuzz builds put them under a root of their own.
#pragma once

#ifdef VEXCLI_PATH_ROOT_AT_RUN_TIME
// The fuzz build: the root is a temporary folder chosen when the process starts. The executable
// defines this; it returns "<root><path>" for each of the paths below, valid until the process ends.
const char* vexcli_rooted_path(const char* path);
#define VEXCLI_FIRMWARE_DIR vexcli_rooted_path("/lib/firmware")
#define VEXCLI_VENDOR_BIN_DIR vexcli_rooted_path("/vendor/bin")
#define VEXCLI_VDSP_DEVICE vexcli_rooted_path("/dev/vdsp0")
#define VEXCLI_DMABUF_DEVICE vexcli_rooted_path("/dev/zevo_dmabuf")
#else

#ifndef VEXCLI_PATH_ROOT
#define VEXCLI_PATH_ROOT ""
#endif

#define VEXCLI_FIRMWARE_DIR VEXCLI_PATH_ROOT "/lib/firmware"
#define VEXCLI_VENDOR_BIN_DIR VEXCLI_PATH_ROOT "/vendor/bin"
#define VEXCLI_VDSP_DEVICE VEXCLI_PATH_ROOT "/dev/vdsp0"
#define VEXCLI_DMABUF_DEVICE VEXCLI_PATH_ROOT "/dev/zevo_dmabuf"
#endif

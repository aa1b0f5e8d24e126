// Device and data paths of vexcli; a test build prefixes them with a fixture root.
#pragma once

#ifndef VEXCLI_PATH_ROOT
#define VEXCLI_PATH_ROOT ""
#endif

#define VEXCLI_FIRMWARE_DIR VEXCLI_PATH_ROOT "/lib/firmware"
#define VEXCLI_VENDOR_BIN_DIR VEXCLI_PATH_ROOT "/vendor/bin"
#define VEXCLI_VDSP_DEVICE VEXCLI_PATH_ROOT "/dev/vdsp0"
#define VEXCLI_DMABUF_DEVICE VEXCLI_PATH_ROOT "/dev/zevo_dmabuf"

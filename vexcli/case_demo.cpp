// Demo file case: "<name>_lib" loaded under the name, "<name>_data<i>" as buffer i, one command.
#include "case_demo.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "case_common.h"
#include "case_main.h"
#include "case_mem.h"

namespace {

// Holds "<libname>_lib" and "<libname>_data<i>"; snprintf cuts a longer name short rather than
// writing past the buffer.
constexpr size_t kFileNameSize = 256;

}  // namespace

// Runs one session on device 0: power hint, library load, one command over buf_num buffers, then
// unload, hint release and close. Once the image is read, every later step runs even if an earlier
// one failed, and its code is only ORed into the result.
int32_t test_demo_process(demo_para* para) {
  if (para == nullptr || para->libname == nullptr) return 1;
  const int32_t n = para->buf_num;
  if (n <= 0) {
    VDSP_PRINT("[Error] buf num invalid:%d\n", n);
    return 1;
  }
  std::unique_ptr<zevo_vdsp_client_inout[]> bufs(new (std::nothrow) zevo_vdsp_client_inout[n]());
  if (!bufs) {
    VDSP_PRINT("[Error]calloc bufgroup fail\n");
    return 1;
  }
  // One handle per buffer, zero until its file is read, and kept so each buffer can be freed after
  // the command.
  std::unique_ptr<void*[]> handles(new (std::nothrow) void*[n]());
  if (!handles) {
    VDSP_PRINT("[Error]calloc bufhandle fail\n");
    return 1;
  }

  vdsp_device_handle handle{};
  int ret = zevo_cavdsp_open_device(0, &handle);
  VDSP_PRINT("open device, ret:%s\n", vdsp_ret_text(ret));
  if (ret != 0) return 1;
  int32_t result = 0;
  // The last argument is 0 here and 1 at release, and both calls use the same power level.
  ret = zevo_cavdsp_power_hint(&handle, para->power, 0);
  VDSP_PRINT("power hint acquire, ret:%s\n", vdsp_ret_text(ret));
  result |= ret;

  char file[kFileNameSize] = {};
  snprintf(file, sizeof file, "%s_lib", para->libname);
  zevo_vdsp_client_inout image{};
  void* image_handle = alloc_read_buf_data_path_bin(&image, file);
  if (image_handle == nullptr || image.viraddr == nullptr) {
    if (image_handle != nullptr) zevo_free_ext_mem(image_handle);
    // Leave the device as we found it: the hint released and the device closed.
    ret = zevo_cavdsp_power_hint(&handle, para->power, 1);
    VDSP_PRINT("power hint release, ret:%s\n", vdsp_ret_text(ret));
    ret = zevo_cavdsp_close_device(&handle);
    VDSP_PRINT("close device, ret:%s\n", vdsp_ret_text(ret));
    return 1;
  }
  ret = zevo_cavdsp_loadlibrary(&handle, para->libname, &image);
  VDSP_PRINT("load library[%s], ret:%s\n", para->libname, vdsp_ret_text(ret));
  result |= ret;

  // Buffer i comes from file "<libname>_data<i>"; for libname "demo" and n = 2 these are
  // demo_data0 and demo_data1.
  for (int32_t i = 0; i < n; ++i) {
    snprintf(file, sizeof file, "%s_data%d", para->libname, static_cast<int>(i));
    handles[i] = alloc_read_buf_data_path_bin(&bufs[i], file);
    // A file that was not read is sent as an empty descriptor.
    if (handles[i] == nullptr) bufs[i] = zevo_vdsp_client_inout{};
  }

  // Buffer 0 is the input, buffer 1 the output and the rest are extra buffers. With n = 4, output
  // is bufs[1], extra starts at bufs[2] and extra_num is 2; with n = 1, both are null and
  // extra_num is 0.
  zevo_vdsp_client_inout* output = n >= 2 ? &bufs[1] : nullptr;
  zevo_vdsp_client_inout* extra = n > 2 ? &bufs[2] : nullptr;
  const uint32_t extra_num = n > 2 ? static_cast<uint32_t>(n - 2) : 0;
  ret = zevo_cavdsp_send_cmd(&handle, para->libname, &bufs[0], output, extra, extra_num, para->priority);
  VDSP_PRINT("send cmd libname:%s ret:%s\n", para->libname, vdsp_ret_text(ret));
  result |= ret;

  // Data buffers are freed before the unload, and the library image only after it.
  for (int32_t i = 0; i < n; ++i) zevo_free_ext_mem(handles[i]);
  ret = zevo_cavdsp_unloadlibrary(&handle, para->libname);
  VDSP_PRINT("unload library[%s], ret:%s\n", para->libname, vdsp_ret_text(ret));
  result |= ret;
  zevo_free_ext_mem(image_handle);
  ret = zevo_cavdsp_power_hint(&handle, para->power, 1);
  VDSP_PRINT("power hint release, ret:%s\n", vdsp_ret_text(ret));
  result |= ret;
  ret = zevo_cavdsp_close_device(&handle);
  VDSP_PRINT("close device, ret:%s\n", vdsp_ret_text(ret));
  result |= ret;
  return result;
}

// argv[2] is the library name and argv[3] the buffer count; a count atoi cannot read becomes 0,
// which test_demo_process refuses.
int32_t test_demo_file(void* args) {
  const auto* a = static_cast<const case_args*>(args);
  if (a == nullptr || a->argc < 4) {
    VDSP_PRINT("please input param (libname) (bufffer number)\n");
    VDSP_PRINT("push data before test: libname_lib.bin/libname_data*.bin\n");
    return -1;
  }
  // Zero-filled with one byte held back, so a longer argv[2] is cut to 31 characters and stays
  // terminated; para.libname points here only during the call below.
  std::array<char, 32> name{};
  strncpy(name.data(), a->argv[2], name.size() - 1);
  demo_para para{};
  para.power = 5;
  para.libname = name.data();
  para.priority = 0;
  para.buf_num = atoi(a->argv[3]);
  return test_demo_process(&para);
}

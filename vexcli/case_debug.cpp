// Firmware debug cases: the debug number (and log level) sent to the nsid "debug".
#include "case_debug.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "case_common.h"
#include "case_main.h"
#include "case_mem.h"
#include "case_xnnc.h"

namespace {

// Buffer sizes of the dmabuf debug case and of the unified one.
constexpr uint32_t kDmaDebugSize = 1000;
constexpr uint32_t kUnifiedDebugSize = 4096;

// The help lines of both cases but the last, which differs.
const char* const kDebugHelp[] = {"please input the second param:", "1:VDSP_VERSION_INFO",
                                  "2:VDSP_THREAD_INFO", "3:VDSP_IDMA_REG", "4:VDSP_FORCE_UNSUPPRT"};

// The level of number 5 from the command line; false when it is missing (it stays 0 and the command
// is still sent).
bool read_debug_level(const case_args* a, debug_para* p) {
  // Only debug number 5 takes a level, read from argv[3]. For arguments "… 5 3" the level is 3;
  // with only three arguments it stays 0 and false comes back.
  if (p->num != 5) return true;
  if (a->argc < 4) return false;
  p->level = atoi(a->argv[3]);
  return true;
}

// An uncached dmabuf buffer of case 4, freed with its line when the case ends.
struct debug_buffer {
  void* handle = nullptr;
  bool obtained = false;
  explicit debug_buffer(zevo_vdsp_client_inout* desc) {
    desc->size = kDmaDebugSize;
    desc->flag = 2;
    handle = zevo_alloc_ext_mem(kDmaDebugSize, 0, &desc->fd, &desc->viraddr);
    obtained = handle != nullptr && desc->viraddr != nullptr;
  }
  ~debug_buffer() { zevo_free_ext_mem(handle); }
  debug_buffer(const debug_buffer&) = delete;
  debug_buffer& operator=(const debug_buffer&) = delete;
};

}  // namespace

// bufs[0] is the input, bufs[1] the output when buf_num is at least 2, and the rest are extras;
// buf_num 4 gives two extras from bufs[2]. Each step runs even after an earlier failure, and the
// codes are ORed, so any non-zero one makes the result non-zero.
int32_t vdsp_debug_process(test_struct* t, zevo_vdsp_client_inout* bufs) {
  if (t == nullptr || bufs == nullptr || t->buf_num < 1) {
    VDSP_PRINT("[Error]buf_num is 0\n");
    return 1;
  }
  const uint32_t n = t->buf_num;
  zevo_vdsp_client_inout* output = n >= 2 ? &bufs[1] : nullptr;
  zevo_vdsp_client_inout* extra = n > 2 ? &bufs[2] : nullptr;
  const uint32_t extra_num = n > 2 ? n - 2 : 0;

  int32_t result = 0;
  vdsp_device_handle handle{};
  int ret = zevo_cavdsp_open_device(0, &handle);
  VDSP_PRINT("open device, nsid:%s, ret:%d\n", t->nsid, ret);
  result |= ret;
  ret = zevo_vdsp_send_command_directly(handle, t->nsid, &bufs[0], output, extra, extra_num, t->priority);
  VDSP_PRINT("send cmd nsid:%s ret:%s\n", t->nsid, vdsp_ret_text(ret));
  result |= ret;
  ret = zevo_cavdsp_close_device(&handle);
  VDSP_PRINT("close device, ret:%s\n", vdsp_ret_text(ret));
  result |= ret;
  return result;
}

int32_t test_cavdsp_unified_debug_process(test_struct* t) {
  if (t == nullptr) return 1;
  printf_test_struct(t);
  const int32_t n = static_cast<int32_t>(t->buf_num);
  if (n <= 0 || n > kTestBufMax) {
    VDSP_PRINT("[Error] buf num invalid:%d\n", n);
    return 1;
  }
  // Descriptors and handles are zeroed, so an entry that fails to allocate is sent and freed as
  // empty.
  std::unique_ptr<zevo_vdsp_client_inout[]> bufs(new (std::nothrow) zevo_vdsp_client_inout[n]());
  if (!bufs) {
    VDSP_PRINT("[Error]calloc bufgroup fail\n");
    return 1;
  }
  std::unique_ptr<void*[]> handles(new (std::nothrow) void*[n]());
  if (!handles) {
    VDSP_PRINT("[Error]calloc bufhandle fail\n");
    return 1;
  }

  vdsp_device_handle handle{};
  // The device is opened before any allocation because each buffer is allocated against its
  // descriptor; a failed open returns 1 before allocating.
  int ret = zevo_cavdsp_open_device(0, &handle);
  const int device_fd = zevo_cavdsp_get_device_fd(&handle);
  VDSP_PRINT("open device, device fd:%d, ret:%s\n", device_fd, vdsp_ret_text(ret));
  if (ret != 0) return 1;
  int32_t result = 0;

  bool all_obtained = true;
  for (int32_t i = 0; i < n; ++i) {
    zevo_vdsp_client_inout& buf = bufs[i];
    buf.size = t->buf_size[i];
    buf.flag = 5;
    handles[i] = zevo_vdsp_alloc_mem(buf.size, 0, &buf.fd, &buf.viraddr, device_fd);
    if (handles[i] == nullptr || buf.viraddr == nullptr) {
      VDSP_PRINT("[Error]alloc buf[%d] fail, size:%d\n", i, static_cast<int>(buf.size));
      all_obtained = false;
      continue;
    }
    // Case data is copied only for a buffer with source 3, attribute 1 and data present, copying
    // buf_size[i] bytes into a buffer of that same size.
    if (t->buf_data_source[i] == 3 && t->buf_attr[i] == 1 && t->buf_data[i] != nullptr)
      memcpy(buf.viraddr, t->buf_data[i], t->buf_size[i]);
  }

  zevo_vdsp_client_inout* output = n >= 2 ? &bufs[1] : nullptr;
  zevo_vdsp_client_inout* extra = n > 2 ? &bufs[2] : nullptr;
  const uint32_t extra_num = n > 2 ? static_cast<uint32_t>(n - 2) : 0;
  ret = zevo_cavdsp_send_cmd(&handle, t->nsid, &bufs[0], output, extra, extra_num, t->priority);
  VDSP_PRINT("send cmd nsid:%s ret:%s\n", t->nsid, vdsp_ret_text(ret));
  result |= ret;

  // Every handle is freed, null ones included, before the device closes.
  for (int32_t i = 0; i < n; ++i) zevo_vdsp_free_mem(handles[i]);
  ret = zevo_cavdsp_close_device(&handle);
  VDSP_PRINT("close device, ret:%s\n", vdsp_ret_text(ret));
  result |= ret;
  // A buffer not obtained fails the flow; its line was printed when it was asked for.
  return all_obtained ? result : 1;
}

int32_t test_firmware_debug(void* args) {
  const auto* a = static_cast<const case_args*>(args);
  if (a == nullptr || a->argc < 3) {
    for (const char* line : kDebugHelp) VDSP_PRINT("%s\n", line);
    VDSP_PRINT("5:VDSP_LOG_LEVEL(input * level)\n");
    return 1;  // no debug number: nothing was sent
  }
  debug_para para{};
  para.num = atoi(a->argv[2]);
  VDSP_PRINT("case num:%d\n", para.num);
  // The description gives the case nsid and buffer sizes; the two buffers themselves come from
  // debug_buffer below.
  case_description d("debug", nullptr, 0, 2);
  d.set_buffer(0, nullptr, kDmaDebugSize, 0, 0);
  d.set_buffer(1, nullptr, kDmaDebugSize, 0, 0);
  zevo_vdsp_client_inout bufs[2] = {};
  debug_buffer input(&bufs[0]);
  debug_buffer output(&bufs[1]);
  // A missing level is reported, but the command is still sent with level 0.
  if (!read_debug_level(a, &para)) VDSP_PRINT("please input log level\n");
  // The parameters go in only when the input is mapped; otherwise the command goes out with the
  // buffer not obtained.
  if (input.obtained) memcpy(bufs[0].viraddr, &para, sizeof para);
  const int32_t result = vdsp_debug_process(d.get(), bufs);
  // A buffer not obtained fails the case, whatever the firmware answered; the
  // allocation layer has reported it.
  return input.obtained && output.obtained ? result : 1;
}

int32_t test_firmware_debug_unified(void* args) {
  const auto* a = static_cast<const case_args*>(args);
  if (a == nullptr || a->argc < 3) {
    for (const char* line : kDebugHelp) VDSP_PRINT("%s\n", line);
    VDSP_PRINT("5:VDSP_LOG_LEVEL\n");
    return 1;
  }
  debug_para para{};
  para.num = atoi(a->argv[2]);
  VDSP_PRINT("case num:%d\n", para.num);
  // The level is read before the parameters are copied into the description's data block 0. From
  // there the unified process copies them into buffer 0 when that buffer's source and attribute
  // call for a copy.
  if (!read_debug_level(a, &para)) VDSP_PRINT("please input log level\n");
  case_description d("debug", nullptr, 0, 1);
  d.set_buffer(0, nullptr, kUnifiedDebugSize, 3, 1);
  d.set_buffer(1, nullptr, kUnifiedDebugSize, 0, 3);
  memcpy(d.data_block(0, 0), &para, sizeof para);
  return test_cavdsp_unified_debug_process(d.get());
}

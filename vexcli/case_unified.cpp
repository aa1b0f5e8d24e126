// Service-memory command flow: buffers and image from the service for the opened device; its cases.
#include "case_unified.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "case_main.h"
#include "case_xnnc.h"

namespace {

// One arithmetic case: namespace id, image name, the byte size shared by its three buffers, and
// the byte values filling the input, golden and argument blocks.
struct arith_case {
  const char* nsid;
  const char* libname;
  uint32_t size;
  uint8_t input, golden, argument;
};

// Buffers 0 and 2 are inputs (attr 1) copied from data blocks (source 3), and buffer 1 is the
// output compared with its golden block (attr 2). The values fit the operation: for libadd, 0x12 +
// 0x23 = 0x35.
int32_t run_arith_case(const arith_case& c) {
  case_description d(c.nsid, c.libname, 5, 0);
  d.set_buffer(0, nullptr, c.size, 3, 1);
  d.set_buffer(1, nullptr, c.size, 3, 2);
  d.set_buffer(2, nullptr, c.size, 3, 1);
  d.data_block(0, c.input);
  d.data_block(1, c.golden);
  d.data_block(2, c.argument);
  return test_cavdsp_unified_process(d.get());
}

}  // namespace

// Opens device 0, acquires the power hint, loads the image from service memory and allocates each
// buffer from the service against the device fd. It fills the inputs, sends one command and
// compares golden buffers, then frees and releases everything. Each call's code is ORed into the
// result, so any failing call makes it nonzero.
int32_t test_cavdsp_unified_process(test_struct* t) {
  if (t == nullptr) return 1;
  printf_test_struct(t);
  const int32_t n = static_cast<int32_t>(t->buf_num);
  // The buffer count must be from 1 to kTestBufMax; anything else returns before the device is
  // touched.
  if (n <= 0 || n > kTestBufMax) {
    VDSP_PRINT("[Error] buf num invalid:%d\n", n);
    return 1;
  }
  // Value-initialised, so descriptors start zeroed and handles start null until each allocation
  // fills them.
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
  int ret = zevo_cavdsp_open_device(0, &handle);
  const int device_fd = zevo_cavdsp_get_device_fd(&handle);
  VDSP_PRINT("open device, device fd:%d, ret:%s\n", device_fd, vdsp_ret_text(ret));
  // A failed open returns at once: nothing is held yet, so there is nothing to release.
  if (ret != 0) return 1;
  int32_t result = 0;
  ret = zevo_cavdsp_power_hint(&handle, t->power, 0);
  VDSP_PRINT("power hint acquire, ret:%s\n", vdsp_ret_text(ret));
  result |= ret;

  zevo_vdsp_client_inout image{};
  // The image is allocated against device_fd, which exists only once the device is open, so this
  // must come after the open.
  void* image_mem = alloc_read_buf_data_unified(&image, t->libname, device_fd);
  if (image_mem == nullptr || image.viraddr == nullptr) {
    VDSP_PRINT("alloc lib buf fail\n");
    zevo_vdsp_free_mem(image_mem);
    // Leave the device as we found it: the hint released and the device closed.
    ret = zevo_cavdsp_power_hint(&handle, t->power, 1);
    VDSP_PRINT("power hint release, ret:%s\n", vdsp_ret_text(ret));
    ret = zevo_cavdsp_close_device(&handle);
    VDSP_PRINT("close device, ret:%s\n", vdsp_ret_text(ret));
    return 1;
  }
  ret = zevo_cavdsp_loadlibrary(&handle, t->nsid, &image);
  VDSP_PRINT("load library[%s], ret:%s\n", t->nsid, vdsp_ret_text(ret));
  result |= ret;

  bool all_obtained = true;
  for (int32_t i = 0; i < n; ++i) {
    zevo_vdsp_client_inout& buf = bufs[i];
    const uint32_t source = t->buf_data_source[i];
    // A source-1 buffer takes its size from the named file, and buf_size is ignored. Every other
    // source uses buf_size. Every buffer here gets flag 5.
    buf.size = source == 1 ? static_cast<uint32_t>(get_file_size(t->buf_name[i])) : t->buf_size[i];
    buf.flag = 5;
    handles[i] = zevo_vdsp_alloc_mem(buf.size, 0, &buf.fd, &buf.viraddr, device_fd);
    if (handles[i] == nullptr || buf.viraddr == nullptr) {
      VDSP_PRINT("[Error]alloc buf[%d] fail, size:%d\n", i, static_cast<int>(buf.size));
      all_obtained = false;
      // The failed buffer stays zeroed and the command is still sent; the failure is applied only
      // at the end through all_obtained.
      continue;
    }
    // Only attr-1 buffers are filled. Sources 1 and 2 read the named file, and source 3 copies
    // min(buf_size, size) bytes from buf_data.
    if (t->buf_attr[i] != 1) continue;
    if (source == 1 || source == 2) {
      read_buf_data(&buf, t->buf_name[i]);
    } else if (source == 3 && t->buf_data[i] != nullptr) {
      memcpy(buf.viraddr, t->buf_data[i], std::min(t->buf_size[i], buf.size));
    }
  }

  // Buffer 0 is the input, 1 the output and the rest are extras. For n = 5 the extras start at
  // bufs[2] and extra_num is 3.
  zevo_vdsp_client_inout* output = n >= 2 ? &bufs[1] : nullptr;
  zevo_vdsp_client_inout* extra = n > 2 ? &bufs[2] : nullptr;
  const uint32_t extra_num = n > 2 ? static_cast<uint32_t>(n - 2) : 0;
  ret = zevo_cavdsp_send_cmd(&handle, t->nsid, &bufs[0], output, extra, extra_num, t->priority);
  VDSP_PRINT("send cmd nsid:%s ret:%s\n", t->nsid, vdsp_ret_text(ret));
  result |= ret;

  for (int32_t i = 0; i < n; ++i) {
    if (t->buf_attr[i] != 2) continue;
    // Building the check compares the buffer and, on a mismatch, increments t->fail_count, which
    // is read after the teardown.
    const golden_check g(t, bufs.get(), static_cast<uint32_t>(i));
    if (!g.match) {
      VDSP_PRINT("data error:%s\n", g.name);
      g.dump();
    }
    VDSP_PRINT("data compare check:%s, ret:%s\n", g.name, vdsp_ret_text(g.match ? 0 : 1));
  }

  // The buffers are freed before the unload, and the image only after it, then the hint is
  // released and the device closed.
  for (int32_t i = 0; i < n; ++i) zevo_vdsp_free_mem(handles[i]);
  ret = zevo_cavdsp_unloadlibrary(&handle, t->nsid);
  VDSP_PRINT("unload library[%s], ret:%s\n", t->nsid, vdsp_ret_text(ret));
  result |= ret;
  zevo_vdsp_free_mem(image_mem);
  ret = zevo_cavdsp_power_hint(&handle, t->power, 1);
  VDSP_PRINT("power hint release, ret:%s\n", vdsp_ret_text(ret));
  result |= ret;
  ret = zevo_cavdsp_close_device(&handle);
  VDSP_PRINT("close device, ret:%s\n", vdsp_ret_text(ret));
  result |= ret;

  // A buffer not obtained fails the flow; its line was printed when it was asked for.
  if (!all_obtained) result = 1;
  // Any golden mismatch counted on t forces a result of 1, whatever the calls returned.
  if (t->fail_count != 0) {
    result = 1;
    VDSP_PRINT("data check compare:%d, ret:%s\n", t->fail_count, vdsp_ret_text(1));
  }
  return result;
}

// Three 4000-byte buffers with source 0 and attr 0: none is filled or compared, so only the call
// results decide the case.
int32_t test_lib_unified(void*) {
  case_description d("lib_unified", "test_lib", 5, 0);
  for (int i = 0; i < 3; ++i) d.set_buffer(i, nullptr, 4000, 0, 0);
  return test_cavdsp_unified_process(d.get());
}

int32_t test_libadd_unified(void*) {
  return run_arith_case({"libadd_unified", "libadd", 4000, 0x12, 0x35, 0x23});
}
int32_t test_libsub_unified(void*) {
  return run_arith_case({"libsub_unified", "libsub", 16384, 0x57, 0x23, 0x34});
}
int32_t test_libmul_unified(void*) {
  return run_arith_case({"libmul_unified", "libmul", 1048576, 0x05, 0xAF, 0x23});
}

// judged turns a successful flow into 1 when a golden file could not be read into the description.
int32_t test_xnnc_faceskin_seg_unified(void*) {
  const auto d = faceskin_seg_description();
  return judged(*d, test_cavdsp_unified_process(d->get()));
}
int32_t test_xnnc_face_analyze_unified(void*) {
  const auto d = face_analyze_description();
  return judged(*d, test_cavdsp_unified_process(d->get()));
}

// argv[2] gives the pass count, and each pass runs add, sub and mul once. result_sum keeps
// failures of opposite sign from cancelling to 0. A count that atoi reads as 0 fails.
int32_t test_3lib_loop_unified(void* args) {
  const auto* a = static_cast<const case_args*>(args);
  if (a == nullptr || a->argc < 3) {
    VDSP_PRINT("please input the second param:\n");
    VDSP_PRINT("1:loop num\n");
    return 1;  // no loop count: no flow ran
  }
  const int loops = atoi(a->argv[2]);
  VDSP_PRINT("case num:%d\n", loops);
  if (loops < 1) return 1;  // no pass: no flow ran
  result_sum sum;
  for (int i = 0; i < loops; ++i) {
    sum.add(test_libadd_unified(args));
    sum.add(test_libsub_unified(args));
    sum.add(test_libmul_unified(args));
  }
  return sum.result();
}

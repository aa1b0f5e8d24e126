// Load and command mix: face analysis commands in a loop beside face skin segmentation loads and unloads.
#include "case_xnnc_load_cmd_mix.h"

#include <pthread.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "case_common.h"
#include "case_main.h"
#include "case_mem.h"

namespace {

// Capacity of each nsid and libname block, terminator included: the blocks start zero-filled and
// strncpy copies at most 31 characters, so a longer name is cut and still terminated.
constexpr size_t kNameSize = 32;
constexpr size_t kBufNameSize = 64;

// A loop_para with the name blocks it points to, and what its thread returned (1 until it has).
struct loop_block {
  // Value-initialized, so every buffer name starts null and every data source 0 (allocated, not
  // read from a file) until set_buffer changes it.
  loop_para para{};
  std::array<char, kNameSize> nsid{};
  std::array<char, kNameSize> libname{};
  std::array<std::array<char, kBufNameSize>, kTestBufMax> names{};
  int32_t result = 1;

  // Points para at the block's own copies of the names, so the block must outlive the thread that
  // reads para.
  loop_block(const char* n, const char* lib) {
    strncpy(nsid.data(), n, kNameSize - 1);
    strncpy(libname.data(), lib, kNameSize - 1);
    para.nsid = nsid.data();
    para.libname = libname.data();
  }
  // A named buffer is read from its file (source 1), which sizes it itself; an unnamed one gets
  // `size` bytes. buf_num is not touched here, so the caller sets it.
  void set_buffer(int i, const char* name, uint32_t size) {
    if (name != nullptr) {
      strncpy(names[i].data(), name, kBufNameSize - 1);
      para.buf_name[i] = names[i].data();
      para.buf_data_source[i] = 1;
    }
    para.buf_size[i] = size;
  }
};

// The pass counter: taken and decremented before each pass; a pass runs unless the count taken was 0.
// 64 bits, so that a negative count runs on without overflow.
bool next_pass(int64_t* count) { return (*count)-- != 0; }

// Zero or negative seconds mean no pause.
void sleep_seconds(int32_t s) {
  if (s > 0) std::this_thread::sleep_for(std::chrono::seconds(s));
}

}  // namespace

// Opens the device, acquires the power hint, loads the image and allocates the buffers, sends one
// command per pass, then frees and releases in the reverse order. Setup failures return 1;
// otherwise the result is the OR of every step's return code.
int32_t test_xnnc_loop_cmd(loop_para* p) {
  if (p == nullptr) return 1;
  const int32_t n = p->buf_num;
  // The count must fit the kTestBufMax entries of each para array.
  if (n <= 0 || n > kTestBufMax) {
    VDSP_PRINT("[Error] buf num invalid:%d\n", n);
    return 1;
  }
  // Value-initialized descriptors, freed by unique_ptr on every return path.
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
  VDSP_PRINT("open device, ret:%s\n", vdsp_ret_text(ret));
  // Only the two arrays exist so far, and their owners free them.
  if (ret != 0) return 1;
  int32_t result = 0;
  ret = zevo_cavdsp_power_hint(&handle, p->power, 0);
  VDSP_PRINT("power hint acquire, ret:%s\n", vdsp_ret_text(ret));
  // A failed power hint is counted, but the flow goes on.
  result |= ret;

  zevo_vdsp_client_inout image{};
  void* image_handle = alloc_read_buf_data(&image, p->libname);
  if (image_handle == nullptr || image.viraddr == nullptr) {
    if (image_handle != nullptr) zevo_free_ext_mem(image_handle);
    // Leave the device as we found it: the hint released and the device closed.
    ret = zevo_cavdsp_power_hint(&handle, p->power, 1);
    VDSP_PRINT("power hint release, ret:%s\n", vdsp_ret_text(ret));
    ret = zevo_cavdsp_close_device(&handle);
    VDSP_PRINT("close device, ret:%s\n", vdsp_ret_text(ret));
    return 1;
  }
  ret = zevo_cavdsp_loadlibrary(&handle, p->nsid, &image);
  VDSP_PRINT("load library[%s], ret:%s\n", p->nsid, vdsp_ret_text(ret));
  result |= ret;

  // A source-1 buffer is filled from its named file; any other gets buf_size bytes with flag 2 and
  // contents left unwritten.
  for (int32_t i = 0; i < n; ++i) {
    zevo_vdsp_client_inout& buf = bufs[i];
    if (p->buf_data_source[i] == 1) {
      handles[i] = alloc_read_buf_data(&buf, p->buf_name[i]);
    } else {
      buf.size = p->buf_size[i];
      buf.flag = 2;
      handles[i] = zevo_alloc_ext_mem(buf.size, 0, &buf.fd, &buf.viraddr);
    }
  }

  // Buffer 0 is the input, buffer 1 the output and the rest extras. With n = 7, the extras are
  // bufs[2..6] and extra_num is 5; with n = 1, there is no output and no extra.
  zevo_vdsp_client_inout* output = n >= 2 ? &bufs[1] : nullptr;
  zevo_vdsp_client_inout* extra = n > 2 ? &bufs[2] : nullptr;
  const uint32_t extra_num = n > 2 ? static_cast<uint32_t>(n - 2) : 0;
  // Example with loop = 3: passes run with the counts 3, 2 and 1 taken, and the loop prints 2, 1
  // and 0. A negative loop keeps decrementing in 64 bits and never reaches 0.
  int64_t count = p->loop;
  while (next_pass(&count)) {
    ret = zevo_cavdsp_send_cmd(&handle, p->nsid, &bufs[0], output, extra, extra_num, p->priority);
    VDSP_PRINT("loop[%d],send cmd nsid:%s ret:%s\n", static_cast<int>(count), p->nsid, vdsp_ret_text(ret));
    result |= ret;
    // result already holds the power hint and load codes, so a failure there ends the loop after
    // its first command.
    if (result != 0) break;
    sleep_seconds(p->sleep_s);
  }

  // The buffers are freed before the unload, and the image only after it.
  for (int32_t i = 0; i < n; ++i) zevo_free_ext_mem(handles[i]);
  ret = zevo_cavdsp_unloadlibrary(&handle, p->nsid);
  VDSP_PRINT("unload library[%s], ret:%s\n", p->nsid, vdsp_ret_text(ret));
  result |= ret;
  zevo_free_ext_mem(image_handle);
  ret = zevo_cavdsp_power_hint(&handle, p->power, 1);
  VDSP_PRINT("power hint release, ret:%s\n", vdsp_ret_text(ret));
  result |= ret;
  ret = zevo_cavdsp_close_device(&handle);
  VDSP_PRINT("close device, ret:%s\n", vdsp_ret_text(ret));
  result |= ret;
  return result;
}

// Opens the device and reads the image once, then loads and unloads it on each pass; no power hint
// is taken. buf_num must be at least 2, though no buffer is allocated here.
int32_t test_xnnc_loop_load_unload_process(loop_para* p) {
  if (p == nullptr) return 1;
  if (p->buf_num <= 1) {
    VDSP_PRINT("input buf num error:%d\n", p->buf_num);
    return 1;
  }
  vdsp_device_handle handle{};
  int ret = zevo_cavdsp_open_device(0, &handle);
  VDSP_PRINT("open device, ret:%s\n", vdsp_ret_text(ret));
  if (ret != 0) return 1;
  int32_t result = 0;

  zevo_vdsp_client_inout image{};
  void* image_handle = alloc_read_buf_data(&image, p->libname);
  // Only the device is open at this point.
  if (image_handle == nullptr || image.viraddr == nullptr) {
    if (image_handle != nullptr) zevo_free_ext_mem(image_handle);
    ret = zevo_cavdsp_close_device(&handle);
    VDSP_PRINT("close device, ret:%s\n", vdsp_ret_text(ret));
    return 1;
  }
  int64_t count = p->loop;
  // The pause falls between the load and the unload, so the library stays loaded while this thread
  // sleeps.
  while (next_pass(&count)) {
    ret = zevo_cavdsp_loadlibrary(&handle, p->nsid, &image);
    VDSP_PRINT("loop[%d], load library[%s], ret:%s\n", static_cast<int>(count), p->nsid, vdsp_ret_text(ret));
    result |= ret;
    // When the load fails, the loop ends without an unload for that pass.
    if (result != 0) break;
    sleep_seconds(p->sleep_s);
    ret = zevo_cavdsp_unloadlibrary(&handle, p->nsid);
    VDSP_PRINT("loop[%d], unload library[%s], ret:%s\n", static_cast<int>(count), p->nsid,
               vdsp_ret_text(ret));
    result |= ret;
    if (result != 0) break;
  }
  zevo_free_ext_mem(image_handle);
  ret = zevo_cavdsp_close_device(&handle);
  VDSP_PRINT("close device, ret:%s\n", vdsp_ret_text(ret));
  result |= ret;
  return result;
}

// pthread entry that runs the command loop and discards its result.
void* thread_loop_cmd(void* para) {
  test_xnnc_loop_cmd(static_cast<loop_para*>(para));
  return nullptr;
}

void* thread_loop_load_unload(void* para) {
  test_xnnc_loop_load_unload_process(static_cast<loop_para*>(para));
  return nullptr;
}

namespace {

// Stores the loop's result in the block, so run_mix can read it after the join.
void* cmd_thread(void* block) {
  auto* b = static_cast<loop_block*>(block);
  b->result = test_xnnc_loop_cmd(&b->para);
  return nullptr;
}

void* load_unload_thread(void* block) {
  auto* b = static_cast<loop_block*>(block);
  b->result = test_xnnc_loop_load_unload_process(&b->para);
  return nullptr;
}

// The two blocks of both cases; the load/unload thread's power level is recorded, never used.
// The case fails when either thread does.
int32_t run_mix(int32_t loop, uint32_t fa_power, uint32_t fss_power, int32_t fa_sleep, int32_t fss_sleep) {
  // The first size of each pair is used when vdsp_core_get() returns 0.
  const bool vq7 = vdsp_core_get() == 0;
  // Face analysis on the command thread: seven buffers, with the network and the image read from
  // files and the rest allocated.
  auto fa = std::make_unique<loop_block>("fa_demo", "fa_demo_bin");
  fa->para.loop = loop;
  fa->para.sleep_s = fa_sleep;
  fa->para.power = fa_power;
  fa->para.buf_num = 7;
  fa->set_buffer(0, "fa_demo_network", vq7 ? 3119360 : 3126016);
  fa->set_buffer(1, nullptr, 4);
  fa->set_buffer(2, nullptr, 254256);
  fa->set_buffer(3, "fa_demo_img", 27648);
  fa->set_buffer(4, nullptr, 124);
  fa->set_buffer(5, nullptr, 6);
  fa->set_buffer(6, nullptr, 424);

  // Face skin segmentation on the load/unload thread: its buffers are described, but that loop
  // allocates none of them.
  auto fss = std::make_unique<loop_block>("fss_demo", "fss_demo_bin");
  fss->para.loop = loop;
  fss->para.sleep_s = fss_sleep;
  fss->para.power = fss_power;
  fss->para.buf_num = 5;
  fss->set_buffer(0, "fss_demo_network", vq7 ? 638720 : 622848);
  fss->set_buffer(1, nullptr, 4);
  fss->set_buffer(2, nullptr, vq7 ? 2868768 : 2049560);
  fss->set_buffer(3, "fss_demo_img", 307200);
  fss->set_buffer(4, nullptr, 409600);

  pthread_t cmd{}, load{};
  // A block whose thread does not start keeps its failed result.
  const bool cmd_started = start_case_thread(&cmd, cmd_thread, fa.get());
  // The second thread starts even when the first did not; each thread is joined only if it
  // started, and the joins keep both blocks alive until their threads end.
  const bool load_started = start_case_thread(&load, load_unload_thread, fss.get());
  if (cmd_started) pthread_join(cmd, nullptr);
  if (load_started) pthread_join(load, nullptr);
  // A count of 0 mixes no command with any load: the case did not reach what it tests.
  return fa->result != 0 || fss->result != 0 || loop == 0 ? 1 : 0;
}

}  // namespace

// Both blocks get the same power level; only the command thread's flow uses it.
int32_t test_fa_cmd_fss_load_powerhint(int32_t loop, int32_t power, int32_t fa_sleep, int32_t fss_sleep) {
  return run_mix(loop, static_cast<uint32_t>(power), static_cast<uint32_t>(power), fa_sleep, fss_sleep);
}

int32_t test_fa_cmd_fss_load_user_powerhint(void* args) {
  const auto* a = static_cast<const case_args*>(args);
  if (a == nullptr || a->argc < 6) {
    VDSP_PRINT("please input param(loop, power, fa_sleep, fss_sleep)(1000, 0, 0, 20):\n");
    return 1;  // no settings: no thread ran
  }
  // argv[2] to argv[5] are loop, power, fa_sleep and fss_sleep. atoi turns non-numeric text into
  // 0, and a loop of 0 fails the case.
  return test_fa_cmd_fss_load_powerhint(atoi(a->argv[2]), atoi(a->argv[3]), atoi(a->argv[4]),
                                        atoi(a->argv[5]));
}

// Fixed settings: 100000 passes, power 5 for the commands, no pause between commands, and 60
// seconds with the library loaded on each load pass.
int32_t test_fa_cmd_fss_load(void*) { return run_mix(100000, 5, 0, 0, 60); }

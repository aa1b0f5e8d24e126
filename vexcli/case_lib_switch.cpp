// Three-library switch: per-step flags choose which of open, load, send, unload, close run each iteration.
#include "case_lib_switch.h"

#include <pthread.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "case_common.h"
#include "case_lib_function.h"
#include "case_main.h"
#include "case_mem.h"

// Shared by every switch thread. A thread sets it on its own failure, and each loop checks it only
// after its delay, so the other threads finish their current iteration first.
std::atomic<bool> stop{false};

namespace {

// A loop count equal to this is never decremented, so that loop runs until stop is set; any other
// non-zero count falls by one per iteration.
constexpr int32_t kEndlessLoop = 6536;
constexpr size_t kNameSize = 32;
constexpr uint32_t kSwitchSize = 4096;

// Per-thread state, held on the heap so that para, the name it points into and result keep their
// addresses while the thread runs.
struct switch_thread {
  lib_case_para para{};
  std::array<char, kNameSize> name{};
  int32_t result = 1;  // what the thread returned; 1 until it has
};

// Thread entry; stores the loop's result in the record so the joiner can read it.
void* switch_body(void* thread) {
  auto* t = static_cast<switch_thread*>(thread);
  t->result = lib_switch_process(&t->para);
  return nullptr;
}

// steps gives open, load, send, unload and close in that order. Each flag is 0 (never run), 1 (run
// until it first succeeds) or 2 (run every iteration).
void set_steps(lib_case_para* p, std::array<int32_t, 5> steps, int32_t delay) {
  p->open_step = steps[0];
  p->load_step = steps[1];
  p->send_step = steps[2];
  p->unload_step = steps[3];
  p->close_step = steps[4];
  p->delay = delay;
}

// Runs one step when its flag is set: 0 on success (a flag of 1 then drops to 0), else the code.
template <typename Call>
int run_step(int32_t* flag, Call call) {
  if (*flag == 0) return 0;
  const int ret = call();
  // A failure leaves a flag of 1 set, but the caller leaves the loop on any failure.
  if (ret == 0 && *flag == 1) *flag = 0;
  return ret;
}

}  // namespace

// Prints one line per differing index only when both pointers are set; the asterisk lines print
// either way.
void printf_fail_case(const uint8_t* golden, const uint8_t* out, int32_t len) {
  VDSP_PRINT("************\n");
  if (golden != nullptr && out != nullptr) {
    for (int32_t i = 0; i < len; ++i)
      if (golden[i] != out[i])
        VDSP_PRINT("Golden:0x%x, Out:0x%x, index:%d\n", static_cast<unsigned>(golden[i]),
                   static_cast<unsigned>(out[i]), static_cast<int>(i));
  }
  VDSP_PRINT("************\n");
}

// Wrapper with the pthread signature that drops the int result.
void* lib_switch_process(void* arg) {
  lib_switch_process(static_cast<lib_case_para*>(arg));
  return nullptr;
}

// Allocates the buffers and reads the image once, then loops: refill, run the flagged steps, and
// compare the output bytes after a send.
int32_t lib_switch_process(lib_case_para* p) {
  if (p == nullptr || p->libname == nullptr) return 1;
  char nsid[kNameSize] = {};
  strncpy(nsid, p->libname, kNameSize - 1);
  const uint32_t size = p->size;
  std::vector<uint8_t> golden(size, static_cast<uint8_t>(p->golden_value));

  // Declared in reverse order of freeing: image, argument, output, input.
  ext_mem_buffer input, output, argument, image;
  if (!input.alloc(size, p->cache) || !output.alloc(size, p->cache) || !argument.alloc(size, p->cache))
    return 1;
  image.handle = alloc_read_buf_data(&image.desc, p->libname);
  if (image.handle == nullptr || image.desc.viraddr == nullptr) return 1;

  // Kept across iterations, so a device opened under flag 1 in the first pass serves the steps of
  // later passes.
  vdsp_device_handle handle{};
  bool compare = true;
  int32_t result = 0;  // stays 0 for a thread that leaves because another one failed
  while (p->loop != 0) {
    VDSP_PRINT("%s [in]\n", nsid);
    // Refilled on each iteration, so a compare never sees the previous command's output.
    memset(input.bytes(), static_cast<int>(p->in_value & 0xff), size);
    memset(argument.bytes(), static_cast<int>(p->arg_value & 0xff), size);
    memset(output.bytes(), 0, size);
    if (p->cache != 0) {
      zevo_flush_ext_mem(input.handle, input.desc.viraddr, nullptr, size);
      zevo_flush_ext_mem(output.handle, output.desc.viraddr, nullptr, size);
      zevo_flush_ext_mem(argument.handle, argument.desc.viraddr, nullptr, size);
    }

    int ret = run_step(&p->open_step, [&] { return zevo_cavdsp_open_device(0, &handle); });
    if (ret != 0) {
      stop = true;
      VDSP_PRINT("%s open device failed, ret:%d\n", nsid, ret);
      result = ret;
      break;
    }
    ret = run_step(&p->load_step, [&] { return zevo_cavdsp_loadlibrary(&handle, nsid, &image.desc); });
    if (ret != 0) {
      stop = true;
      VDSP_PRINT("%s load library failed, ret:%d\n", nsid, ret);
      result = ret;
      break;
    }
    // Read before run_step, which drops a flag of 1 to 0 after its first success; reading it
    // afterwards would skip the compare for that one send.
    const bool sending = p->send_step != 0;
    ret = run_step(&p->send_step, [&] {
      return zevo_cavdsp_send_cmd(&handle, nsid, &input.desc, &output.desc, &argument.desc, 1, p->priority);
    });
    if (ret != 0) {
      stop = true;
      VDSP_PRINT("%s send cmd failed, ret:%d\n", nsid, ret);
      result = ret;
      break;
    }
    // Iterations that do not send, such as sub in mode 1, skip the compare, since output then
    // holds only the zeros written above.
    compare = sending;
    ret = run_step(&p->unload_step, [&] { return zevo_cavdsp_unloadlibrary(&handle, nsid); });
    if (ret != 0) {
      stop = true;
      VDSP_PRINT("%s unload library failed, ret:%d\n", nsid, ret);
      result = ret;
      break;
    }
    ret = run_step(&p->close_step, [&] { return zevo_cavdsp_close_device(&handle); });
    if (ret != 0) {
      stop = true;
      VDSP_PRINT("%s close device failed, ret:%d\n", nsid, ret);
      result = ret;
      break;
    }

    if (p->cache != 0) zevo_invalid_ext_mem(output.handle);
    if (compare) {
      const uint8_t* out = output.bytes();
      const unsigned first = out[0];
      const unsigned last = out[size - 1];
      if (memcmp(out, golden.data(), size) == 0) {
        VDSP_PRINT("%s test succeeded, Golden:0x%x, start:0x%x, end:0x%x\n", nsid, golden[0], first, last);
      } else {
        VDSP_PRINT("%s test failed, Golden:0x%x, start:0x%x, end:0x%x\n\n", nsid, golden[0], first, last);
        VDSP_PRINT("%s -------F-A-I-L-------\n", nsid);
        stop = true;
        result = 1;
        printf_fail_case(golden.data(), out, static_cast<int32_t>(size));
      }
    }
    // A loop of 3 runs three iterations; kEndlessLoop never changes.
    if (p->loop != kEndlessLoop) --p->loop;
    delay_cycle(p->delay);
    // Checked after the delay, so a failure in another thread ends this one at the end of its
    // current iteration.
    if (stop) break;
    VDSP_PRINT("%s [out]\n", nsid);
  }
  return result;
}

// Starts one thread per library over 4096-byte buffers with endless loops, using each record's
// cache, priority and fill values and the step flags chosen by argv[2]. Returns 1 if any thread's
// result is non-zero.
int32_t test_3lib_switch(void* args) {
  const auto* a = static_cast<const case_args*>(args);
  if (a == nullptr || a->argc <= 2) {
    VDSP_PRINT("please input the second param:\n");
    VDSP_PRINT("0:while(open-load-run-unload-colse)\n");
    VDSP_PRINT("1:while(add-cmd7/sub-load9/mul-cmd8)\n");
    VDSP_PRINT("2:open-while(load-run-unload)-colse\n");
    return 1;  // no mode: no thread ran
  }
  const int mode = atoi(a->argv[2]);

  struct record {
    const char* libname;
    uint32_t cache, priority, in_value, arg_value, golden_value;
  };
  // libmul runs with uncached buffers at priority 1; the other two run cached at priority 0.
  const record records[3] = {
      {"libadd", 1, 0, 18, 35, 53}, {"libsub", 1, 0, 87, 35, 52}, {"libmul", 0, 1, 5, 35, 175}};
  std::array<std::unique_ptr<switch_thread>, 3> threads;
  for (size_t i = 0; i < threads.size(); ++i) {
    threads[i] = std::make_unique<switch_thread>();
    lib_case_para& p = threads[i]->para;
    strncpy(threads[i]->name.data(), records[i].libname, kNameSize - 1);
    p.libname = threads[i]->name.data();
    p.cache = records[i].cache;
    p.priority = records[i].priority;
    p.in_value = records[i].in_value;
    p.arg_value = records[i].arg_value;
    p.golden_value = records[i].golden_value;
    p.size = kSwitchSize;
    p.loop = kEndlessLoop;
  }
  lib_case_para* add = &threads[0]->para;
  lib_case_para* sub = &threads[1]->para;
  lib_case_para* mul = &threads[2]->para;
  // In mode 1, add and mul open and load once and send every pass, while sub opens once and loads
  // and unloads every pass without sending; their delays are 0, 100 and 200. In mode 2, each
  // thread opens once and loads, sends and unloads every pass, never closing.
  if (mode == 1) {
    VDSP_PRINT("case1:add-cmd7/sub-load9/mul-cmd8\n");
    set_steps(add, {1, 1, 2, 0, 0}, 0);
    set_steps(sub, {1, 2, 0, 2, 0}, 100);
    set_steps(mul, {1, 1, 2, 0, 0}, 200);
  } else if (mode == 2) {
    VDSP_PRINT("case2:while-load-cmd-unload\n");
    for (lib_case_para* p : {add, sub, mul}) set_steps(p, {1, 2, 2, 2, 0}, 0);
  } else {
    if (mode == 0) VDSP_PRINT("case0:while(open-load-run-unload-colse) run\n");
    for (lib_case_para* p : {add, sub, mul}) set_steps(p, {2, 2, 2, 2, 2}, 0);
  }

  std::array<pthread_t, 3> ids{};
  std::array<bool, 3> started{};
  for (size_t i = 0; i < threads.size(); ++i) {
    // A thread that fails to start is not joined, and its result stays at its initial 1, which
    // makes the case fail.
    started[i] = start_case_thread(&ids[i], switch_body, threads[i].get());
  }
  int32_t result = 0;
  for (size_t i = 0; i < threads.size(); ++i) {
    if (started[i]) pthread_join(ids[i], nullptr);
    if (threads[i]->result != 0) result = 1;
  }
  return result;
}

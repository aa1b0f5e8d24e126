// Counted-step process cases: parameter record, the counted run, the two-thread and customised cases.
#include "case_vdsp.h"

#include <cstdlib>
#include <cstring>

#include "case_common.h"
#include "case_main.h"
#include "case_mem.h"

// The two-thread cases share these records and ids; each thread gets its own record and writes
// only that record's flag.
test_para tha_para;
test_para thb_para;
pthread_t tha;
pthread_t thb;

namespace {

// Byte size of both the input and output buffers of every counted run.
constexpr uint32_t kProcessBufSize = 81920;

// One uncached ext-mem buffer described by a descriptor; freed with its line when the run ends.
struct ExtBuffer {
  // The released flag makes release idempotent, so an early release followed by the destructor
  // frees the buffer only once.
  zevo_vdsp_client_inout desc{};
  void* handle = nullptr;
  bool released = false;
  explicit ExtBuffer(uint32_t size) {
    handle = zevo_alloc_ext_mem(size, 0, &desc.fd, &desc.viraddr);
    desc.size = size;
  }
  ~ExtBuffer() { release(); }
  void release() {
    if (released) return;
    released = true;
    zevo_free_ext_mem(handle);
    handle = nullptr;
  }
  ExtBuffer(const ExtBuffer&) = delete;
  ExtBuffer& operator=(const ExtBuffer&) = delete;
  // Skipped when allocation gave no handle or no mapping, so the buffer is left unfilled rather
  // than written through a null pointer.
  void fill(int value) {
    if (handle != nullptr && desc.viraddr != nullptr) memset(desc.viraddr, value, desc.size);
  }
};

// Sets all seven step counts to one value; cycle and the names are left as they are.
void set_counts(test_para* p, int32_t value) {
  p->open_cnt = p->load_cnt = p->send_cnt = p->unload_cnt = p->close_cnt = value;
  p->ph_set_cnt = p->ph_release_cnt = value;
}

// Discards where the run ended and returns only its success flag, 0 or 1.
int32_t run_para(test_para* p) {
  vdsp_process(p);
  return static_cast<int32_t>(p->flag);
}

// A run whose thread does not start fails.
bool start_run(pthread_t* id, test_para* p) {
  // When the thread cannot start, its record is marked failed here, because no run will ever set
  // the flag.
  if (start_case_thread(id, vdsp_process, p)) return true;
  p->flag = 1;
  return false;
}

// Both threads are started before either is joined so the two runs overlap; only threads that
// started are joined.
int32_t run_two_threads() {
  const bool a = start_run(&tha, &tha_para);
  const bool b = start_run(&thb, &thb_para);
  if (a) pthread_join(tha, nullptr);
  if (b) pthread_join(thb, nullptr);
  return tha_para.flag != 0 || thb_para.flag != 0 ? 1 : 0;
}

}  // namespace

// Defaults: test_lib for both names, power 5, priority 1, one cycle and all counts 0, so a reset
// record alone makes no call.
void reset_test_para(test_para* p) {
  VDSP_PRINT("reset test para\n");
  if (p == nullptr) return;
  p->flag = 0;
  p->libname = "test_lib";
  p->nsid = "test_lib";
  p->power = 5;
  p->priority = 1;
  p->cycle = 1;
  set_counts(p, 0);
}

void printf_test_para(const test_para* p) {
  if (p == nullptr) return;
  // Spelled out: printf of a null string is not defined everywhere.
  VDSP_PRINT(
      " test para:\n run cycle:%d, libname:%s,\n nsid:%s, power:%d,\n priority:%d, open_cnt:%d,\n"
      " load_cnt:%d, send_cnt:%d,\n unload_cnt:%d, close_cnt:%d,\n ph_set_cnt:%d, "
      "ph_release_cnt:%d,\n",
      p->cycle, p->libname != nullptr ? p->libname : "(null)",
      p->nsid != nullptr ? p->nsid : "(null)", static_cast<int>(p->power),
      static_cast<int>(p->priority), p->open_cnt, p->load_cnt, p->send_cnt, p->unload_cnt,
      p->close_cnt, p->ph_set_cnt, p->ph_release_cnt);
}

// Requires a record, an nsid and no negative count. A null libname and any cycle value pass.
int check_test_para(const test_para* p) {
  if (p != nullptr && p->nsid != nullptr && p->open_cnt >= 0 && p->load_cnt >= 0 &&
      p->send_cnt >= 0 && p->unload_cnt >= 0 && p->close_cnt >= 0 && p->ph_set_cnt >= 0 &&
      p->ph_release_cnt >= 0)
    return 0;
  VDSP_PRINT("para error, please check!\n");
  return 1;
}

// Runs one step `count` times; the first failing call ends the whole run.
#define VDSP_STEP(step, count, call, format, ...)                  \
  for (int32_t i_ = 0; i_ < (count); ++i_) {                       \
    ret = (call);                                                  \
    VDSP_PRINT(format, ##__VA_ARGS__, vdsp_ret_text(ret));         \
    if (ret != 0) {                                                \
      end = (step);                                                \
      goto run_end;                                                \
    }                                                              \
  }

// Thread-body form: the end point is dropped and the outcome is left in p->flag for the joiner.
void* vdsp_process(void* arg) {
  vdsp_process(static_cast<test_para*>(arg));
  return nullptr;
}

// Allocates two buffers and, when a libname is given, reads the image. It then repeats the seven
// steps per cycle, each its own count of times. The first failing call jumps to run_end and names
// its step in the result.
process_end vdsp_process(test_para* p) {
  if (p == nullptr) {
    VDSP_PRINT("Null test para!\n");
    return process_end::not_run;
  }
  printf_test_para(p);
  if (check_test_para(p) != 0) {
    VDSP_PRINT("test para error!\n");
    p->flag = 1;
    return process_end::not_run;
  }
  int ret = 0;
  process_end end = process_end::done;
  {
    // Input is filled with 0xBB and output with 0xCC before any step runs.
    ExtBuffer input(kProcessBufSize);
    ExtBuffer output(kProcessBufSize);
    input.fill(0xBB);
    output.fill(0xCC);

    zevo_vdsp_client_inout lib{};
    void* lib_handle = nullptr;
    // With a null libname the lib descriptor stays zeroed and the load step, if counted, passes it
    // as it is.
    if (p->libname != nullptr) {
      lib_handle = alloc_read_buf_data(&lib, p->libname);
      if (lib_handle == nullptr) {
        VDSP_PRINT("alloc lib buf fail\n");
        // The early return releases the buffers explicitly; their released flags keep the
        // destructors from freeing them again.
        input.release();
        output.release();
        p->flag = 1;
        return process_end::not_run;
      }
      VDSP_PRINT("read lib succeed\n");
    }

    vdsp_device_handle handle{};
    // Steps run in a fixed order per cycle, and a count of 0 skips a step. With cycle 2 and only
    // open and close counted 1, the calls are open, close, open, close on the same handle.
    while (p->cycle != 0) {
      VDSP_STEP(process_end::open, p->open_cnt, zevo_cavdsp_open_device(0, &handle), "open device, ret:%s\n");
      VDSP_STEP(process_end::power_acquire, p->ph_set_cnt, zevo_cavdsp_power_hint(&handle, p->power, 0),
                "power hint acquire, ret:%s\n");
      VDSP_STEP(process_end::load, p->load_cnt, zevo_cavdsp_loadlibrary(&handle, p->nsid, &lib),
                "load library[%s], ret:%s\n", p->nsid);
      VDSP_STEP(process_end::send, p->send_cnt,
                zevo_cavdsp_send_cmd(&handle, p->nsid, &input.desc, &output.desc, nullptr, 0,
                                     p->priority),
                "send cmd nsid:%s ret:%s\n", p->nsid);
      VDSP_STEP(process_end::unload, p->unload_cnt, zevo_cavdsp_unloadlibrary(&handle, p->nsid),
                "unload library[%s], ret:%s\n", p->nsid);
      VDSP_STEP(process_end::power_release, p->ph_release_cnt, zevo_cavdsp_power_hint(&handle, p->power, 1),
                "power hint release, ret:%s\n");
      VDSP_STEP(process_end::close, p->close_cnt, zevo_cavdsp_close_device(&handle), "close device, ret:%s\n");
      // A negative cycle means no limit: left as it is, it never wraps round to a count that ends.
      if (p->cycle > 0) --p->cycle;
    }
  // Reached either by a failed step's goto or after the last cycle; only the image is freed here,
  // the buffers being released just below.
  run_end:
    if (lib_handle != nullptr) zevo_free_ext_mem(lib_handle);
    input.release();
    output.release();
  }
  // ret holds the last call's code, so a run with no calls (cycle 0 or all counts 0) ends as
  // success.
  p->flag = ret != 0 ? 1 : 0;
  VDSP_PRINT("run end(%d)\n", static_cast<int>(p->flag));
  return end;
}

#undef VDSP_STEP

// argv[1] is the case id, argv[2] the cycle, then the open, load, send, unload, close, set and
// release counts. At least 10 arguments are needed. atoi reads non-numbers as 0, and negative
// counts are rejected later by check_test_para.
int parse_customize_settings(test_para* p, int argc, char* const* argv) {
  VDSP_PRINT("argc: %d\n", argc);
  for (int i = 0; i < argc; ++i) VDSP_PRINT("%d:%s\n", i, argv[i]);
  if (argc < 10) {
    VDSP_PRINT(
        "\nCustomize Cmd:vexcli case_id(1)  cycle(2) open_cnt(3)\nload_cnt(4)  send_cnt(5) "
        "unload_cnt(6)  close_cnt(7)\nph_set_cnt(8) ph_release_cnt(9) \n");
    return -1;
  }
  p->cycle = atoi(argv[2]);
  p->open_cnt = atoi(argv[3]);
  p->load_cnt = atoi(argv[4]);
  p->send_cnt = atoi(argv[5]);
  p->unload_cnt = atoi(argv[6]);
  p->close_cnt = atoi(argv[7]);
  p->ph_set_cnt = atoi(argv[8]);
  p->ph_release_cnt = atoi(argv[9]);
  printf_test_para(p);
  return 0;
}

// Open and close once each; power and library steps stay at 0.
int32_t test_process_only_open_close(void*) {
  test_para p;
  reset_test_para(&p);
  p.open_cnt = 1;
  p.close_cnt = 1;
  return run_para(&p);
}

int32_t test_process_load_send_unload(void*) {
  test_para p;
  reset_test_para(&p);
  p.open_cnt = p.load_cnt = p.send_cnt = p.unload_cnt = p.close_cnt = 1;
  return run_para(&p);
}

int32_t test_process_powerhint(void*) {
  test_para p;
  reset_test_para(&p);
  set_counts(&p, 1);
  return run_para(&p);
}

// Identical to the power hint case except for power 6 instead of the default 5.
int32_t test_process_powerhint_max(void*) {
  test_para p;
  reset_test_para(&p);
  set_counts(&p, 1);
  p.power = 6;
  return run_para(&p);
}

// No image and an nsid meant to be unknown: open, send and close are each counted once.
int32_t test_process_send_unsupport_nsid(void*) {
  test_para p;
  reset_test_para(&p);
  p.libname = nullptr;
  p.nsid = "testunsupportlib";
  p.open_cnt = p.send_cnt = p.close_cnt = 1;
  // The send must fail, and only the send: a device that does not open never reaches it.
  return vdsp_process(&p) == process_end::send ? 0 : 1;
}

// Thread b uses test_lib1 for both names while a keeps test_lib; both count every step once.
int32_t test_process_2file_load_diff_lib(void*) {
  reset_test_para(&tha_para);
  reset_test_para(&thb_para);
  set_counts(&tha_para, 1);
  set_counts(&thb_para, 1);
  thb_para.libname = "test_lib1";
  thb_para.nsid = "test_lib1";
  return run_two_threads();
}

int32_t test_process_2file_load_same_lib(void*) {
  reset_test_para(&tha_para);
  reset_test_para(&thb_para);
  set_counts(&tha_para, 1);
  set_counts(&thb_para, 1);
  return run_two_threads();
}

// The case result is that of the run, except that a run making no call fails instead of passing.
int32_t test_process_customize(void* args) {
  const auto* a = static_cast<const case_args*>(args);
  test_para p;
  reset_test_para(&p);
  if (a == nullptr || parse_customize_settings(&p, a->argc, a->argv) != 0) {
    VDSP_PRINT("please check input\n");
    return 1;
  }
  // No cycle, or cycles of no step, make no call: the run tests nothing.
  const bool no_call = p.cycle == 0 || (p.open_cnt == 0 && p.load_cnt == 0 && p.send_cnt == 0 &&
                                        p.unload_cnt == 0 && p.close_cnt == 0 &&
                                        p.ph_set_cnt == 0 && p.ph_release_cnt == 0);
  const int32_t result = run_para(&p);
  return result == 0 && no_call ? 1 : result;
}

// Sends to the debug nsid without loading any library.
int32_t test_process_send_default_nsid(void*) {
  test_para p;
  reset_test_para(&p);
  p.libname = nullptr;
  p.nsid = "debug";
  p.open_cnt = p.send_cnt = p.close_cnt = 1;
  return run_para(&p);
}

// Unload and power counts stay 0, so the device is closed with the library still loaded.
int32_t test_process_load_send_without_unload(void*) {
  test_para p;
  reset_test_para(&p);
  p.open_cnt = p.load_cnt = p.send_cnt = p.close_cnt = 1;
  return run_para(&p);
}

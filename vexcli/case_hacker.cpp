// Robustness case: each row calls the service wrongly and must be refused; devices stay open.
#include "case_hacker.h"

#include <cstdlib>

#include "case_common.h"
#include "case_main.h"

namespace {

const char kLongNsid[] = "abcdefjhijklmnopqrstuvwxyzabcdefjhijklmnopqrstuvwxyzabcdefjhijklmnopqrstuvwxyz";
static_assert(sizeof kLongNsid == 79, "the long nsid has 78 characters");

// A row's verdict on its wrong call: 0 when the service refused it, as it must.
int refused(int ret) { return ret != 0 ? 0 : 1; }

// The row's wrong call, made once a device has opened into the row's fresh handle, which is
// never closed; 1 when the device does not open, as the row then never reaches its call.
template <typename WrongCall>
int refused_on_open_device(WrongCall call) {
  vdsp_device_handle handle{};
  if (zevo_cavdsp_open_device(0, &handle) != 0) return 1;
  return refused(call(&handle));
}

}  // namespace

const hacker_case_entry hacker_cases[kHackerCaseCount] = {
    {"run all hacker test cases", nullptr},
    {"vdsp_hacker_case_npe_device_open", vdsp_hacker_case_npe_device_open},
    {"vdsp_hacker_case_npe_device_send", vdsp_hacker_case_npe_device_send},
    {"vdsp_hacker_case_load_long_nsid", vdsp_hacker_case_load_long_nsid},
    {"vdsp_hacker_case_unload_long_nsid", vdsp_hacker_case_unload_long_nsid},
    {"vdsp_hacker_case_npe_device_close", vdsp_hacker_case_npe_device_close},
    {"vdsp_hacker_case_load_null_nsid", vdsp_hacker_case_load_null_nsid},
    {"vdsp_hacker_case_unload_null_nsid", vdsp_hacker_case_unload_null_nsid},
    {"vdsp_hacker_case_load_null_handle", vdsp_hacker_case_load_null_handle},
    {"vdsp_hacker_case_unload_null_handle", vdsp_hacker_case_unload_null_handle},
};

int vdsp_hacker_case_npe_device_open() {
  int ret = zevo_cavdsp_open_device(2, nullptr);
  VDSP_PRINT("hacker open device, ret:%d\n", ret);
  int result = refused(ret);
  ret = zevo_cavdsp_open_device(0, nullptr);
  VDSP_PRINT("hacker open device, ret:%d\n", ret);
  result |= refused(ret);
  // Not judged: type 2 may name a device of its own, which then stays open.
  vdsp_device_handle handle{};
  ret = zevo_cavdsp_open_device(2, &handle);
  VDSP_PRINT("hacker open device, ret:%d\n", ret);
  return result;
}

int vdsp_hacker_case_npe_device_send() {
  return refused_on_open_device([](vdsp_device_handle* handle) {
    return zevo_cavdsp_send_cmd(handle, nullptr, nullptr, nullptr, nullptr, 0, 3);
  });
}

int vdsp_hacker_case_load_long_nsid() {
  return refused_on_open_device([](vdsp_device_handle* handle) {
    return zevo_cavdsp_loadlibrary(handle, kLongNsid, nullptr);
  });
}

int vdsp_hacker_case_unload_long_nsid() {
  return refused_on_open_device(
      [](vdsp_device_handle* handle) { return zevo_cavdsp_unloadlibrary(handle, kLongNsid); });
}

int vdsp_hacker_case_npe_device_close() {
  return refused_on_open_device(
      [](vdsp_device_handle*) { return zevo_cavdsp_close_device(nullptr); });
}

int vdsp_hacker_case_load_null_nsid() {
  return refused_on_open_device(
      [](vdsp_device_handle* handle) { return zevo_cavdsp_loadlibrary(handle, nullptr, nullptr); });
}

int vdsp_hacker_case_unload_null_nsid() {
  return refused_on_open_device(
      [](vdsp_device_handle* handle) { return zevo_cavdsp_unloadlibrary(handle, nullptr); });
}

int vdsp_hacker_case_load_null_handle() {
  return refused_on_open_device(
      [](vdsp_device_handle*) { return zevo_cavdsp_loadlibrary(nullptr, nullptr, nullptr); });
}

int vdsp_hacker_case_unload_null_handle() {
  return refused_on_open_device(
      [](vdsp_device_handle*) { return zevo_cavdsp_unloadlibrary(nullptr, nullptr); });
}

int32_t test_hacker_case(void* args) {
  const auto* a = static_cast<const case_args*>(args);
  if (a == nullptr || a->argc < 3) {
    VDSP_PRINT("please input the second param:\n");
    for (int i = 0; i < kHackerCaseCount; ++i) VDSP_PRINT("\t%d : (%s) \n", i, hacker_cases[i].name);
    return 1;  // no selector: no row ran
  }
  const int selector = atoi(a->argv[2]);
  const unsigned row = static_cast<unsigned>(selector);
  if (row >= static_cast<unsigned>(kHackerCaseCount)) {
    VDSP_PRINT("no cases run,input fail[%d]\n", selector);
    return 1;
  }
  const unsigned first = row == 0 ? 1 : row;
  const unsigned last = row == 0 ? kHackerCaseCount - 1 : row;
  int32_t result = 0;
  for (unsigned i = first; i <= last; ++i) {
    VDSP_PRINT("\t%d : (%s) run:\n", static_cast<int>(i), hacker_cases[i].name);
    fflush(stdout);  // the row's answer, whatever it is, comes after its announcement
    if (hacker_cases[i].run() != 0) {
      VDSP_PRINT("\t%d : (%s) failed\n", static_cast<int>(i), hacker_cases[i].name);
      result = 1;
    }
  }
  return result;
}

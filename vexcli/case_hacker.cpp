// Robustness case: each row calls the service wrongly and ignores the answer; devices stay open.
#include "case_hacker.h"

#include <cstdlib>

#include "case_common.h"
#include "case_main.h"

namespace {

const char kLongNsid[] = "abcdefjhijklmnopqrstuvwxyzabcdefjhijklmnopqrstuvwxyzabcdefjhijklmnopqrstuvwxyz";
static_assert(sizeof kLongNsid == 79, "the long nsid has 78 characters");

// Opens a device into a fresh handle of the row; it is never closed.
vdsp_device_handle open_for_row() {
  vdsp_device_handle handle{};
  zevo_cavdsp_open_device(0, &handle);
  return handle;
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

void vdsp_hacker_case_npe_device_open() {
  int ret = zevo_cavdsp_open_device(2, nullptr);
  VDSP_PRINT("hacker open device, ret:%d\n", ret);
  ret = zevo_cavdsp_open_device(0, nullptr);
  VDSP_PRINT("hacker open device, ret:%d\n", ret);
  vdsp_device_handle handle{};
  ret = zevo_cavdsp_open_device(2, &handle);
  VDSP_PRINT("hacker open device, ret:%d\n", ret);
}

void vdsp_hacker_case_npe_device_send() {
  vdsp_device_handle handle = open_for_row();
  zevo_cavdsp_send_cmd(&handle, nullptr, nullptr, nullptr, nullptr, 0, 3);
}

void vdsp_hacker_case_load_long_nsid() {
  vdsp_device_handle handle = open_for_row();
  zevo_cavdsp_loadlibrary(&handle, kLongNsid, nullptr);
}

void vdsp_hacker_case_unload_long_nsid() {
  vdsp_device_handle handle = open_for_row();
  zevo_cavdsp_unloadlibrary(&handle, kLongNsid);
}

void vdsp_hacker_case_npe_device_close() {
  open_for_row();
  zevo_cavdsp_close_device(nullptr);
}

void vdsp_hacker_case_load_null_nsid() {
  vdsp_device_handle handle = open_for_row();
  zevo_cavdsp_loadlibrary(&handle, nullptr, nullptr);
}

void vdsp_hacker_case_unload_null_nsid() {
  vdsp_device_handle handle = open_for_row();
  zevo_cavdsp_unloadlibrary(&handle, nullptr);
}

void vdsp_hacker_case_load_null_handle() {
  open_for_row();
  zevo_cavdsp_loadlibrary(nullptr, nullptr, nullptr);
}

void vdsp_hacker_case_unload_null_handle() {
  open_for_row();
  zevo_cavdsp_unloadlibrary(nullptr, nullptr);
}

int32_t test_hacker_case(void* args) {
  const auto* a = static_cast<const case_args*>(args);
  if (a == nullptr || a->argc < 3) {
    VDSP_PRINT("please input the second param:\n");
    for (int i = 0; i < kHackerCaseCount; ++i) VDSP_PRINT("\t%d : (%s) \n", i, hacker_cases[i].name);
    return 0;
  }
  const int selector = atoi(a->argv[2]);
  const unsigned row = static_cast<unsigned>(selector);
  if (row >= static_cast<unsigned>(kHackerCaseCount)) {
    VDSP_PRINT("no cases run,input fail[%d]\n", selector);
    return 0;
  }
  const unsigned first = row == 0 ? 1 : row;
  const unsigned last = row == 0 ? kHackerCaseCount - 1 : row;
  for (unsigned i = first; i <= last; ++i) {
    VDSP_PRINT("\t%d : (%s) run:\n", static_cast<int>(i), hacker_cases[i].name);
    fflush(stdout);  // the row's answer, whatever it is, comes after its announcement
    hacker_cases[i].run();
  }
  return 0;
}

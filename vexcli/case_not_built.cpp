// Cases whose flows are not built yet: each says so and fails.
#include <cstdio>

#include "case_debug.h"
#include "case_unified.h"
#include "case_xnnc.h"
#include "case_xnnc_load_cmd_mix.h"
#include "case_ioctl.h"
#include "case_lib_switch.h"
#include "case_hacker.h"
#include "case_demo.h"

namespace {
// Prints the name it is given and returns 1, so any case run through it is counted as failed; each
// caller passes __func__, so the line names the case function itself.
int32_t not_built(const char* name) {
  printf("%s: case not built yet\n", name);
  return 1;
}
}  // namespace

// Each case below ignores its argument block and only reports, through not_built, that its flow is
// missing.
int32_t test_firmware_debug(void*) { return not_built(__func__); }
int32_t test_firmware_debug_unified(void*) { return not_built(__func__); }
int32_t test_lib_unified(void*) { return not_built(__func__); }
int32_t test_libadd_unified(void*) { return not_built(__func__); }
int32_t test_libsub_unified(void*) { return not_built(__func__); }
int32_t test_libmul_unified(void*) { return not_built(__func__); }
int32_t test_xnnc_faceskin_seg_unified(void*) { return not_built(__func__); }
int32_t test_xnnc_face_analyze_unified(void*) { return not_built(__func__); }
int32_t test_3lib_loop_unified(void*) { return not_built(__func__); }
// The rgb and demo-algorithm cases report here in the same way: one line, result 1.
int32_t test_rgb_remap(void*) { return not_built(__func__); }
int32_t test_xnnc_face_analyze(void*) { return not_built(__func__); }
int32_t test_xnnc_faceskin_seg(void*) { return not_built(__func__); }
int32_t test_xnnc_scene_detect(void*) { return not_built(__func__); }
int32_t test_xnnc_PortraitSegHP(void*) { return not_built(__func__); }
int32_t test_xnnc_PortraitSegLP(void*) { return not_built(__func__); }
int32_t test_fa_cmd_fss_load_user_powerhint(void*) { return not_built(__func__); }
int32_t test_fa_cmd_fss_load(void*) { return not_built(__func__); }
// The open-close, switch, hacker and demo-file cases end the same way, so a tag run that includes
// them always adds 1 per case to its fail figure.
int32_t test_kernel_open_close(void*) { return not_built(__func__); }
int32_t test_3lib_switch(void*) { return not_built(__func__); }
int32_t test_hacker_case(void*) { return not_built(__func__); }
int32_t test_demo_file(void*) { return not_built(__func__); }

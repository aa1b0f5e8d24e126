// vexcli case table, case list, tag runs and the command line.
#include "case_main.h"

#include <cstdio>
#include <cstdlib>

#include "case_common.h"
#include "case_debug.h"
#include "case_demo.h"
#include "case_hacker.h"
#include "case_ioctl.h"
#include "case_lib_function.h"
#include "case_lib_switch.h"
#include "case_unified.h"
#include "case_vdsp.h"
#include "case_xnnc.h"
#include "case_xnnc_load_cmd_mix.h"

const char* const vexcli_version = "V1.1.0-case-xnnc";

// Indexed by case_tag value, with one name per tag up to TAG_MAX; show_test_case and run_tag_case
// print from it.
const char* const tag_name[TAG_MAX + 1] = {
    "TAG_ALL",  "TAG_PROCESS_ALL", "TAG_SELECT", "TAG_DEBUG",    "TAG_PROCESS", "TAG_ALGO",
    "TAG_USER", "TAG_MONKEY",      "TAG_HACKER", "TAG_DEMO_BIN", "TAG_OTHERS",  "TAG_MAX",
};

// A case id is its index here. Rows 0 to 2 have no handler and only select tag runs in case_main.
const case_entry test_case[kCaseCount] = {
    {TAG_ALL, "run all (process + algo) test cases", nullptr},
    {TAG_PROCESS_ALL, "run all process test cases", nullptr},
    {TAG_SELECT, "run select tag test cases ", nullptr},
    {TAG_DEBUG, "vdsp core select", vdsp_core_select},
    {TAG_DEBUG, "test firmware debug(ca+dma)", test_firmware_debug},
    {TAG_DEBUG, "test firmware debug(ca+unified)", test_firmware_debug_unified},
    {TAG_PROCESS, "test vdsp only open close", test_process_only_open_close},
    {TAG_PROCESS, "test vdsp open load send unload close", test_process_load_send_unload},
    {TAG_PROCESS, "test vdsp standard process + power hint", test_process_powerhint},
    {TAG_PROCESS, "test vdsp standard process + power hint max", test_process_powerhint_max},
    {TAG_PROCESS, "test vdsp unsupport nsid, fail", test_process_send_unsupport_nsid},
    {TAG_PROCESS, "test 2 thread load different lib", test_process_2file_load_diff_lib},
    {TAG_PROCESS, "test 2 thread load same lib", test_process_2file_load_same_lib},
    {TAG_PROCESS, "test lib add(+) function", test_libadd},
    {TAG_PROCESS, "test lib sub(-) function", test_libsub},
    {TAG_PROCESS, "test lib mul(*) function", test_libmul},
    {TAG_PROCESS, "test lib small buffer(less than 16bytes)", test_lib_small_buffer},
    {TAG_PROCESS, "test lib noncache buffer", test_lib_noncache_buffer},
    {TAG_PROCESS, "test vdsp lib(ca+unified)", test_lib_unified},
    {TAG_PROCESS, "test vdsp libadd(ca+unified)", test_libadd_unified},
    {TAG_PROCESS, "test vdsp libsub(ca+unified)", test_libsub_unified},
    {TAG_PROCESS, "test vdsp libmul(ca+unified)", test_libmul_unified},
    {TAG_ALGO, "test rgb remap(ca+dma)", test_rgb_remap},
    {TAG_ALGO, "test face analysis(ca+dma)", test_xnnc_face_analyze},
    {TAG_ALGO, "test face skin seg(ca+dma)", test_xnnc_faceskin_seg},
    {TAG_ALGO, "test scene detect(ca+dma)", test_xnnc_scene_detect},
    {TAG_ALGO, "test portrait segment HP(ca+dma)", test_xnnc_PortraitSegHP},
    {TAG_ALGO, "test portrait segment LP(ca+dma)", test_xnnc_PortraitSegLP},
    {TAG_ALGO, "test face skin seg (ca+unified)", test_xnnc_faceskin_seg_unified},
    {TAG_ALGO, "test face analysis (ca+unified)", test_xnnc_face_analyze_unified},
    {TAG_USER, "test process Customize Cmd", test_process_customize},
    {TAG_USER, "test add/sub/mul 3lib loop(ca+unified)", test_3lib_loop_unified},
    {TAG_USER, "test fa cmd and fss load/unload mix(ca+dma)", test_fa_cmd_fss_load_user_powerhint},
    {TAG_USER, "test kernel open close api", test_kernel_open_close},
    {TAG_MONKEY, "test fa cmd and fss load/unload mix (ca+dma)", test_fa_cmd_fss_load},
    {TAG_MONKEY, "test 3lib switch(ca+dma)", test_3lib_switch},
    {TAG_HACKER, "test hacker case", test_hacker_case},
    {TAG_DEMO_BIN, "test demo(ca+dma)", test_demo_file},
};

namespace {
const char* verdict(int result) { return result == 0 ? "succeeded" : "failed"; }
}  // namespace

// Each row prints as its id, tag name and numeric tag, then its name; the id is what argv[1]
// takes.
int show_test_case() {
  printf("Case List: (ID / Name)(version:%s)\n", vexcli_version);
  for (int id = 0; id < kCaseCount; ++id) {
    const case_entry& e = test_case[id];
    printf("\t%d : (%s:%d) %s\n", id, tag_name[e.tag], static_cast<int>(e.tag), e.name);
  }
  return 0;
}

int run_tag_case(case_tag tag, case_args* args) {
  return run_tag_case_in(test_case, kCaseCount, tag, args);
}

// Runs, in table order, every row from 1 on whose tag matches and whose handler is set, handing
// each the same args; row 0 is never run. Each result goes to fail, whose sum is printed under
// case fail and whose result is returned.
int run_tag_case_in(const case_entry* table, int count, case_tag tag, case_args* args) {
  int pass = 0;
  result_sum fail;
  for (int id = 1; id < count; ++id) {
    const case_entry& e = table[id];
    if (e.tag != tag || e.handler == nullptr) continue;
    printf("\n*************************************\n");
    printf("case id(%d:%s)\n", id, e.name);
    const int result = e.handler(args);
    printf("case id(%d):%s\n", id, verdict(result));
    if (result == 0) ++pass;
    fail.add(result);
  }
  // Guards the tag_name lookup against a tag outside the enum.
  const char* name = tag >= TAG_ALL && tag <= TAG_MAX ? tag_name[tag] : "";
  printf("Run case tag(%s), case pass:%d,  case fail:%d\n", name, pass, static_cast<int>(fail.sum()));
  return fail.result();
}

int case_main(int argc, char** argv) {
  // The copy below fills args.argv with one word per argument, so a longer command line is refused
  // first.
  if (argc > kCaseArgvMax) {
    printf("too many arguments: %d words, at most %d\n", argc, kCaseArgvMax);
    return 1;
  }
  case_args args{};
  args.argc = argc;
  for (int i = 0; i < argc; ++i) args.argv[i] = argv[i];

  // With no case id, the list is shown and the run counts as a success.
  if (argc <= 1) {
    printf("please input vexcli **\n");
    show_test_case();
    return 0;
  }
  // atoi gives 0 for a non-number, which selects row 0, the TAG_ALL run.
  const int id = atoi(argv[1]);
  printf("test caseid :%d\n", id);
  if (id < 0 || id >= kCaseCount) {
    printf("caseid exceed range\n");
    return 1;
  }
  const case_entry& row = test_case[id];
  int result = 0;
  // What runs follows the row's tag, not its id: the three run-all rows start tag runs, and any
  // other row calls its handler once.
  switch (row.tag) {
    case TAG_ALL: {
      // Stored first so the process cases run before the algo cases, since the two operands of |
      // have no set order.
      const int process = run_tag_case(TAG_PROCESS, &args);
      result = process | run_tag_case(TAG_ALGO, &args);
      break;
    }
    case TAG_PROCESS_ALL:
      result = run_tag_case(TAG_PROCESS, &args);
      break;
    case TAG_SELECT: {
      if (argc < 3) {
        printf("please input vexcli 2 *(tag)\n");
        return 1;
      }
      const int tag = atoi(argv[2]);
      // Only TAG_SELECT through TAG_OTHERS are accepted. TAG_SELECT itself matches only row 2,
      // which has no handler, so it runs no case.
      if (tag > TAG_OTHERS || tag < TAG_SELECT) {
        printf("case tag exceed range\n");
        return 1;
      }
      result = run_tag_case(static_cast<case_tag>(tag), &args);
      break;
    }
    default:
      result = row.handler(&args);
      break;
  }
  printf("\n case id: %d (%s) :%s\n", id, row.name, verdict(result));
  // Any non-zero result, including a handler's negative usage return, becomes exit code 1.
  return result == 0 ? 0 : 1;
}

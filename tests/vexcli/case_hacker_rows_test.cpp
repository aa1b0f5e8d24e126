// vexcli robustness rows against a service that accepts every call: a wrong call that is not refused fails its row.
#include <gtest/gtest.h>

#include <string>

#include "case_hacker.h"
#include "case_main.h"
#include "quorin/vdsp_client.h"
#include "vexcli_fixture.h"

// The service calls of the rows, defined here in place of the service library's: each one succeeds.
extern "C" {
int zevo_cavdsp_open_device(int, vdsp_device_handle*) { return 0; }
int zevo_cavdsp_send_cmd(vdsp_device_handle*, const char*, zevo_vdsp_client_inout*, zevo_vdsp_client_inout*,
                         zevo_vdsp_client_inout*, uint32_t, uint32_t) {
  return 0;
}
int zevo_cavdsp_loadlibrary(vdsp_device_handle*, const char*, zevo_vdsp_client_inout*) { return 0; }
int zevo_cavdsp_unloadlibrary(vdsp_device_handle*, const char*) { return 0; }
int zevo_cavdsp_close_device(vdsp_device_handle*) { return 0; }
}

namespace {

class AcceptingService : public testing::TestWithParam<int> {};

TEST_P(AcceptingService, ARowWhoseWrongCallSucceedsFails) {
  const int row = GetParam();
  const std::string selector = std::to_string(row);
  char program[] = "vexcli", id[] = "36";
  case_args args{3, {program, id, const_cast<char*>(selector.c_str())}};
  testing::internal::CaptureStdout();
  EXPECT_EQ(test_hacker_case(&args), 1);
  const std::string out = vexcli_test::NormaliseLines(testing::internal::GetCapturedStdout());
  const std::string head = "[test_hacker_case:L] \t" + selector + " : (" + hacker_cases[row].name + ") ";
  std::string expected = head + "run:\n";
  if (row == 1)
    for (int i = 0; i < 3; ++i) expected += "[vdsp_hacker_case_npe_device_open:L] hacker open device, ret:0\n";
  EXPECT_EQ(out, expected + head + "failed\n");
}

INSTANTIATE_TEST_SUITE_P(Rows, AcceptingService, testing::Range(1, kHackerCaseCount));

}  // namespace

// The VDSP service stand-in's operations for the demo cases: remap, gen, and the debug answers.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "demo_golden.h"
#include "memfd_buffer.h"
#include "quorin/vdsp_client.h"
#include "quorin_sim.h"
#include "vexcli_fixture.h"

namespace {

using vexcli_test::Buffer;

// Opens device 0 for each test. Load puts the library image for `op` and `param` into a memfd
// buffer and loads it under the nsid "demo"; the image buffer is destroyed as soon as Load
// returns.
class DemoOps : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(zevo_cavdsp_open_device(0, &handle), 0); }
  void TearDown() override { zevo_cavdsp_close_device(&handle); }
  int Load(const std::string& op, uint32_t param) {
    Buffer image(vexcli_test::LibraryImage(op, param));
    return zevo_cavdsp_loadlibrary(&handle, "demo", &image.desc);
  }
  vdsp_device_handle handle{};
};

// With key 0xE00, each group of four words is rotated by one and XORed with the key. Out word 0 is
// in word 1: 0xF8360B82 ^ 0xE00 = 0xF8360582. Out words 1 to 3 come from in words 2, 3 and 0. In
// the second group, out word 4 takes in word 5, and out word 5 takes a word past the end.
TEST_F(DemoOps, RemapRotatesEachGroupOfFourWordsAndAppliesTheKey) {
  ASSERT_EQ(Load("remap", 0x00000E00u), 0);
  const uint32_t words[6] = {0x60781603u, 0xF8360B82u, 0x56138460u, 0x00866178u, 0x11111111u, 0x22222222u};
  // The 26 bytes hold six whole words and the two trailing bytes "xy".
  Buffer in(std::string(reinterpret_cast<const char*>(words), sizeof words) + "xy");  // 26 bytes: 6 whole words
  Buffer out(26, 0xEE);
  ASSERT_EQ(zevo_cavdsp_send_cmd(&handle, "demo", &in.desc, &out.desc, nullptr, 0, 0), 0);
  EXPECT_EQ(out.word(0), 0xF8360582u);
  EXPECT_EQ(out.word(1), 0x56138460u ^ 0xE00u);
  EXPECT_EQ(out.word(2), 0x00866178u ^ 0xE00u);
  EXPECT_EQ(out.word(3), 0x60781603u ^ 0xE00u);
  EXPECT_EQ(out.word(4), 0x22222222u ^ 0xE00u);
  EXPECT_EQ(out.word(5), 0x00000E00u);  // its source word lies past the end: 0
  EXPECT_EQ(out.bytes()[24], 0xEE);       // bytes past the whole words are left alone
  // A send without an output descriptor must fail with QUORIN_EOP.
  EXPECT_EQ(zevo_cavdsp_send_cmd(&handle, "demo", &in.desc, nullptr, nullptr, 0, 0), QUORIN_EOP);
}

// Param bits 1 and 3 pick positions. Position 1 is the output buffer, and positions 2 and 3 are
// the two extra descriptors in order. The seed 0x21 is the input's first byte, and the input
// itself must stay unchanged.
TEST_F(DemoOps, GenFillsTheSelectedPositionsFromTheFirstInputByte) {
  ASSERT_EQ(Load("gen", (1u << 1) | (1u << 3)), 0);
  Buffer in(std::string("\x21rest"));
  Buffer out(300);
  Buffer extra[2] = {Buffer(8, 0x77), Buffer(600)};
  // These are copies of the descriptors; the Buffers still own the fds and mappings.
  zevo_vdsp_client_inout descs[2] = {extra[0].desc, extra[1].desc};
  ASSERT_EQ(zevo_cavdsp_send_cmd(&handle, "demo", &in.desc, &out.desc, descs, 2, 0), 0);
  EXPECT_EQ(out.str(), vexcli_test::GenBytes(300, 0x21, 1));
  EXPECT_EQ(extra[0].str(), std::string(8, '\x77'));  // position 2 not selected
  EXPECT_EQ(extra[1].str(), vexcli_test::GenBytes(600, 0x21, 3));
  EXPECT_EQ(in.str(), "\x21rest");
}

// Bit 31 turns on spoiling and bit 2 picks the first extra descriptor. With no input the seed is
// 0, which gives GenBytes(5, 0, 2, true). The unpicked output stays zero. Sending while position 2
// is picked but has no descriptor gives QUORIN_EOP.
TEST_F(DemoOps, GenSpoilsTheLastByteAndFailsOnAMissingSelectedBuffer) {
  ASSERT_EQ(Load("gen", 0x80000000u | (1u << 2)), 0);
  Buffer out(4), extra(5);
  ASSERT_EQ(zevo_cavdsp_send_cmd(&handle, "demo", nullptr, &out.desc, &extra.desc, 1, 0), 0);
  EXPECT_EQ(extra.str(), vexcli_test::GenBytes(5, 0, 2, /*spoil=*/true));
  EXPECT_EQ(out.str(), std::string(4, '\0'));
  EXPECT_EQ(zevo_cavdsp_send_cmd(&handle, "demo", nullptr, &out.desc, nullptr, 0, 0), QUORIN_EOP);
}

// One table row: the debug number and level, sent as two int32 values in the input, and the result
// code both send paths must return.
struct DebugAnswer {
  int32_t num, level;
  int result;
};

class DebugAnswers : public DemoOps, public testing::WithParamInterface<DebugAnswer> {};

// No library is loaded because "debug" needs none. zevo_vdsp_send_command_directly takes the
// handle by value and must give the same answer as zevo_cavdsp_send_cmd.
TEST_P(DebugAnswers, FollowNumberAndLevel) {
  const DebugAnswer& c = GetParam();
  const int32_t block[2] = {c.num, c.level};
  Buffer in(std::string(reinterpret_cast<const char*>(block), sizeof block));
  Buffer out(64);
  EXPECT_EQ(zevo_cavdsp_send_cmd(&handle, "debug", &in.desc, &out.desc, nullptr, 0, 1), c.result);
  EXPECT_EQ(zevo_vdsp_send_command_directly(handle, "debug", &in.desc, &out.desc, nullptr, 0, 2), c.result);
}

// In the table, number 3 takes level 0 but not 2, number 5 takes levels 0 to 7 but rejects 8 and
// -1, and number 4 answers QUORIN_EOP.
INSTANTIATE_TEST_SUITE_P(Table, DebugAnswers,
                         testing::Values(DebugAnswer{1, 0, QUORIN_OK}, DebugAnswer{3, 0, QUORIN_OK},
                                         DebugAnswer{3, 2, QUORIN_EINVAL}, DebugAnswer{4, 0, QUORIN_EOP},
                                         DebugAnswer{5, 0, QUORIN_OK}, DebugAnswer{5, 7, QUORIN_OK},
                                         DebugAnswer{5, 8, QUORIN_EINVAL}, DebugAnswer{5, -1, QUORIN_EINVAL},
                                         DebugAnswer{9, 0, QUORIN_OK}));

}  // namespace

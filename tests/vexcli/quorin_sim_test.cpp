// The VDSP service stand-in: devices, loads, operations, debug answers, service memory, misuse, threads.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "memfd_buffer.h"
#include "quorin/vdsp_client.h"
#include "quorin_sim.h"
#include "vexcli_fixture.h"

namespace {

using vexcli_test::Buffer;

// A Buffer that holds the library image for `op` and `param`. The image is built twice, once in
// the base initializer for its size and once here for its bytes. LibraryImage must therefore give
// the same bytes both times for the same arguments.
struct Image : Buffer {
  explicit Image(const std::string& op, uint32_t param = 0)
      : Buffer(static_cast<uint32_t>(vexcli_test::LibraryImage(op, param).size())) {
    const std::string bytes = vexcli_test::LibraryImage(op, param);
    memcpy(desc.viraddr, bytes.data(), bytes.size());
  }
};

// Opens device 0 before each test and closes it afterwards; an ASSERT failure in SetUp skips the
// test body.
class QuorinSim : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(zevo_cavdsp_open_device(0, &handle), 0); }
  void TearDown() override { zevo_cavdsp_close_device(&handle); }
  vdsp_device_handle handle{};
};

// One operation row: the image's op and param, the fill bytes of the input and of the single
// argument buffer, and the expected values of output bytes 0 and 62 (`first`) and byte 63
// (`last`).
struct OpCase {
  const char* op;
  uint32_t param;
  uint8_t in, arg;
  uint8_t first, last;  // expected output bytes
};

class QuorinOps : public QuorinSim, public ::testing::WithParamInterface<OpCase> {};

// All three buffers are 64 bytes, so every byte is computed. Checking bytes 0, 62 and 63 shows
// where the param acts: in the add row with param 1 only byte 63 differs, 54 against 53. The final
// unload must also succeed.
TEST_P(QuorinOps, ComputesEveryByte) {
  const OpCase& c = GetParam();
  Image image(c.op, c.param);
  Buffer in(64, c.in), out(64, 0), arg(64, c.arg);
  ASSERT_EQ(zevo_cavdsp_loadlibrary(&handle, "lib", &image.desc), 0);
  ASSERT_EQ(zevo_cavdsp_send_cmd(&handle, "lib", &in.desc, &out.desc, &arg.desc, 1, 0), 0);
  EXPECT_EQ(out.bytes()[0], c.first);
  EXPECT_EQ(out.bytes()[62], c.first);
  EXPECT_EQ(out.bytes()[63], c.last);
  EXPECT_EQ(zevo_cavdsp_unloadlibrary(&handle, "lib"), 0);
}

// Results wrap modulo 256: 200 + 100 = 300 gives 44, and 3 - 5 gives 254. mul gives 5 * 35 = 175,
// and copy ignores the argument and keeps 7.
INSTANTIATE_TEST_SUITE_P(Operations, QuorinOps,
                         ::testing::Values(OpCase{"add", 0, 18, 35, 53, 53},
                                           OpCase{"sub", 0, 87, 35, 52, 52},
                                           OpCase{"mul", 0, 5, 35, 175, 175},
                                           OpCase{"add", 0, 200, 100, 44, 44},
                                           OpCase{"sub", 0, 3, 5, 254, 254},
                                           OpCase{"add", 1, 18, 35, 53, 54},
                                           OpCase{"copy", 0, 7, 1, 7, 7}));

// Sizes 16, 32 and 8 mean only the smallest, 8, is processed: byte 7 is 1 + 2 = 3 and byte 8 keeps
// its 0. A missing argument or a null input gives QUORIN_EOP. A count of 1 with a null argument
// array gives QUORIN_EINVAL instead.
TEST_F(QuorinSim, OperationsUseTheSmallestBufferAndNeedAllThree) {
  Image image("add");
  Buffer in(16, 1), out(32, 0), arg(8, 2);
  ASSERT_EQ(zevo_cavdsp_loadlibrary(&handle, "lib", &image.desc), 0);
  ASSERT_EQ(zevo_cavdsp_send_cmd(&handle, "lib", &in.desc, &out.desc, &arg.desc, 1, 0), 0);
  EXPECT_EQ(out.bytes()[7], 3);
  EXPECT_EQ(out.bytes()[8], 0);
  EXPECT_EQ(zevo_cavdsp_send_cmd(&handle, "lib", &in.desc, &out.desc, nullptr, 0, 0), QUORIN_EOP);
  EXPECT_EQ(zevo_cavdsp_send_cmd(&handle, "lib", nullptr, &out.desc, &arg.desc, 1, 0), QUORIN_EOP);
  EXPECT_EQ(zevo_cavdsp_send_cmd(&handle, "lib", &in.desc, &out.desc, nullptr, 1, 0), QUORIN_EINVAL);
}

// An nsid that was never loaded gives QUORIN_ENOENT. "debug" works without a load: it reads num
// and level from the first two int32 values of the input and writes a zero-terminated line naming
// both. It also accepts all-null buffers.
TEST_F(QuorinSim, SendNeedsALoadedLibraryExceptForDebug) {
  Buffer in(16), out(64, 0xff);
  EXPECT_EQ(zevo_cavdsp_send_cmd(&handle, "testunsupportlib", &in.desc, &out.desc, nullptr, 0, 1),
            QUORIN_ENOENT);
  const int32_t params[2] = {5, 2};
  memcpy(in.bytes(), params, sizeof params);
  EXPECT_EQ(zevo_cavdsp_send_cmd(&handle, "debug", &in.desc, &out.desc, nullptr, 0, 1), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(out.bytes()), "vdsp debug num:5 level:2");
  EXPECT_EQ(zevo_cavdsp_send_cmd(&handle, "debug", nullptr, nullptr, nullptr, 0, 1), 0);
  EXPECT_EQ(zevo_vdsp_send_command_directly(handle, "debug", &in.desc, &out.desc, nullptr, 0, 2), 0);
}

// Two handles on device 0 load the same nsid. Unloading through `handle` leaves the copy on
// `other` usable, and a second unload gives QUORIN_ENOENT. TearDown closes `handle`, and `other`
// is closed here.
TEST_F(QuorinSim, UnloadRemovesTheLibraryOfThisDeviceOnly) {
  Image image("noop");
  vdsp_device_handle other{};
  ASSERT_EQ(zevo_cavdsp_open_device(0, &other), 0);
  ASSERT_EQ(zevo_cavdsp_loadlibrary(&handle, "test_lib", &image.desc), 0);
  ASSERT_EQ(zevo_cavdsp_loadlibrary(&other, "test_lib", &image.desc), 0);
  EXPECT_EQ(zevo_cavdsp_unloadlibrary(&handle, "test_lib"), 0);
  EXPECT_EQ(zevo_cavdsp_unloadlibrary(&handle, "test_lib"), QUORIN_ENOENT);
  EXPECT_EQ(zevo_cavdsp_send_cmd(&handle, "test_lib", nullptr, nullptr, nullptr, 0, 0), QUORIN_ENOENT);
  EXPECT_EQ(zevo_cavdsp_send_cmd(&other, "test_lib", nullptr, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(zevo_cavdsp_close_device(&other), 0);
}

// An unknown op, a buffer of 0x11 bytes, a good image whose descriptor size is cut to 8, and a
// zero-initialized descriptor must each give QUORIN_EBADIMG.
TEST_F(QuorinSim, RejectsBadImages) {
  Image unknown("frobnicate");
  EXPECT_EQ(zevo_cavdsp_loadlibrary(&handle, "lib", &unknown.desc), QUORIN_EBADIMG);
  Buffer garbage(64, 0x11);
  EXPECT_EQ(zevo_cavdsp_loadlibrary(&handle, "lib", &garbage.desc), QUORIN_EBADIMG);
  Image good("add");
  // The copy shares the fd and mapping of `good`; only its size field changes.
  zevo_vdsp_client_inout shortened = good.desc;
  shortened.size = 8;
  EXPECT_EQ(zevo_cavdsp_loadlibrary(&handle, "lib", &shortened), QUORIN_EBADIMG);
  zevo_vdsp_client_inout empty{};
  EXPECT_EQ(zevo_cavdsp_loadlibrary(&handle, "lib", &empty), QUORIN_EBADIMG);
}

// A descriptor that claims 4096 bytes over a 16-byte memfd, or one whose fd is -1, gives
// QUORIN_EBADBUF even though the library is loaded.
TEST_F(QuorinSim, RejectsDescriptorsLargerThanTheirBuffer) {
  Image image("add");
  Buffer in(16), out(16), arg(16);
  ASSERT_EQ(zevo_cavdsp_loadlibrary(&handle, "lib", &image.desc), 0);
  zevo_vdsp_client_inout big = out.desc;
  big.size = 4096;
  EXPECT_EQ(zevo_cavdsp_send_cmd(&handle, "lib", &in.desc, &big, &arg.desc, 1, 0), QUORIN_EBADBUF);
  zevo_vdsp_client_inout closed = in.desc;
  closed.fd = -1;
  EXPECT_EQ(zevo_cavdsp_send_cmd(&handle, "lib", &closed, &out.desc, &arg.desc, 1, 0), QUORIN_EBADBUF);
}

// This test has no fixture. It covers null handles and null out-params, device id 2
// (QUORIN_ENODEV), a zeroed handle that was never opened, and an nsid of 78 characters, which both
// load and unload reject.
TEST(QuorinSimMisuse, NullAndUnknownHandlesNullAndLongNsids) {
  const char* long_nsid = "abcdefjhijklmnopqrstuvwxyzabcdefjhijklmnopqrstuvwxyzabcdefjhijklmnopqrstuvwxyz";
  EXPECT_EQ(zevo_cavdsp_open_device(0, nullptr), QUORIN_EINVAL);
  vdsp_device_handle h{};
  EXPECT_EQ(zevo_cavdsp_open_device(2, &h), QUORIN_ENODEV);
  EXPECT_EQ(zevo_cavdsp_close_device(nullptr), QUORIN_EINVAL);
  EXPECT_EQ(zevo_cavdsp_close_device(&h), QUORIN_ENODEV);
  // Asking for the fd of an unopened or null handle must give a negative value.
  EXPECT_LT(zevo_cavdsp_get_device_fd(&h), 0);
  EXPECT_LT(zevo_cavdsp_get_device_fd(nullptr), 0);
  EXPECT_EQ(zevo_cavdsp_power_hint(nullptr, 5, 0), QUORIN_EINVAL);
  EXPECT_EQ(zevo_cavdsp_loadlibrary(nullptr, nullptr, nullptr), QUORIN_EINVAL);
  EXPECT_EQ(zevo_cavdsp_unloadlibrary(nullptr, nullptr), QUORIN_EINVAL);
  EXPECT_EQ(zevo_cavdsp_send_cmd(nullptr, "debug", nullptr, nullptr, nullptr, 0, 0), QUORIN_EINVAL);

  ASSERT_EQ(zevo_cavdsp_open_device(0, &h), 0);
  Image image("noop");
  EXPECT_EQ(zevo_cavdsp_loadlibrary(&h, long_nsid, &image.desc), QUORIN_EINVAL);
  EXPECT_EQ(zevo_cavdsp_unloadlibrary(&h, long_nsid), QUORIN_EINVAL);
  EXPECT_EQ(zevo_cavdsp_loadlibrary(&h, nullptr, &image.desc), QUORIN_EINVAL);
  EXPECT_EQ(zevo_cavdsp_loadlibrary(&h, "lib", nullptr), QUORIN_EINVAL);
  EXPECT_EQ(zevo_cavdsp_unloadlibrary(&h, nullptr), QUORIN_EINVAL);
  EXPECT_EQ(zevo_cavdsp_send_cmd(&h, nullptr, nullptr, nullptr, nullptr, 0, 3), QUORIN_EINVAL);
  EXPECT_EQ(zevo_cavdsp_send_cmd(&h, "debug", nullptr, nullptr, nullptr, 0, 4), QUORIN_EINVAL);
  // power_hint accepts the pairs (6, 0) and (6, 1) and rejects (7, 0) and (5, 2).
  EXPECT_EQ(zevo_cavdsp_power_hint(&h, 6, 0), 0);
  EXPECT_EQ(zevo_cavdsp_power_hint(&h, 6, 1), 0);
  EXPECT_EQ(zevo_cavdsp_power_hint(&h, 7, 0), QUORIN_EINVAL);
  EXPECT_EQ(zevo_cavdsp_power_hint(&h, 5, 2), QUORIN_EINVAL);
  // Flipping one bit of word 1 makes the handle unknown, so closing it gives QUORIN_ENODEV. The
  // real handle closes once; a second close and a later direct send both give QUORIN_ENODEV.
  vdsp_device_handle forged = h;
  forged.word[1] ^= 1;
  EXPECT_EQ(zevo_cavdsp_close_device(&forged), QUORIN_ENODEV);
  EXPECT_EQ(zevo_cavdsp_close_device(&h), 0);
  EXPECT_EQ(zevo_cavdsp_close_device(&h), QUORIN_ENODEV);
  EXPECT_EQ(zevo_vdsp_send_command_directly(h, "debug", nullptr, nullptr, nullptr, 0, 0), QUORIN_ENODEV);
}

// Service memory is allocated against the device fd. The returned pointer is what
// zevo_vdsp_free_mem takes, while `fd` and `addr` describe the mapping to fill and send.
TEST_F(QuorinSim, ServiceMemoryNeedsAnOpenDevice) {
  const int device_fd = zevo_cavdsp_get_device_fd(&handle);
  ASSERT_GE(device_fd, 0);
  int32_t fd = 0;
  void* addr = nullptr;
  void* mem = zevo_vdsp_alloc_mem(4096, 0, &fd, &addr, device_fd);
  ASSERT_NE(mem, nullptr);
  ASSERT_GE(fd, 0);
  ASSERT_NE(addr, nullptr);
  memset(addr, 0x5a, 4096);

  // Service memory serves as descriptors of a command.
  Image image("copy");
  // This descriptor is built by hand over the service memory instead of a Buffer. The copy op is
  // sent with no argument descriptor and still succeeds.
  zevo_vdsp_client_inout in{};
  in.fd = fd;
  in.viraddr = addr;
  in.size = 4096;
  in.flag = 5;
  Buffer out(4096);
  ASSERT_EQ(zevo_cavdsp_loadlibrary(&handle, "lib", &image.desc), 0);
  ASSERT_EQ(zevo_cavdsp_send_cmd(&handle, "lib", &in, &out.desc, nullptr, 0, 0), 0);
  EXPECT_EQ(out.bytes()[4095], 0x5a);
  zevo_vdsp_free_mem(mem);

  // Each failed allocation returns null. A device fd of -1 also sets `fd` to -1 and `addr` to
  // null. A zero size or a null fd pointer fails the same way.
  EXPECT_EQ(zevo_vdsp_alloc_mem(4096, 0, &fd, &addr, -1), nullptr);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(addr, nullptr);
  EXPECT_EQ(zevo_vdsp_alloc_mem(0, 0, &fd, &addr, device_fd), nullptr);
  EXPECT_EQ(zevo_vdsp_alloc_mem(16, 0, nullptr, &addr, device_fd), nullptr);
  int stranger = 0;
  zevo_vdsp_free_mem(&stranger);  // unknown handles are ignored
  zevo_vdsp_free_mem(nullptr);
}

// A rule "op:nsid:n" counts the calls that match it, with * matching any nsid; the n-th match and
// every later one return QUORIN_EINJECTED. Tracing send:lib:2: the first lib send passes, the
// debug send does not count, and both the second lib send and the direct send fail. Tracing
// load:*:3: loads one and two (lib, other) pass, and loads three and four fail.
TEST_F(QuorinSim, FailureRulesFailTheNthMatchingCallAndEveryLaterOne) {
  Image image("noop");
  ASSERT_TRUE(vexcli_test::SetServiceFailures("send:lib:2,load:*:3"));
  EXPECT_EQ(zevo_cavdsp_loadlibrary(&handle, "lib", &image.desc), 0);
  EXPECT_EQ(zevo_cavdsp_send_cmd(&handle, "lib", nullptr, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(zevo_cavdsp_send_cmd(&handle, "debug", nullptr, nullptr, nullptr, 0, 0), 0);  // another nsid
  EXPECT_EQ(zevo_cavdsp_send_cmd(&handle, "lib", nullptr, nullptr, nullptr, 0, 0), QUORIN_EINJECTED);
  EXPECT_EQ(zevo_vdsp_send_command_directly(handle, "lib", nullptr, nullptr, nullptr, 0, 0), QUORIN_EINJECTED);
  EXPECT_EQ(zevo_cavdsp_loadlibrary(&handle, "other", &image.desc), 0);
  EXPECT_EQ(zevo_cavdsp_loadlibrary(&handle, "lib", &image.desc), QUORIN_EINJECTED);
  EXPECT_EQ(zevo_cavdsp_loadlibrary(&handle, "other", &image.desc), QUORIN_EINJECTED);
  // An injected failure does nothing: the library stays loaded.
  EXPECT_EQ(zevo_cavdsp_unloadlibrary(&handle, "other"), 0);

  // open:*:1 fails the first open and leaves the handle word at 0. power:*:2 lets the first hint
  // through and fails the second.
  ASSERT_TRUE(vexcli_test::SetServiceFailures("open:*:1,power:*:2"));
  vdsp_device_handle none{};
  EXPECT_EQ(zevo_cavdsp_open_device(0, &none), QUORIN_EINJECTED);
  EXPECT_EQ(none.word[0], 0u);
  EXPECT_EQ(zevo_cavdsp_power_hint(&handle, 5, 0), 0);
  EXPECT_EQ(zevo_cavdsp_power_hint(&handle, 5, 1), QUORIN_EINJECTED);

  // Rules end with a new list; a malformed one sets none.
  for (const char* bad : {"send:lib", "fly:*:1", "send:*:0", "send::1", "send:*:2x", "send:*:-1", "send:*:1,"}) {
    // Each malformed list is refused. The power hint still succeeds even though power:*:2 had
    // already been reached, which shows that no rule stays in force.
    EXPECT_FALSE(vexcli_test::SetServiceFailures(bad)) << bad;
    EXPECT_EQ(zevo_cavdsp_power_hint(&handle, 5, 0), 0) << bad;
  }
  // The injected alloc failure sets `fd` to -1 and `addr` to null, even though `addr` started out
  // pointing at `fd`.
  ASSERT_TRUE(vexcli_test::SetServiceFailures("alloc:*:1"));
  int32_t fd = 0;
  void* addr = &fd;
  EXPECT_EQ(zevo_vdsp_alloc_mem(64, 0, &fd, &addr, zevo_cavdsp_get_device_fd(&handle)), nullptr);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(addr, nullptr);
  // An empty list is accepted and sets no rules, so the lib send passes again.
  ASSERT_TRUE(vexcli_test::SetServiceFailures(""));
  EXPECT_EQ(zevo_cavdsp_send_cmd(&handle, "lib", nullptr, nullptr, nullptr, 0, 0), 0);
}

// Eight threads each run 50 rounds of open, load under one shared nsid, send, unload and close on
// their own device. Odd threads add (3 + 4 = 7) and even threads multiply (3 * 4 = 12), so a
// library crossed between devices shows up as a wrong byte 255. Return codes are ORed, so any
// nonzero call marks that round as one failure. Each thread writes only its own slot of
// `failures`.
TEST(QuorinSimThreads, ConcurrentCallersEachWithTheirOwnDevice) {
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      Image image(t % 2 ? "add" : "mul");
      Buffer in(256, 3), out(256), arg(256, 4);
      const uint8_t expected = t % 2 ? 7 : 12;
      for (int round = 0; round < 50; ++round) {
        vdsp_device_handle h{};
        int rc = zevo_cavdsp_open_device(0, &h);
        rc |= zevo_cavdsp_loadlibrary(&h, "same_nsid", &image.desc);
        rc |= zevo_cavdsp_send_cmd(&h, "same_nsid", &in.desc, &out.desc, &arg.desc, 1, 0);
        rc |= zevo_cavdsp_unloadlibrary(&h, "same_nsid");
        rc |= zevo_cavdsp_close_device(&h);
        if (rc != 0 || out.bytes()[255] != expected) ++failures[t];
      }
    });
  }
  // All threads are joined before `failures` is read.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace

// Library golden-value cases: fill, run one library once, compare every output byte.
#include "case_lib_function.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "case_common.h"
#include "case_mem.h"

namespace {

// Names are copied with one byte held back, so they stay terminated.
constexpr size_t kNameSize = 32;

struct LibCase {
  const char* libname;
  uint32_t cache, priority, in_value, arg_value, golden_value, size;
};

// Copies the row into a fresh lib_case_para. name outlives the call, and the fields the row lacks
// (loop, delay, the step flags) stay zero; test_lib_process does not read them.
int32_t run_lib_case(const LibCase& c) {
  auto para = std::make_unique<lib_case_para>();
  std::array<char, kNameSize> name{};
  strncpy(name.data(), c.libname, kNameSize - 1);
  para->libname = name.data();
  para->cache = c.cache;
  para->priority = c.priority;
  para->in_value = c.in_value;
  para->arg_value = c.arg_value;
  para->golden_value = c.golden_value;
  para->size = c.size;
  return test_lib_process(para.get());
}

}  // namespace

// Fills input with in_value and argument with arg_value byte by byte, so only the low 8 bits count
// (0x112 fills 0x12). It then runs open, load, send, unload and close once and returns the code of
// the first step that fails.
int32_t test_lib_process(void* arg) {
  const auto* para = static_cast<const lib_case_para*>(arg);
  if (para == nullptr || para->libname == nullptr) return 1;
  char nsid[kNameSize] = {};
  strncpy(nsid, para->libname, kNameSize - 1);
  const uint32_t size = para->size;
  std::vector<uint8_t> golden(size, static_cast<uint8_t>(para->golden_value));

  // Starts at 1 so that a missing buffer or image returns 1; only a full byte match sets it to 0.
  int32_t result = 1;
  // Declared in reverse order of freeing: image, argument, output, input.
  ext_mem_buffer input, output, argument, image;
  if (!input.alloc(size, para->cache) || !output.alloc(size, para->cache) ||
      !argument.alloc(size, para->cache))
    return result;
  image.handle = alloc_read_buf_data(&image.desc, para->libname);
  if (image.handle == nullptr || image.desc.viraddr == nullptr) return result;

  memset(input.bytes(), static_cast<int>(para->in_value & 0xff), size);
  memset(argument.bytes(), static_cast<int>(para->arg_value & 0xff), size);
  memset(output.bytes(), 0, size);
  // With cached buffers the CPU's writes are flushed so the command sees them, and after the close
  // the output is invalidated before it is read.
  if (para->cache != 0) {
    zevo_flush_ext_mem(input.handle, input.desc.viraddr, nullptr, size);
    zevo_flush_ext_mem(output.handle, output.desc.viraddr, nullptr, size);
    zevo_flush_ext_mem(argument.handle, argument.desc.viraddr, nullptr, size);
    zevo_flush_ext_mem(image.handle, image.desc.viraddr, nullptr, image.desc.size);
  }

  vdsp_device_handle handle{};
  int ret = zevo_cavdsp_open_device(0, &handle);
  VDSP_PRINT("%s open device, ret:%s\n", nsid, vdsp_ret_text(ret));
  if (ret != 0) return ret;
  ret = zevo_cavdsp_loadlibrary(&handle, nsid, &image.desc);
  VDSP_PRINT("%s load library, ret:%s\n", nsid, vdsp_ret_text(ret));
  if (ret != 0) return ret;
  ret = zevo_cavdsp_send_cmd(&handle, nsid, &input.desc, &output.desc, &argument.desc, 1,
                             para->priority);
  VDSP_PRINT("%s send cmd, ret:%s\n", nsid, vdsp_ret_text(ret));
  if (ret != 0) return ret;
  ret = zevo_cavdsp_unloadlibrary(&handle, nsid);
  VDSP_PRINT("%s unload library, ret:%s\n", nsid, vdsp_ret_text(ret));
  if (ret != 0) return ret;
  ret = zevo_cavdsp_close_device(&handle);
  VDSP_PRINT("%s close device, ret:%s\n", nsid, vdsp_ret_text(ret));
  if (ret != 0) return ret;

  if (para->cache != 0) zevo_invalid_ext_mem(output.handle);
  const uint8_t* out = output.bytes();
  // Only the first and last bytes are printed; the verdict rests on the full memcmp.
  const unsigned first = out[0];
  const unsigned last = out[size - 1];
  if (memcmp(out, golden.data(), size) == 0) {
    result = 0;
    VDSP_PRINT("%s test succeeded, Golden:0x%x, start:0x%x, end:0x%x\n", nsid, golden[0], first, last);
  } else {
    VDSP_PRINT("%s test failed, Golden:0x%x, start:0x%x, end:0x%x\n\n", nsid, golden[0], first, last);
    VDSP_PRINT("%s -------F-A-I-L-------\n", nsid);
  }
  return result;
}

// The golden values follow the byte arithmetic: 18 + 35 = 53, 87 - 35 = 52 and 5 * 35 = 175, all
// below 256, so no byte wraps.
int32_t test_libadd(void*) { return run_lib_case({"libadd", 1, 0, 18, 35, 53, 1048576}); }
int32_t test_libsub(void*) { return run_lib_case({"libsub", 1, 0, 87, 35, 52, 1048576}); }
int32_t test_libmul(void*) { return run_lib_case({"libmul", 1, 1, 5, 35, 175, 1048576}); }
// Same as libadd with a 10-byte buffer. The next row uses uncached buffers, so no flush or
// invalidate runs.
int32_t test_lib_small_buffer(void*) { return run_lib_case({"libadd", 1, 0, 18, 35, 53, 10}); }
int32_t test_lib_noncache_buffer(void*) { return run_lib_case({"libadd", 0, 0, 18, 35, 53, 1048576}); }

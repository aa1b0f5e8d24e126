// Descriptor command flow over the program's own dmabuf buffers, and the demo-algorithm cases.
#include "case_xnnc.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "case_mem.h"

namespace {

// Size in bytes of both rgb buffers.
constexpr uint32_t kRgbSize = 33177600;
constexpr uint32_t kRgbInput[4] = {0x60781603u, 0xF8360B82u, 0x56138460u, 0x00866178u};
constexpr uint32_t kRgbAccepted[8] = {0xF8360582u, 0x60782E03u, 0x00866118u, 0x561385E0u,
                                      0x38260583u, 0x60382E07u, 0x00856118u, 0x660F85E1u};

// Copies at most size - 1 bytes and never writes the last one, so termination depends on the
// destination's existing zeros; a null source leaves it unchanged.
void copy_name(char* dst, size_t size, const char* src) {
  if (src != nullptr) strncpy(dst, src, size - 1);
}

// The text that stands for a buffer without a name in compare lines and dump files.
const char* buffer_label(const test_struct* t, uint32_t i, char (&label)[golden_check::kLabelSize]) {
  // An unnamed buffer i is labelled "buf" plus its index, e.g. buf4.
  if (t->buf_name[i] != nullptr) return t->buf_name[i];
  snprintf(label, sizeof label, "buf%u", static_cast<unsigned>(i));
  return label;
}

// Whether buffer i holds the golden data over buf_size bytes; a buffer that was not obtained
// (or is shorter than buf_size) never matches and is never read.
bool golden_matches(const test_struct* t, uint32_t i, const zevo_vdsp_client_inout& buf) {
  // A buf_size of 0 matches without reading anything.
  const uint32_t size = t->buf_size[i];
  if (size == 0) return true;
  if (buf.viraddr == nullptr || buf.size < size || t->buf_data[i] == nullptr) return false;
  return memcmp(buf.viraddr, t->buf_data[i], size) == 0;
}

// Fills the first 16 bytes with the pattern and doubles the filled part until the buffer is full.
void fill_rgb_input(uint8_t* data, size_t size) {
  // For size 40: 16 pattern bytes are copied, doubling gives 32, then the last 8 bytes give 40. A
  // size under 16 copies only that many pattern bytes.
  const size_t head = std::min(size, sizeof kRgbInput);
  memcpy(data, kRgbInput, head);
  for (size_t done = head; done < size;) {
    const size_t n = std::min(done, size - done);
    memcpy(data + done, data, n);
    done += n;
  }
}

// Linear search over the eight accepted words.
bool rgb_accepted(uint32_t word) {
  for (uint32_t a : kRgbAccepted)
    if (word == a) return true;
  return false;
}

// A dmabuf buffer of the rgb case, freed with its line when the case ends.
struct rgb_buffer {
  // Sets size and flag 2 on the caller's descriptor before allocating into its fd and viraddr; the
  // destructor frees whatever handle came back.
  void* handle = nullptr;
  explicit rgb_buffer(zevo_vdsp_client_inout* desc) {
    desc->size = kRgbSize;
    desc->flag = 2;
    handle = zevo_alloc_ext_mem(kRgbSize, 0, &desc->fd, &desc->viraddr);
  }
  ~rgb_buffer() { zevo_free_ext_mem(handle); }
  rgb_buffer(const rgb_buffer&) = delete;
  rgb_buffer& operator=(const rgb_buffer&) = delete;
};

// Runs the dmabuf flow on the description and fails it if a golden file was not read.
int32_t run_description(case_description* d) { return judged(*d, test_cavdsp_dmabufmem_process(d->get())); }

// hp selects the names and sizes. Buffers 0 and 3 are read from files, 1 and 2 are attr 3 (neither
// filled nor compared), and 4 is compared with its golden file.
std::unique_ptr<case_description> portrait_description(bool hp) {
  auto d = std::make_unique<case_description>(hp ? "hp_demo" : "lp_demo", hp ? "hp_demo_bin" : "lp_demo_bin",
                                              5, 0);
  d->set_buffer(0, hp ? "hp_demo_network" : "lp_demo_network", hp ? 5460992 : 4490496, 1, 1);
  d->set_buffer(1, nullptr, 4, 0, 3);
  d->set_buffer(2, nullptr, hp ? 27848736 : 8190496, 0, 3);
  d->set_buffer(3, hp ? "hp_demo_img" : "lp_demo_img", hp ? 786432 : 307200, 1, 1);
  d->set_buffer(4, hp ? "hp_demo_out" : "lp_demo_out", hp ? 524288 : 204800, 0, 2);
  d->read_golden(4);
  return d;
}

}  // namespace

// Copies both names into the description's own storage, so t_ never points at the caller's
// strings.
case_description::case_description(const char* nsid, const char* libname, uint32_t power,
                                   uint32_t priority) {
  copy_name(nsid_.data(), nsid_.size(), nsid);
  copy_name(libname_.data(), libname_.size(), libname);
  t_.nsid = nsid_.data();
  t_.libname = libname_.data();
  t_.power = power;
  t_.priority = priority;
}

// An out-of-range index is ignored. buf_num grows to the highest index plus 1, so after buffers 0
// to 3, set_buffer(4, ...) makes it 5. A null name keeps any earlier one.
void case_description::set_buffer(int i, const char* name, uint32_t size, uint32_t source, uint32_t attr) {
  if (i < 0 || i >= kTestBufMax) return;
  if (name != nullptr) {
    copy_name(names_[i].data(), names_[i].size(), name);
    t_.buf_name[i] = names_[i].data();
  }
  t_.buf_size[i] = size;
  t_.buf_data_source[i] = source;
  t_.buf_attr[i] = attr;
  if (t_.buf_num < static_cast<uint32_t>(i) + 1) t_.buf_num = static_cast<uint32_t>(i) + 1;
}

// The block has buf_size bytes, so set_buffer must come first; a later size change does not resize
// it.
uint8_t* case_description::data_block(int i, uint8_t fill) {
  if (i < 0 || i >= kTestBufMax) return nullptr;
  data_[i].assign(t_.buf_size[i], fill);
  t_.buf_data[i] = data_[i].data();
  return t_.buf_data[i];
}

// The block starts zeroed, and any read failure clears goldens_read_, which judged later turns
// into a failed case.
void case_description::read_golden(int i) {
  uint8_t* block = data_block(i, 0);
  if (block == nullptr || read_file_data(block, t_.buf_size[i], t_.buf_name[i]) != 0) goldens_read_ = false;
}

// Only a success is changed; a failed flow result passes through unchanged.
int32_t judged(const case_description& d, int32_t flow_result) {
  return flow_result == 0 && !d.goldens_read() ? 1 : flow_result;
}

std::unique_ptr<case_description> face_analyze_description() {
  // Core 0 picks one network size and any other core the second. Source-1 buffers are sized from
  // their file in the flows, so the value matters only for what is printed.
  const bool vq7 = vdsp_core_get() == 0;
  auto d = std::make_unique<case_description>("fa_demo", "fa_demo_bin", 5, 0);
  d->set_buffer(0, "fa_demo_network", vq7 ? 3119360 : 3126016, 1, 1);
  d->set_buffer(1, nullptr, 4, 0, 3);
  d->set_buffer(2, nullptr, 254256, 0, 1);
  d->set_buffer(3, "fa_demo_img", 27648, 1, 1);
  d->set_buffer(4, "fa_demo_dfa", 124, 0, 2);
  d->set_buffer(5, "fa_demo_mouth", 6, 0, 2);
  d->set_buffer(6, "fa_demo_key", 424, 0, 2);
  d->read_golden(4);
  d->read_golden(5);
  d->read_golden(6);
  return d;
}

std::unique_ptr<case_description> faceskin_seg_description() {
  const bool vq7 = vdsp_core_get() == 0;
  auto d = std::make_unique<case_description>("fss_demo", "fss_demo_bin", 5, 0);
  d->set_buffer(0, "fss_demo_network", vq7 ? 638720 : 622848, 1, 1);
  d->set_buffer(1, nullptr, 4, 0, 3);
  d->set_buffer(2, nullptr, vq7 ? 2868768 : 2049560, 0, 1);
  d->set_buffer(3, "fss_demo_img", 307200, 1, 1);
  d->set_buffer(4, "fss_demo_out", 409600, 0, 2);
  d->read_golden(4);
  return d;
}

// Copies the descriptor, labels the buffer and counts a mismatch on t, all at construction.
golden_check::golden_check(test_struct* t, const zevo_vdsp_client_inout* bufs, uint32_t i)
    : buf_(bufs[i]) {
  name = buffer_label(t, i, label_);
  match = golden_matches(t, i, buf_);
  if (!match) ++t->fail_count;
}

// Writes the whole buffer under its label; a buffer that was not obtained writes nothing.
void golden_check::dump() const {
  if (buf_.viraddr != nullptr) dump_to_file(buf_.viraddr, static_cast<int32_t>(buf_.size), name);
}

// Allocates the buffers here with flag 2, fills the inputs and lets test_cavdsp_cmd_process do the
// device calls. It then compares goldens and frees the buffers.
int32_t test_cavdsp_dmabufmem_process(test_struct* t) {
  if (t == nullptr) return 1;
  const uint32_t n = t->buf_num;
  if (n == 0 || n > kTestBufMax) {
    VDSP_PRINT("[Error] buf num invalid:%d\n", static_cast<int>(n));
    return 1;
  }
  std::unique_ptr<zevo_vdsp_client_inout[]> bufs(new (std::nothrow) zevo_vdsp_client_inout[n]());
  if (!bufs) {
    VDSP_PRINT("[Error]calloc bufgroup fail\n");
    return 1;
  }
  std::unique_ptr<void*[]> handles(new (std::nothrow) void*[n]());
  if (!handles) {
    VDSP_PRINT("[Error]calloc bufhandle fail\n");
    return 1;
  }

  for (uint32_t i = 0; i < n; ++i) {
    zevo_vdsp_client_inout& buf = bufs[i];
    const uint32_t source = t->buf_data_source[i];
    buf.size = source == 1 ? static_cast<uint32_t>(get_file_size(t->buf_name[i])) : t->buf_size[i];
    buf.flag = 2;
    handles[i] = zevo_alloc_ext_mem(buf.size, 0, &buf.fd, &buf.viraddr);
    // An input whose allocation failed is left unfilled and still passed to the command.
    if (t->buf_attr[i] != 1 || handles[i] == nullptr || buf.viraddr == nullptr) continue;
    if (source == 1 || source == 2) {
      read_buf_data(&buf, t->buf_name[i]);
    } else if (source == 3 && t->buf_data[i] != nullptr) {
      memcpy(buf.viraddr, t->buf_data[i], std::min(t->buf_size[i], buf.size));
    }
  }

  int32_t result = test_cavdsp_cmd_process(t, bufs.get());

  for (uint32_t i = 0; i < n; ++i) {
    if (t->buf_attr[i] != 2) continue;
    const golden_check g(t, bufs.get(), i);
    if (!g.match) {
      VDSP_PRINT("data error:%s\n", g.name);
      g.dump();
    }
    VDSP_PRINT("data compare check:%s, ret:%s\n", g.name, vdsp_ret_text(g.match ? 0 : 1));
  }

  // Freed only after the comparison, which reads them.
  for (uint32_t i = 0; i < n; ++i) zevo_free_ext_mem(handles[i]);

  if (t->fail_count != 0) {
    result = 1;
    VDSP_PRINT("data check compare:%d, ret:%s\n", t->fail_count, vdsp_ret_text(1));
  }
  return result;
}

// Works on buffers supplied by the caller. Only a failed open returns early; later codes are ORed
// and the teardown always runs.
int32_t test_cavdsp_cmd_process(test_struct* t, zevo_vdsp_client_inout* bufs) {
  if (t == nullptr) return 1;
  printf_test_struct(t);
  const int32_t n = static_cast<int32_t>(t->buf_num);
  if (n <= 0 || bufs == nullptr) {
    VDSP_PRINT("[Error]buf num is invalid\n");
    return 1;
  }
  zevo_vdsp_client_inout* input = &bufs[0];
  zevo_vdsp_client_inout* output = n >= 2 ? &bufs[1] : nullptr;
  zevo_vdsp_client_inout* extra = n > 2 ? &bufs[2] : nullptr;
  const uint32_t extra_num = n > 2 ? static_cast<uint32_t>(n - 2) : 0;

  vdsp_device_handle handle{};
  int ret = zevo_cavdsp_open_device(0, &handle);
  VDSP_PRINT("open device, ret:%s\n", vdsp_ret_text(ret));
  if (ret != 0) return 1;
  int32_t result = 0;
  ret = zevo_cavdsp_power_hint(&handle, t->power, 0);
  VDSP_PRINT("power hint acquire, ret:%s\n", vdsp_ret_text(ret));
  result |= ret;

  zevo_vdsp_client_inout image{};
  // Unlike the service flow, the image is read into ext memory without a device fd.
  void* image_handle = alloc_read_buf_data(&image, t->libname);
  if (image_handle == nullptr || image.viraddr == nullptr) {
    VDSP_PRINT("alloc lib buf fail\n");
    if (image_handle != nullptr) zevo_free_ext_mem(image_handle);
    // Leave the device as we found it: the hint released and the device closed.
    ret = zevo_cavdsp_power_hint(&handle, t->power, 1);
    VDSP_PRINT("power hint release, ret:%s\n", vdsp_ret_text(ret));
    ret = zevo_cavdsp_close_device(&handle);
    VDSP_PRINT("close device, ret:%s\n", vdsp_ret_text(ret));
    return 1;
  }
  ret = zevo_cavdsp_loadlibrary(&handle, t->nsid, &image);
  VDSP_PRINT("load library[%s], ret:%s\n", t->nsid, vdsp_ret_text(ret));
  result |= ret;
  ret = zevo_cavdsp_send_cmd(&handle, t->nsid, input, output, extra, extra_num, t->priority);
  VDSP_PRINT("send cmd nsid:%s ret:%s\n", t->nsid, vdsp_ret_text(ret));
  result |= ret;
  ret = zevo_cavdsp_unloadlibrary(&handle, t->nsid);
  VDSP_PRINT("unload library[%s], ret:%s\n", t->nsid, vdsp_ret_text(ret));
  result |= ret;
  // The image is freed only after the unload that used it.
  zevo_free_ext_mem(image_handle);
  ret = zevo_cavdsp_power_hint(&handle, t->power, 1);
  VDSP_PRINT("power hint release, ret:%s\n", vdsp_ret_text(ret));
  result |= ret;
  ret = zevo_cavdsp_close_device(&handle);
  VDSP_PRINT("close device, ret:%s\n", vdsp_ret_text(ret));
  result |= ret;
  return result;
}

// Attr 0 and source 0 keep the flow from filling or comparing. The rgb_buffer pair supplies both
// buffers, filled and checked here instead.
int32_t test_rgb_remap(void*) {
  case_description d("rgb_remap_demo", "rgb_remap_demo_bin", 5, 0);
  d.set_buffer(0, nullptr, kRgbSize, 0, 0);
  d.set_buffer(1, nullptr, kRgbSize, 0, 0);
  zevo_vdsp_client_inout bufs[2] = {};
  rgb_buffer input(&bufs[0]);
  rgb_buffer output(&bufs[1]);
  if (input.handle != nullptr && bufs[0].viraddr != nullptr)
    fill_rgb_input(static_cast<uint8_t*>(bufs[0].viraddr), bufs[0].size);

  int32_t result = test_cavdsp_cmd_process(d.get(), bufs);

  // A missing output fails the case whatever the command returned.
  if (output.handle == nullptr || bufs[1].viraddr == nullptr) {
    VDSP_PRINT("data check compare, ret: failed\n");
    return 1;
  }
  const uint8_t* out = static_cast<const uint8_t*>(bufs[1].viraddr);
  const size_t words = bufs[1].size / 4;
  int errors = 0;
  // w advances by 4 words, so only the first word of each 16-byte group is checked. That is
  // 8294400 / 4 = 2073600 words.
  for (size_t w = 0; w < words; w += 4) {
    uint32_t word;
    memcpy(&word, out + w * 4, 4);
    if (!rgb_accepted(word)) ++errors;
  }
  // Prints the first eight output words to show the mismatch.
  if (errors != 0) {
    uint32_t head[8];
    memcpy(head, out, sizeof head);
    VDSP_PRINT("error[%d],output [0:7]:0x%x-0x%x-0x%x-0x%x-0x%x-0x%x-0x%x-0x%x\n", errors, head[0], head[1],
               head[2], head[3], head[4], head[5], head[6], head[7]);
    VDSP_PRINT("data check compare, ret: failed\n");
    return 1;
  }
  VDSP_PRINT("data check compare, ret: succeeded\n");
  // With every checked word accepted, the result is that of the command calls.
  return result;
}

int32_t test_xnnc_face_analyze(void*) {
  auto d = face_analyze_description();
  // The description sets buf_num to 7; it is checked against kTestBufMax before running.
  if (d->get()->buf_num > kTestBufMax) {
    VDSP_PRINT("input buf num error:%d\n", static_cast<int>(d->get()->buf_num));
    return 1;
  }
  return run_description(d.get());
}

int32_t test_xnnc_faceskin_seg(void*) { return run_description(faceskin_seg_description().get()); }

// Buffers 1 and 7 are attr 3, neither filled nor compared. Buffer 6 holds the 4-byte output
// compared with its golden file.
int32_t test_xnnc_scene_detect(void*) {
  case_description d("scene_detect_demo", "scene_detect_demo_bin", 5, 0);
  d.set_buffer(0, "scene_detect_demo_handle", 3656, 1, 1);
  d.set_buffer(1, nullptr, 2097360, 0, 3);
  d.set_buffer(2, "scene_detect_demo_network", 1073680, 1, 1);
  d.set_buffer(3, "scene_detect_demo_B", 65664, 1, 1);
  d.set_buffer(4, "scene_detect_demo_R", 65664, 1, 1);
  d.set_buffer(5, "scene_detect_demo_G", 65664, 1, 1);
  d.set_buffer(6, "scene_detect_demo_out", 4, 0, 2);
  d.set_buffer(7, nullptr, 4096, 0, 3);
  d.read_golden(6);
  return run_description(&d);
}

int32_t test_xnnc_PortraitSegHP(void*) { return run_description(portrait_description(true).get()); }
int32_t test_xnnc_PortraitSegLP(void*) { return run_description(portrait_description(false).get()); }

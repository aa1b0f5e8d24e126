// Stand-in VDSP service: device registry, library loads under an nsid, byte-wise operations, service memory.
#include "quorin/vdsp_client.h"
#include "quorin_sim.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

static_assert(sizeof(quorin_image_header) == 40, "image header is 40 bytes");

namespace {

constexpr uint32_t kHandleKey = 0x5145u;
constexpr uint32_t kMaxLevel = 6;
constexpr uint32_t kMaxPriority = 3;

struct Library {
  std::string op;
  uint32_t param = 0;
};

struct Device {
  int fd = -1;
  uint32_t power_refs = 0;
  std::map<std::string, Library> libraries;
};

struct Memory {
  int fd = -1;
  void* addr = nullptr;
  size_t size = 0;
};

struct Span {
  uint8_t* data = nullptr;
  size_t size = 0;
  bool usable() const { return data != nullptr && size > 0; }
};

// Everything the callers leave open stays reachable from here until the process ends.
class Registry {
 public:
  ~Registry() {
    for (auto& d : devices) close(d.second.fd);
    for (auto& m : memories) {
      munmap(m.second->addr, m.second->size);
      close(m.second->fd);
    }
  }
  std::mutex mu;
  uint32_t next_id = 1;
  std::map<uint32_t, Device> devices;
  std::map<const void*, std::unique_ptr<Memory>> memories;

  Device* find(const vdsp_device_handle& h) {
    if (h.word[1] != (h.word[0] ^ kHandleKey)) return nullptr;
    auto it = devices.find(h.word[0]);
    return it == devices.end() ? nullptr : &it->second;
  }
  bool is_device_fd(int fd) const {
    for (const auto& d : devices)
      if (d.second.fd == fd) return true;
    return false;
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

int check_nsid(const char* nsid) {
  if (nsid == nullptr || nsid[0] == '\0') return QUORIN_EINVAL;
  if (strnlen(nsid, QUORIN_NSID_MAX + 1) > QUORIN_NSID_MAX) return QUORIN_EINVAL;
  return QUORIN_OK;
}

// A descriptor with an address must name an fd whose file holds at least `size` bytes.
int to_span(const zevo_vdsp_client_inout* d, Span* span) {
  *span = Span{};
  if (d == nullptr || d->viraddr == nullptr || d->size == 0) return QUORIN_OK;
  struct stat st;
  if (d->fd < 0 || fstat(d->fd, &st) != 0) return QUORIN_EBADBUF;
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) < d->size) return QUORIN_EBADBUF;
  span->data = static_cast<uint8_t*>(d->viraddr);
  span->size = d->size;
  return QUORIN_OK;
}

struct Command {
  Span in, out;
  std::vector<Span> extra;
};

template <typename Fn>
int bytewise(const Library& lib, const Command& c, Fn fn) {
  if (!c.in.usable() || !c.out.usable() || c.extra.empty() || !c.extra[0].usable()) return QUORIN_EOP;
  const size_t n = std::min({c.in.size, c.out.size, c.extra[0].size});
  const uint8_t* a = c.in.data;
  const uint8_t* b = c.extra[0].data;
  uint8_t* o = c.out.data;
  for (size_t i = 0; i < n; ++i) o[i] = static_cast<uint8_t>(fn(a[i], b[i]));
  // A non-zero parameter p spoils byte n - p, for images that must fail a golden compare.
  if (lib.param != 0 && lib.param <= n) o[n - lib.param] = static_cast<uint8_t>(o[n - lib.param] + 1);
  return QUORIN_OK;
}

int op_noop(const Library&, const Command&) { return QUORIN_OK; }
int op_fail(const Library&, const Command&) { return QUORIN_EOP; }
int op_add(const Library& l, const Command& c) {
  return bytewise(l, c, [](unsigned a, unsigned b) { return a + b; });
}
int op_sub(const Library& l, const Command& c) {
  return bytewise(l, c, [](unsigned a, unsigned b) { return a - b; });
}
int op_mul(const Library& l, const Command& c) {
  return bytewise(l, c, [](unsigned a, unsigned b) { return a * b; });
}
int op_copy(const Library&, const Command& c) {
  if (!c.in.usable() || !c.out.usable()) return QUORIN_EOP;
  memcpy(c.out.data, c.in.data, std::min(c.in.size, c.out.size));
  return QUORIN_OK;
}

// Rgb remap stand-in: within every group of four 32-bit words, output word r is input word
// (r + 1) mod 4 XOR the parameter, over the whole words of the smaller buffer.
int op_remap(const Library& l, const Command& c) {
  if (!c.in.usable() || !c.out.usable()) return QUORIN_EOP;
  const size_t words = std::min(c.in.size, c.out.size) / 4;
  for (size_t i = 0; i < words; ++i) {
    const size_t src = (i & ~size_t{3}) | ((i + 1) & 3);
    uint32_t w;
    if (src >= words) {
      w = 0;
    } else {
      memcpy(&w, c.in.data + src * 4, 4);
    }
    w ^= l.param;
    memcpy(c.out.data + i * 4, &w, 4);
  }
  return QUORIN_OK;
}

// Demo-algorithm stand-in: fills the buffers whose positions (0 input, 1 output, 2 on the
// extras) are set in the low 16 bits of the parameter with byte j of position k =
// (s + 29 k + j + (j >> 8)) mod 256, s the first input byte (0 without an input).
// Bit 31 adds 1 to the last byte of each filled buffer.
int op_gen(const Library& l, const Command& c) {
  const unsigned seed = c.in.usable() ? c.in.data[0] : 0u;
  std::vector<Span> spans{c.in, c.out};
  spans.insert(spans.end(), c.extra.begin(), c.extra.end());
  for (size_t k = 0; k < 16; ++k)
    if ((l.param & (1u << k)) != 0 && (k >= spans.size() || !spans[k].usable())) return QUORIN_EOP;
  for (size_t k = 0; k < spans.size() && k < 16; ++k) {
    if ((l.param & (1u << k)) == 0) continue;
    const Span& s = spans[k];
    for (size_t j = 0; j < s.size; ++j)
      s.data[j] = static_cast<uint8_t>(seed + 29u * k + j + (j >> 8));
    if ((l.param & 0x80000000u) != 0) s.data[s.size - 1] = static_cast<uint8_t>(s.data[s.size - 1] + 1);
  }
  return QUORIN_OK;
}

// Answer of the "debug" nsid: reads num and level from the input, writes a text reply to the output.
int op_debug(const Library&, const Command& c) {
  int32_t num = 0, level = 0;
  if (c.in.usable() && c.in.size >= 8) {
    memcpy(&num, c.in.data, 4);
    memcpy(&level, c.in.data + 4, 4);
  }
  // Number 4 forces the firmware's "unsupported" answer; a level is only taken with number 5.
  if (num == 4) return QUORIN_EOP;
  if (num == 5 ? level < 0 || level > 7 : level != 0) return QUORIN_EINVAL;
  if (c.out.usable()) {
    char reply[64];
    const int len = snprintf(reply, sizeof reply, "vdsp debug num:%d level:%d", num, level);
    const size_t n = std::min(c.out.size, static_cast<size_t>(len) + 1);
    memcpy(c.out.data, reply, n);
  }
  return QUORIN_OK;
}

using OpFn = int (*)(const Library&, const Command&);
struct OpEntry {
  const char* name;
  OpFn fn;
};
const OpEntry kOps[] = {
    {"noop", op_noop}, {"fail", op_fail}, {"add", op_add},
    {"sub", op_sub},   {"mul", op_mul},   {"copy", op_copy},
    {"remap", op_remap}, {"gen", op_gen},
};

OpFn find_op(const std::string& name) {
  for (const auto& e : kOps)
    if (name == e.name) return e.fn;
  return nullptr;
}

int send(const vdsp_device_handle& handle, const char* nsid, const zevo_vdsp_client_inout* input,
         const zevo_vdsp_client_inout* output, const zevo_vdsp_client_inout* extra,
         uint32_t extra_num, uint32_t priority) {
  if (int rc = check_nsid(nsid)) return rc;
  if (priority > kMaxPriority) return QUORIN_EINVAL;
  if (extra == nullptr && extra_num != 0) return QUORIN_EINVAL;
  Library lib;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    Device* dev = r.find(handle);
    if (dev == nullptr) return QUORIN_ENODEV;
    auto it = dev->libraries.find(nsid);
    if (it != dev->libraries.end()) {
      lib = it->second;
    } else if (strcmp(nsid, "debug") == 0) {
      lib.op = "debug";
    } else {
      return QUORIN_ENOENT;
    }
  }
  Command cmd;
  if (int rc = to_span(input, &cmd.in)) return rc;
  if (int rc = to_span(output, &cmd.out)) return rc;
  cmd.extra.resize(extra_num);
  for (uint32_t i = 0; i < extra_num; ++i)
    if (int rc = to_span(&extra[i], &cmd.extra[i])) return rc;
  const OpFn fn = lib.op == "debug" ? op_debug : find_op(lib.op);
  return fn == nullptr ? QUORIN_EBADIMG : fn(lib, cmd);
}

}  // namespace

extern "C" {

int zevo_cavdsp_open_device(int type, vdsp_device_handle* handle) {
  if (handle == nullptr) return QUORIN_EINVAL;
  if (type != 0) return QUORIN_ENODEV;
  const int fd = memfd_create("quorin-vdsp", MFD_CLOEXEC);
  if (fd < 0) return QUORIN_ENOMEM;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  const uint32_t id = r.next_id++;
  r.devices[id].fd = fd;
  handle->word[0] = id;
  handle->word[1] = id ^ kHandleKey;
  return QUORIN_OK;
}

int zevo_cavdsp_get_device_fd(vdsp_device_handle* handle) {
  if (handle == nullptr) return -QUORIN_EINVAL;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  Device* dev = r.find(*handle);
  return dev == nullptr ? -QUORIN_ENODEV : dev->fd;
}

int zevo_cavdsp_power_hint(vdsp_device_handle* handle, uint32_t level, uint32_t mode) {
  if (handle == nullptr || level > kMaxLevel || mode > 1) return QUORIN_EINVAL;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  Device* dev = r.find(*handle);
  if (dev == nullptr) return QUORIN_ENODEV;
  if (mode == 0) {
    ++dev->power_refs;
  } else if (dev->power_refs > 0) {
    --dev->power_refs;
  }
  return QUORIN_OK;
}

int zevo_cavdsp_loadlibrary(vdsp_device_handle* handle, const char* nsid,
                            zevo_vdsp_client_inout* library) {
  if (handle == nullptr || library == nullptr) return QUORIN_EINVAL;
  if (int rc = check_nsid(nsid)) return rc;
  Span image;
  if (int rc = to_span(library, &image)) return rc;
  if (image.size < sizeof(quorin_image_header)) return QUORIN_EBADIMG;
  quorin_image_header header;
  memcpy(&header, image.data, sizeof header);
  if (memcmp(header.magic, QUORIN_IMAGE_MAGIC, sizeof header.magic) != 0) return QUORIN_EBADIMG;
  Library lib;
  lib.op.assign(header.op, strnlen(header.op, sizeof header.op));
  lib.param = header.param;
  if (find_op(lib.op) == nullptr) return QUORIN_EBADIMG;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  Device* dev = r.find(*handle);
  if (dev == nullptr) return QUORIN_ENODEV;
  dev->libraries[nsid] = std::move(lib);
  return QUORIN_OK;
}

int zevo_cavdsp_send_cmd(vdsp_device_handle* handle, const char* nsid, zevo_vdsp_client_inout* input,
                         zevo_vdsp_client_inout* output, zevo_vdsp_client_inout* extra,
                         uint32_t extra_num, uint32_t priority) {
  if (handle == nullptr) return QUORIN_EINVAL;
  return send(*handle, nsid, input, output, extra, extra_num, priority);
}

int zevo_vdsp_send_command_directly(vdsp_device_handle handle, const char* nsid,
                                    zevo_vdsp_client_inout* input, zevo_vdsp_client_inout* output,
                                    zevo_vdsp_client_inout* extra, uint32_t extra_num,
                                    uint32_t priority) {
  return send(handle, nsid, input, output, extra, extra_num, priority);
}

int zevo_cavdsp_unloadlibrary(vdsp_device_handle* handle, const char* nsid) {
  if (handle == nullptr) return QUORIN_EINVAL;
  if (int rc = check_nsid(nsid)) return rc;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  Device* dev = r.find(*handle);
  if (dev == nullptr) return QUORIN_ENODEV;
  return dev->libraries.erase(nsid) == 1 ? QUORIN_OK : QUORIN_ENOENT;
}

int zevo_cavdsp_close_device(vdsp_device_handle* handle) {
  if (handle == nullptr) return QUORIN_EINVAL;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  if (r.find(*handle) == nullptr) return QUORIN_ENODEV;
  auto it = r.devices.find(handle->word[0]);
  close(it->second.fd);
  r.devices.erase(it);
  return QUORIN_OK;
}

void* zevo_vdsp_alloc_mem(uint32_t size, int /*flags*/, int32_t* fd, void** viraddr, int device_fd) {
  if (fd != nullptr) *fd = -1;
  if (viraddr != nullptr) *viraddr = nullptr;
  if (fd == nullptr || viraddr == nullptr || size == 0) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  if (!r.is_device_fd(device_fd)) return nullptr;
  auto mem = std::make_unique<Memory>();
  mem->fd = memfd_create("quorin-mem", MFD_CLOEXEC);
  if (mem->fd < 0) return nullptr;
  if (ftruncate(mem->fd, size) != 0) {
    close(mem->fd);
    return nullptr;
  }
  void* addr = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, mem->fd, 0);
  if (addr == MAP_FAILED) {
    close(mem->fd);
    return nullptr;
  }
  mem->addr = addr;
  mem->size = size;
  *fd = mem->fd;
  *viraddr = addr;
  void* key = mem.get();
  r.memories.emplace(key, std::move(mem));
  return key;
}

void zevo_vdsp_free_mem(void* handle) {
  if (handle == nullptr) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  auto it = r.memories.find(handle);
  if (it == r.memories.end()) return;
  munmap(it->second->addr, it->second->size);
  close(it->second->fd);
  r.memories.erase(it);
}

}  // extern "C"

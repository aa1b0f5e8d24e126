// Stand-in VDSP service: device registry, library loads under an nsid, byte-wise operations, service memory,
// and the test settings: a record of every call and failures on request.
#include "quorin/vdsp_client.h"
#include "quorin_sim.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

static_assert(sizeof(quorin_image_header) == 40, "image header is 40 bytes");

namespace {

// Handles are the id in word 0 and the id XOR this key in word 1, so id 1 gives word 1 = 0x5144;
// find rejects any handle where the two words disagree.
constexpr uint32_t kHandleKey = 0x5145u;
// Power levels 0 to 6 are accepted; the level is only checked, never stored.
constexpr uint32_t kMaxLevel = 6;
// Send priorities 0 to 3 are accepted and otherwise not used.
constexpr uint32_t kMaxPriority = 3;

// What a load keeps from an image: the operation name, which must be in kOps, and the header's
// parameter.
struct Library {
  std::string op;
  uint32_t param = 0;
};

struct Device {
  int fd = -1;
  // Raised by power mode 0 and lowered by mode 1, never below zero.
  uint32_t power_refs = 0;
  // Keyed by nsid; loading under an nsid already present replaces its library.
  std::map<std::string, Library> libraries;
};

struct Memory {
  int fd = -1;
  void* addr = nullptr;
  size_t size = 0;
};

// A view of a caller's buffer; an empty Span stands for an absent buffer.
struct Span {
  uint8_t* data = nullptr;
  size_t size = 0;
  bool usable() const { return data != nullptr && size > 0; }
};

// One rule of QUORIN_SIM_FAIL: the n-th matching call and every later one fail.
struct FailRule {
  std::string call;
  std::string nsid;  // "*": any call of that kind
  // The 1-based index of the first failing matching call; the parser never stores 0.
  uint64_t nth = 0;
  // Counts every matching call, including those that fail.
  uint64_t seen = 0;
};

// "<call>:<nsid>:<n>[,...]"; false (and no rules) when the text is malformed.
bool parse_fail_rules(const char* text, std::vector<FailRule>* rules) {
  rules->clear();
  if (text == nullptr || *text == '\0') return true;
  static const char* const kCalls[] = {"open", "power", "load", "send", "unload", "close", "alloc"};
  const std::string all(text);
  // Splits on commas. "send:add:2,load:*:1" gives two rules, and any bad piece clears the rules
  // already parsed.
  for (size_t pos = 0, end = 0; end != std::string::npos; pos = end + 1) {
    end = all.find(',', pos);
    const std::string rule = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    const size_t a = rule.find(':');
    // b is npos when there is no first colon or no second one, so a single test covers both.
    const size_t b = a == std::string::npos ? a : rule.find(':', a + 1);
    if (b == std::string::npos) {
      rules->clear();
      return false;
    }
    FailRule r;
    r.call = rule.substr(0, a);
    r.nsid = rule.substr(a + 1, b - a - 1);
    const std::string n = rule.substr(b + 1);
    const bool digits = !n.empty() && n.find_first_not_of("0123456789") == std::string::npos;
    // A count that is empty or has non-digits becomes 0, which the check below rejects.
    r.nth = digits ? strtoull(n.c_str(), nullptr, 10) : 0;
    const bool known = std::any_of(std::begin(kCalls), std::end(kCalls),
                                   [&](const char* c) { return r.call == c; });
    if (!known || r.nsid.empty() || r.nth == 0) {
      rules->clear();
      return false;
    }
    rules->push_back(std::move(r));
  }
  return true;
}

// Everything the callers leave open stays reachable from here until the process ends.
class Registry {
 public:
  Registry() {
    if (const char* path = getenv("QUORIN_SIM_RECORD"))
      record_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // A malformed QUORIN_SIM_FAIL leaves no rules, so nothing fails.
    parse_fail_rules(getenv("QUORIN_SIM_FAIL"), &fail_rules);
  }
  ~Registry() {
    // Devices and memories the callers never closed or freed are released here, when static
    // objects are destroyed at exit.
    for (auto& d : devices) close(d.second.fd);
    for (auto& m : memories) {
      munmap(m.second->addr, m.second->size);
      close(m.second->fd);
    }
    if (record_fd >= 0) close(record_fd);
  }
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  std::mutex mu;
  uint32_t next_id = 1;
  std::map<uint32_t, Device> devices;
  // Keyed by the Memory's own address, which is also the opaque pointer alloc_mem returns;
  // unique_ptr keeps that address fixed while the map changes.
  std::map<const void*, std::unique_ptr<Memory>> memories;
  std::vector<FailRule> fail_rules;
  int record_fd = -1;  // set once, before any caller can see the registry

  Device* find(const vdsp_device_handle& h) {
    // Checking the key first means a garbage handle never indexes the map by accident.
    if (h.word[1] != (h.word[0] ^ kHandleKey)) return nullptr;
    auto it = devices.find(h.word[0]);
    return it == devices.end() ? nullptr : &it->second;
  }
  // alloc_mem uses this to accept only a descriptor that belongs to a currently open device.
  bool is_device_fd(int fd) const {
    for (const auto& d : devices)
      if (d.second.fd == fd) return true;
    return false;
  }
  // Counts the call against every matching rule; true when one of them says it fails.
  bool injected(const char* call, const char* nsid) {
    std::lock_guard<std::mutex> lock(mu);
    bool fail = false;
    for (FailRule& r : fail_rules) {
      // Open, power, close and alloc pass a null nsid, so only "*" rules can match them.
      if (r.call != call || (r.nsid != "*" && (nsid == nullptr || r.nsid != nsid))) continue;
      // With nth 2, the first matching call sets seen to 1 and passes, the second reaches 2 and
      // fails, and every later one fails too.
      if (++r.seen >= r.nth) fail = true;
    }
    return fail;
  }
  // One line per call, written whole so that the lines of several threads never mix.
  __attribute__((format(printf, 2, 3))) void record(const char* format, ...) {
    // The format is skipped entirely when no record file was opened.
    if (record_fd < 0) return;
    char line[1024];
    va_list ap;
    va_start(ap, format);
    // Leaving one byte spare guarantees room for the newline: n is clamped to 1022, so the line
    // plus newline never exceeds 1023 bytes.
    int n = vsnprintf(line, sizeof line - 1, format, ap);
    va_end(ap);
    if (n < 0) return;
    if (static_cast<size_t>(n) > sizeof line - 2) n = sizeof line - 2;
    line[n++] = '\n';
    // The lock is taken only for the write, so callers must not already hold mu, since std::mutex
    // is not recursive.
    std::lock_guard<std::mutex> lock(mu);
    for (size_t done = 0; done < static_cast<size_t>(n);) {
      const ssize_t w = write(record_fd, line + done, static_cast<size_t>(n) - done);
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
  }
  bool recording() const { return record_fd >= 0; }
};

Registry& registry() {
  static Registry r;
  return r;
}

int check_nsid(const char* nsid) {
  if (nsid == nullptr || nsid[0] == '\0') return QUORIN_EINVAL;
  // strnlen bounds the scan, so an unterminated string longer than QUORIN_NSID_MAX is read no
  // further than one byte past the limit.
  if (strnlen(nsid, QUORIN_NSID_MAX + 1) > QUORIN_NSID_MAX) return QUORIN_EINVAL;
  return QUORIN_OK;
}

// A descriptor with an address must name an fd whose file holds at least `size` bytes.
int to_span(const zevo_vdsp_client_inout* d, Span* span) {
  *span = Span{};
  // A null descriptor, null address or zero size gives an empty span and succeeds; each operation
  // decides whether it needs that buffer.
  if (d == nullptr || d->viraddr == nullptr || d->size == 0) return QUORIN_OK;
  struct stat st;
  if (d->fd < 0 || fstat(d->fd, &st) != 0) return QUORIN_EBADBUF;
  // Only regular files are checked against size; other kinds of fd just have to pass fstat.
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
  // Works over the shortest of input, output and first extra; longer buffers keep their bytes
  // beyond n.
  const size_t n = std::min({c.in.size, c.out.size, c.extra[0].size});
  const uint8_t* a = c.in.data;
  const uint8_t* b = c.extra[0].data;
  uint8_t* o = c.out.data;
  // The lambdas compute in unsigned and the cast keeps the low byte, so add gives 200+100 = 44,
  // sub gives 5-10 = 251, and mul wraps the same way.
  for (size_t i = 0; i < n; ++i) o[i] = static_cast<uint8_t>(fn(a[i], b[i]));
  // A non-zero parameter p spoils byte n - p, for images that must fail a golden compare.
  if (lib.param != 0 && lib.param <= n) o[n - lib.param] = static_cast<uint8_t>(o[n - lib.param] + 1);
  return QUORIN_OK;
}

// noop succeeds without touching any buffer, whatever the command carries, and fail always returns
// QUORIN_EOP.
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
  // Copies the shorter length; output bytes past it are left as they were.
  memcpy(c.out.data, c.in.data, std::min(c.in.size, c.out.size));
  return QUORIN_OK;
}

// Rgb remap stand-in: within every group of four 32-bit words, output word r is input word
// (r + 1) mod 4 XOR the parameter, over the whole words of the smaller buffer.
int op_remap(const Library& l, const Command& c) {
  if (!c.in.usable() || !c.out.usable()) return QUORIN_EOP;
  const size_t words = std::min(c.in.size, c.out.size) / 4;
  for (size_t i = 0; i < words; ++i) {
    // Maps i to i+1 within its group of four: 0→1, 1→2, 2→3, 3→0, then 4→5 and so on.
    const size_t src = (i & ~size_t{3}) | ((i + 1) & 3);
    uint32_t w;
    // In a last, partial group the source can lie past the end: with 6 words, word 5 would read
    // word 6, so it gets 0 before the XOR.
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
  // The seed is read before any filling, so it is still the original byte even when bit 0 refills
  // the input.
  const unsigned seed = c.in.usable() ? c.in.data[0] : 0u;
  // Position k ≥ 2 is extra[k-2]; the first extra is position 2.
  std::vector<Span> spans{c.in, c.out};
  spans.insert(spans.end(), c.extra.begin(), c.extra.end());
  // Every requested position is checked before any write, so a failed command leaves all buffers
  // untouched.
  for (size_t k = 0; k < 16; ++k)
    if ((l.param & (1u << k)) != 0 && (k >= spans.size() || !spans[k].usable())) return QUORIN_EOP;
  for (size_t k = 0; k < spans.size() && k < 16; ++k) {
    if ((l.param & (1u << k)) == 0) continue;
    const Span& s = spans[k];
    for (size_t j = 0; j < s.size; ++j)
      s.data[j] = static_cast<uint8_t>(seed + 29u * k + j + (j >> 8));
    // Bits 16 to 30 are ignored.
    if ((l.param & 0x80000000u) != 0) s.data[s.size - 1] = static_cast<uint8_t>(s.data[s.size - 1] + 1);
  }
  return QUORIN_OK;
}

// Answer of the "debug" nsid: reads num and level from the input, writes a text reply to the output.
int op_debug(const Library&, const Command& c) {
  int32_t num = 0, level = 0;
  // An input shorter than 8 bytes, or none, is read as number 0 level 0, which succeeds.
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
    // The reply is cut to the output size; the terminating zero is copied only when the output has
    // room for it.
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
// Image headers name an operation from this table; "debug" is absent, so it is reached only
// through the "debug" nsid when no library is loaded under that name.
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

// The first bytes of a command's input as hex, for the record ("-" without an input).
struct InputHead {
  // Room for 8 bytes as 16 hex digits plus the terminator.
  char text[17] = "-";
  void take(const Span& in) {
    if (!in.usable()) return;
    const size_t n = std::min<size_t>(in.size, 8);
    // Each snprintf writes two digits and a zero, and the next pair overwrites that zero.
    for (size_t i = 0; i < n; ++i) snprintf(text + 2 * i, 3, "%02x", in.data[i]);
  }
};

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
  // Descriptors are checked in order input, output, extras, and the first bad one stops the
  // command before any operation runs.
  if (int rc = to_span(input, &cmd.in)) return rc;
  if (int rc = to_span(output, &cmd.out)) return rc;
  cmd.extra.resize(extra_num);
  for (uint32_t i = 0; i < extra_num; ++i)
    if (int rc = to_span(&extra[i], &cmd.extra[i])) return rc;
  const OpFn fn = lib.op == "debug" ? op_debug : find_op(lib.op);
  return fn == nullptr ? QUORIN_EBADIMG : fn(lib, cmd);
}

int open_device(int type, vdsp_device_handle* handle) {
  if (handle == nullptr) return QUORIN_EINVAL;
  if (type != 0) return QUORIN_ENODEV;
  // A memfd stands in for the device so that get_device_fd returns a real descriptor and alloc_mem
  // can match it.
  const int fd = memfd_create("quorin-vdsp", MFD_CLOEXEC);
  if (fd < 0) return QUORIN_ENOMEM;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  // Ids start at 1 and are not reused, so a closed device's handle stays invalid after later
  // opens.
  const uint32_t id = r.next_id++;
  r.devices[id].fd = fd;
  handle->word[0] = id;
  handle->word[1] = id ^ kHandleKey;
  return QUORIN_OK;
}

int device_fd(vdsp_device_handle* handle) {
  // Errors come back negated so that they cannot be taken for a descriptor, which is zero or more.
  if (handle == nullptr) return -QUORIN_EINVAL;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  Device* dev = r.find(*handle);
  return dev == nullptr ? -QUORIN_ENODEV : dev->fd;
}

int power_hint(vdsp_device_handle* handle, uint32_t level, uint32_t mode) {
  if (handle == nullptr || level > kMaxLevel || mode > 1) return QUORIN_EINVAL;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  Device* dev = r.find(*handle);
  if (dev == nullptr) return QUORIN_ENODEV;
  // Mode 0 takes a reference and mode 1 drops one; extra drops at zero are ignored and still
  // succeed.
  if (mode == 0) {
    ++dev->power_refs;
  } else if (dev->power_refs > 0) {
    --dev->power_refs;
  }
  return QUORIN_OK;
}

int load_library(vdsp_device_handle* handle, const char* nsid, const zevo_vdsp_client_inout* library) {
  if (handle == nullptr || library == nullptr) return QUORIN_EINVAL;
  if (int rc = check_nsid(nsid)) return rc;
  Span image;
  if (int rc = to_span(library, &image)) return rc;
  // The header is copied out of the start of the image, so an image shorter than the 40-byte
  // header is rejected before any read.
  if (image.size < sizeof(quorin_image_header)) return QUORIN_EBADIMG;
  quorin_image_header header;
  memcpy(&header, image.data, sizeof header);
  if (memcmp(header.magic, QUORIN_IMAGE_MAGIC, sizeof header.magic) != 0) return QUORIN_EBADIMG;
  Library lib;
  // The op field need not be zero-terminated; strnlen stops at its size.
  lib.op.assign(header.op, strnlen(header.op, sizeof header.op));
  lib.param = header.param;
  // The whole image is validated before the lock is taken; only the device lookup and store happen
  // under it.
  if (find_op(lib.op) == nullptr) return QUORIN_EBADIMG;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  Device* dev = r.find(*handle);
  if (dev == nullptr) return QUORIN_ENODEV;
  dev->libraries[nsid] = std::move(lib);
  return QUORIN_OK;
}

int unload_library(vdsp_device_handle* handle, const char* nsid) {
  if (handle == nullptr) return QUORIN_EINVAL;
  if (int rc = check_nsid(nsid)) return rc;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  Device* dev = r.find(*handle);
  if (dev == nullptr) return QUORIN_ENODEV;
  return dev->libraries.erase(nsid) == 1 ? QUORIN_OK : QUORIN_ENOENT;
}

int close_device(vdsp_device_handle* handle) {
  if (handle == nullptr) return QUORIN_EINVAL;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  if (r.find(*handle) == nullptr) return QUORIN_ENODEV;
  // This second lookup cannot miss, because find above already found the id.
  auto it = r.devices.find(handle->word[0]);
  close(it->second.fd);
  // Erasing the device drops its libraries with it; memory allocated for it stays until
  // zevo_vdsp_free_mem.
  r.devices.erase(it);
  return QUORIN_OK;
}

void* alloc_mem(uint32_t size, int32_t* fd, void** viraddr, int dev_fd) {
  // The outputs are reset first, so every failure path leaves fd at -1 and the address null.
  if (fd != nullptr) *fd = -1;
  if (viraddr != nullptr) *viraddr = nullptr;
  if (fd == nullptr || viraddr == nullptr || size == 0) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  if (!r.is_device_fd(dev_fd)) return nullptr;
  auto mem = std::make_unique<Memory>();
  mem->fd = memfd_create("quorin-mem", MFD_CLOEXEC);
  if (mem->fd < 0) return nullptr;
  // The memfd starts empty, so it is sized to size bytes before mapping.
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

// Record texts: a device by its id, a descriptor as "size/flag", "-" for a null pointer.
struct DevText {
  // Large enough for any 32-bit id in decimal.
  char text[16];
  explicit DevText(const vdsp_device_handle* h) {
    if (h == nullptr)
      snprintf(text, sizeof text, "-");
    else
      snprintf(text, sizeof text, "%u", static_cast<unsigned>(h->word[0]));
  }
};

std::string desc_text(const zevo_vdsp_client_inout* d) {
  if (d == nullptr) return "-";
  return std::to_string(d->size) + "/" + std::to_string(d->flag);
}

const char* nsid_text(const char* nsid) { return nsid != nullptr ? nsid : "-"; }

int record_send(const char* call, const vdsp_device_handle* handle, const char* nsid,
                const zevo_vdsp_client_inout* input, const zevo_vdsp_client_inout* output,
                const zevo_vdsp_client_inout* extra, uint32_t extra_num, uint32_t priority) {
  Registry& r = registry();
  // Taken before the command runs: an operation may write into its input.
  InputHead head;
  Span in;
  // Reading the head needs the same buffer checks as the command, and it is skipped when there is
  // no record.
  if (r.recording() && to_span(input, &in) == QUORIN_OK) head.take(in);
  int rc = QUORIN_EINJECTED;
  // Injection is counted before the handle is checked, so a null handle still advances the "send"
  // rules.
  if (!r.injected("send", nsid))
    rc = handle == nullptr ? QUORIN_EINVAL : send(*handle, nsid, input, output, extra, extra_num, priority);
  if (r.recording()) {
    std::string extras;
    // Extras are listed by size and flag only when the array pointer is non-null.
    for (uint32_t i = 0; extra != nullptr && i < extra_num; ++i) extras += (i ? "," : "") + desc_text(&extra[i]);
    r.record("%s dev=%s nsid=%s in=%s out=%s extra=%u%s%s priority=%u head=%s ret=%d", call,
             DevText(handle).text, nsid_text(nsid), desc_text(input).c_str(), desc_text(output).c_str(),
             static_cast<unsigned>(extra_num), extras.empty() ? "" : " extras=", extras.c_str(),
             static_cast<unsigned>(priority), head.text, rc);
  }
  return rc;
}

}  // namespace

extern "C" {

int zevo_cavdsp_open_device(int type, vdsp_device_handle* handle) {
  Registry& r = registry();
  // Failure injection replaces the call completely, so an injected open fills no handle.
  const int rc = r.injected("open", nullptr) ? QUORIN_EINJECTED : open_device(type, handle);
  // On failure the device is shown as "-" because the handle may not have been filled.
  r.record("open type=%d dev=%s ret=%d", type, DevText(rc == 0 ? handle : nullptr).text, rc);
  return rc;
}

int zevo_cavdsp_get_device_fd(vdsp_device_handle* handle) {
  const int fd = device_fd(handle);
  // Any valid descriptor is shown only as "fd", so records do not depend on which number the
  // kernel handed out; this call is never injected.
  registry().record("device_fd dev=%s ret=%s", DevText(handle).text, fd >= 0 ? "fd" : std::to_string(fd).c_str());
  return fd;
}

int zevo_cavdsp_power_hint(vdsp_device_handle* handle, uint32_t level, uint32_t mode) {
  Registry& r = registry();
  const int rc = r.injected("power", nullptr) ? QUORIN_EINJECTED : power_hint(handle, level, mode);
  r.record("power dev=%s level=%u mode=%u ret=%d", DevText(handle).text, static_cast<unsigned>(level),
           static_cast<unsigned>(mode), rc);
  return rc;
}

int zevo_cavdsp_loadlibrary(vdsp_device_handle* handle, const char* nsid, zevo_vdsp_client_inout* library) {
  Registry& r = registry();
  const int rc = r.injected("load", nsid) ? QUORIN_EINJECTED : load_library(handle, nsid, library);
  r.record("load dev=%s nsid=%s image=%s ret=%d", DevText(handle).text, nsid_text(nsid), desc_text(library).c_str(),
           rc);
  return rc;
}

int zevo_cavdsp_send_cmd(vdsp_device_handle* handle, const char* nsid, zevo_vdsp_client_inout* input,
                         zevo_vdsp_client_inout* output, zevo_vdsp_client_inout* extra,
                         uint32_t extra_num, uint32_t priority) {
  // The normal and direct sends share one path and differ only in the call name written to the
  // record.
  return record_send("send", handle, nsid, input, output, extra, extra_num, priority);
}

int zevo_vdsp_send_command_directly(vdsp_device_handle handle, const char* nsid,
                                    zevo_vdsp_client_inout* input, zevo_vdsp_client_inout* output,
                                    zevo_vdsp_client_inout* extra, uint32_t extra_num,
                                    uint32_t priority) {
  // The direct form takes the handle by value, so its address here points to the local copy.
  return record_send("send_direct", &handle, nsid, input, output, extra, extra_num, priority);
}

int zevo_cavdsp_unloadlibrary(vdsp_device_handle* handle, const char* nsid) {
  Registry& r = registry();
  const int rc = r.injected("unload", nsid) ? QUORIN_EINJECTED : unload_library(handle, nsid);
  r.record("unload dev=%s nsid=%s ret=%d", DevText(handle).text, nsid_text(nsid), rc);
  return rc;
}

int zevo_cavdsp_close_device(vdsp_device_handle* handle) {
  Registry& r = registry();
  const int rc = r.injected("close", nullptr) ? QUORIN_EINJECTED : close_device(handle);
  r.record("close dev=%s ret=%d", DevText(handle).text, rc);
  return rc;
}

void* zevo_vdsp_alloc_mem(uint32_t size, int flags, int32_t* fd, void** viraddr, int device_fd) {
  Registry& r = registry();
  void* mem = nullptr;
  if (r.injected("alloc", nullptr)) {
    if (fd != nullptr) *fd = -1;
    if (viraddr != nullptr) *viraddr = nullptr;
  } else {
    mem = alloc_mem(size, fd, viraddr, device_fd);
  }
  // flags only reaches the record and has no effect on the allocation.
  r.record("alloc size=%u flags=%d ret=%s", static_cast<unsigned>(size), flags, mem != nullptr ? "mem" : "null");
  return mem;
}

void zevo_vdsp_free_mem(void* handle) {
  Registry& r = registry();
  const char* what = "null";
  // The lock is scoped to the lookup and release, because record below takes the same mutex
  // itself.
  if (handle != nullptr) {
    std::lock_guard<std::mutex> lock(r.mu);
    auto it = r.memories.find(handle);
    // A non-null pointer not in the map is recorded as "unknown" and otherwise ignored, which
    // includes a pointer that was already freed.
    what = "unknown";
    if (it != r.memories.end()) {
      munmap(it->second->addr, it->second->size);
      close(it->second->fd);
      r.memories.erase(it);
      what = "mem";
    }
  }
  r.record("free mem=%s", what);
}

int quorin_sim_set_failures(const char* rules) {
  Registry& r = registry();
  std::vector<FailRule> parsed;
  // Parsing happens outside the lock; malformed text installs an empty rule list and returns 1.
  const bool ok = parse_fail_rules(rules, &parsed);
  std::lock_guard<std::mutex> lock(r.mu);
  // New rules start with zero counts, so earlier calls never count toward them.
  r.fail_rules = std::move(parsed);
  return ok ? 0 : 1;
}

}  // extern "C"

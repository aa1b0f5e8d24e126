// Shared case functions: file readers and dumps, prints, the core selector and the busy delay.
#include "case_common.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "case_main.h"
#include "case_mem.h"
#include "case_xnnc.h"
#include "common/file_closer.h"
#include "common/file_writer.h"
#include "common/unique_fd.h"
#include "common/whole_file.h"
#include "vexcli_paths.h"

int32_t vdsp_core = 0;

namespace {

constexpr size_t kPathMax = 256;

// "<dir>/<name><suffix>", cut short at 255 characters.
void make_path(char (&path)[kPathMax], const char* dir, const char* name, const char* suffix) {
  snprintf(path, sizeof path, "%s/%s%s", dir, name != nullptr ? name : "", suffix);
}

// A data file opened for reading. `opened` is set when the path opened; `refusal` then says
// why it is still no data file (a directory, a FIFO or device, a file whose bytes do not read),
// and `size` is its size, -1 past what the readers handle (2 GiB and more).
struct data_file {
  bool opened = false;
  common::UniqueFile file;
  std::string refusal;
  int64_t size = 0;
};

data_file open_bin(const char* dir, const char* name) {
  char path[kPathMax];
  make_path(path, dir, name, ".bin");
  data_file d;
  common::RegularFileOpen regular = common::OpenRegularFile(path);
  if (regular.failure == common::ReadFailure::kOpen) return d;
  d.opened = true;
  unsigned char first = 0;
  if (regular.failure == common::ReadFailure::kNotRegular) {
    // A stream has no size to read by, and a device such as /dev/zero never ends.
    d.refusal = "not a regular file";
  } else if (!regular) {
    d.refusal = vdsp_error_text(regular.error);
  } else if (pread(regular.fd.get(), &first, 1, 0) < 0) {
    // /proc/self/mem says it is an empty regular file, but its bytes do not read.
    d.refusal = vdsp_error_text(errno);
  } else {
    d.size = regular.size > INT32_MAX ? -1 : static_cast<int64_t>(regular.size);
    d.file = common::ToStream(std::move(regular.fd), "rb");
    d.opened = d.file != nullptr;
  }
  return d;
}

const char* shown(const char* name) { return name != nullptr ? name : "(null)"; }

// A reader's one console line, formatted here and printed by the public reader itself,
// so that the line's prefix names that reader and its own printing statement.
class report {
 public:
  __attribute__((format(printf, 2, 3))) void set(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list again;
    va_copy(again, ap);
    const int n = vsnprintf(nullptr, 0, format, ap);
    text_.assign(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) vsnprintf(&text_[0], text_.size() + 1, format, again);
    va_end(again);
    va_end(ap);
  }
  bool empty() const { return text_.empty(); }
  const char* c_str() const { return text_.c_str(); }

 private:
  std::string text_;
};

// Sets the line of a file that gives no data and returns true: the line of a file that does
// not open, that line with the reason for one that opens but is no data file, or the line of a
// size past the readers'. `suffix` follows the name in the open lines (".bin" but in get_file_size).
bool refused(const data_file& d, const char* name, const char* suffix, report* line) {
  if (!d.opened) {
    line->set("fopen %s%s failed\n", shown(name), suffix);
  } else if (!d.refusal.empty()) {
    line->set("fopen %s%s failed: %s\n", shown(name), suffix, d.refusal.c_str());
  } else if (d.size < 0) {
    line->set("%s.bin too large, file size above %d bytes\n", shown(name), INT32_MAX);
  } else {
    return false;
  }
  return true;
}

// Fills the descriptor's memory from the file up to the smaller size; 0 when the file was read.
int read_into(const zevo_vdsp_client_inout* buf, const char* dir, const char* name, report* line) {
  const data_file f = open_bin(dir, name);
  if (refused(f, name, ".bin", line)) return -1;
  const uint32_t file_bytes = static_cast<uint32_t>(f.size);
  const uint32_t count = file_bytes < buf->size ? file_bytes : buf->size;
  if (count > 0 && buf->viraddr == nullptr) {
    line->set("no buffer for %s.bin\n", shown(name));
    return -1;
  }
  const size_t got = count > 0 ? fread(buf->viraddr, 1, count, f.file.get()) : 0;
  if (file_bytes == buf->size)
    line->set("read %s.bin succeeded, size:%d\n", shown(name), static_cast<int>(got));
  else
    line->set("Warning: read %s.bin succeeded, filesize:%d, buf->size:%d\n", shown(name),
              static_cast<int>(file_bytes), static_cast<int>(buf->size));
  return 0;
}

// Reads a whole file into memory obtained by `alloc`, which fills buf->fd and buf->viraddr.
// The line stays empty when the memory was not obtained (the allocator reports that).
template <typename Alloc>
void* alloc_read(zevo_vdsp_client_inout* buf, const char* dir, const char* name, uint32_t flag, Alloc alloc,
                 report* line) {
  const data_file f = open_bin(dir, name);
  if (refused(f, name, ".bin", line)) return nullptr;
  buf->size = static_cast<uint32_t>(f.size);
  buf->flag = flag;
  void* handle = alloc(buf);
  if (handle != nullptr && buf->viraddr != nullptr) {
    const size_t got = buf->size > 0 ? fread(buf->viraddr, 1, buf->size, f.file.get()) : 0;
    line->set("read %s.bin succeeded, size:%d\n", shown(name), static_cast<int>(got));
  }
  return handle;
}

void* alloc_ext(zevo_vdsp_client_inout* buf) {
  return zevo_alloc_ext_mem(buf->size, 0, &buf->fd, &buf->viraddr);
}

}  // namespace

const char* vdsp_ret_text(int ret) { return ret == 0 ? "succeeded" : "failed"; }

std::string vdsp_error_text(int error) {
  char text[128];
  return strerror_r(error, text, sizeof text);
}

bool start_case_thread(pthread_t* id, void* (*body)(void*), void* arg) {
  const int error = pthread_create(id, nullptr, body, arg);
  if (error != 0) VDSP_PRINT("[Error]create thread fail: %s\n", vdsp_error_text(error).c_str());
  return error == 0;
}

int32_t vdsp_core_get() { return vdsp_core; }

int32_t vdsp_core_set(int32_t core) {
  VDSP_PRINT("vdsp core set:%d(0:VQ7/1:VQ6)\n", core);
  vdsp_core = core;
  return 0;
}

int32_t vdsp_core_select(void* args) {
  const auto* a = static_cast<const case_args*>(args);
  vdsp_core = 1;
  if (a == nullptr || a->argc <= 2) {
    VDSP_PRINT("please input the second param:\n");
    VDSP_PRINT("1:VDSP_CORE show\n");
    VDSP_PRINT("2:VDSP_CORE set VQ6\n");
    VDSP_PRINT("3:VDSP_CORE set VQ7\n");
    return 1;  // nothing was asked for: the case did not run
  }
  const int n = atoi(a->argv[2]);
  VDSP_PRINT("case id:%d\n", n);
  if (n == 1) {
    VDSP_PRINT("vdsp core show:%d (0:VQ7/1:VQ6)\n", vdsp_core_get());
  } else if (n == 2) {
    vdsp_core_set(1);
  } else if (n == 3) {
    vdsp_core_set(0);
  } else {
    VDSP_PRINT("unkown id\n");
    return 1;
  }
  return 0;
}

void delay_cycle(int32_t n) {
  // volatile: the count is the delay, so the loops must not be folded away.
  volatile int64_t count = 0;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) count = count + 1;
  VDSP_PRINT("delay cycle:%d\n", static_cast<int>(count));
}

int32_t get_file_size(const char* name) {
  const data_file f = open_bin(VEXCLI_FIRMWARE_DIR, name);
  report line;
  if (refused(f, name, "", &line)) {
    VDSP_PRINT("%s", line.c_str());
    return 0;
  }
  VDSP_PRINT("file size:%d\n", static_cast<int>(f.size));
  return static_cast<int32_t>(f.size);
}

int32_t dump_to_file(const void* data, int32_t len, const char* name) {
  char path[kPathMax];
  make_path(path, VEXCLI_FIRMWARE_DIR, name, "_diff.bin");
  // Whole or not at all, so that the count is what the file holds; a FIFO without a reader
  // does not open rather than hold the program.
  common::WriteOptions options;
  options.wait_for_fifo_reader = false;
  common::FileReplacement out(path, options);
  if (!out.ok()) {
    VDSP_PRINT("fopen %s failed\n", shown(name));
    return 0;
  }
  const size_t size = len > 0 && data != nullptr ? static_cast<size_t>(len) : 0;
  if (size > 0) out.Write(data, size);
  const int32_t written = out.Commit() ? static_cast<int32_t>(size) : 0;
  VDSP_PRINT("dump file:%s , data:%d\n", path, static_cast<int>(written));
  return written;
}

int read_file_data(uint8_t* buf, uint32_t len, const char* name) {
  const data_file f = open_bin(VEXCLI_FIRMWARE_DIR, name);
  report line;
  if (refused(f, name, ".bin", &line)) {
    VDSP_PRINT("%s", line.c_str());
    return -1;
  }
  const int64_t size = f.size;
  if (static_cast<uint32_t>(size) == len && (len == 0 || buf != nullptr)) {
    const size_t got = len > 0 ? fread(buf, 1, len, f.file.get()) : 0;
    VDSP_PRINT("read %s.bin succeeded, size:%d\n", shown(name), static_cast<int>(got));
    return 0;
  }
  VDSP_PRINT("read %s.bin fail, file_size:%d, input size:%d\n", shown(name), static_cast<int>(size),
             static_cast<int>(len));
  return -1;
}

int read_buf_data(zevo_vdsp_client_inout* buf, const char* name) {
  if (buf == nullptr) return -1;
  report line;
  const int ret = read_into(buf, VEXCLI_FIRMWARE_DIR, name, &line);
  VDSP_PRINT("%s", line.c_str());
  return ret;
}

int read_buf_data_path_bin(zevo_vdsp_client_inout* buf, const char* name) {
  if (buf == nullptr) return -1;
  report line;
  const int ret = read_into(buf, VEXCLI_VENDOR_BIN_DIR, name, &line);
  VDSP_PRINT("%s", line.c_str());
  return ret;
}

void* alloc_read_buf_data(zevo_vdsp_client_inout* buf, const char* name) {
  if (buf == nullptr) return nullptr;
  report line;
  void* handle = alloc_read(buf, VEXCLI_FIRMWARE_DIR, name, 2, alloc_ext, &line);
  if (!line.empty()) VDSP_PRINT("%s", line.c_str());
  return handle;
}

void* alloc_read_buf_data_unified(zevo_vdsp_client_inout* buf, const char* name, int device_fd) {
  if (buf == nullptr) return nullptr;
  report line;
  void* handle = alloc_read(
      buf, VEXCLI_FIRMWARE_DIR, name, 5,
      [device_fd](zevo_vdsp_client_inout* b) { return zevo_vdsp_alloc_mem(b->size, 0, &b->fd, &b->viraddr, device_fd); },
      &line);
  if (!line.empty()) VDSP_PRINT("%s", line.c_str());
  return handle;
}

void* alloc_read_buf_data_path_bin(zevo_vdsp_client_inout* buf, const char* name) {
  if (buf == nullptr) return nullptr;
  report line;
  void* handle = alloc_read(buf, VEXCLI_VENDOR_BIN_DIR, name, 2, alloc_ext, &line);
  if (!line.empty()) VDSP_PRINT("%s", line.c_str());
  return handle;
}

void printf_test_struct(const test_struct* t) {
  if (t == nullptr) return;
  VDSP_PRINT(" case info:\n");
  VDSP_PRINT(" cache:%d\n", static_cast<int>(t->cache));
  VDSP_PRINT(" power:%d\n", static_cast<int>(t->power));
  VDSP_PRINT(" nsid:%s\n", shown(t->nsid));
  VDSP_PRINT(" libname:%s\n", shown(t->libname));
  VDSP_PRINT(" priority:%d\n", static_cast<int>(t->priority));
  VDSP_PRINT(" buf_num:%d\n", static_cast<int>(t->buf_num));
  const uint32_t num = t->buf_num < kTestBufMax ? t->buf_num : kTestBufMax;
  for (uint32_t i = 0; i < num; ++i) {
    VDSP_PRINT(" buf_name[%d]:%s\n", static_cast<int>(i), shown(t->buf_name[i]));
    VDSP_PRINT(" buf_size[%d]:%d\n", static_cast<int>(i), static_cast<int>(t->buf_size[i]));
    VDSP_PRINT(" buf_attr[%d]:%d\n", static_cast<int>(i), static_cast<int>(t->buf_attr[i]));
    VDSP_PRINT(" buf_data_source[%d]:%d\n", static_cast<int>(i), static_cast<int>(t->buf_data_source[i]));
  }
}

void printf_vdsp_buf(const zevo_vdsp_client_inout* bufs, int32_t num) {
  VDSP_PRINT(" vdsp buf info,num:%d \n", num);
  if (bufs == nullptr) return;
  for (int32_t i = 0; i < num; ++i) {
    VDSP_PRINT(" buf[%d]-fd:%d\n", i, bufs[i].fd);
    VDSP_PRINT(" buf[%d]-viraddr:%p\n", i, bufs[i].viraddr);
    VDSP_PRINT(" buf[%d]-phy_addr:%x\n", i, bufs[i].phy_addr);
    VDSP_PRINT(" buf[%d]-size:%d\n", i, static_cast<int>(bufs[i].size));
    VDSP_PRINT(" buf[%d]-flag:%d\n", i, static_cast<int>(bufs[i].flag));
  }
}

void printf_buf_data(const uint8_t* data, uint32_t len) {
  if (data == nullptr) len = 0;
  // One formatted line per 32 bytes instead of a printf per byte.
  static const char kHex[] = "0123456789abcdef";
  char line[32 * 3 + 2];
  size_t pos = 0;
  for (uint32_t i = 0; i < len; ++i) {
    if (i != 0 && i % 32 == 0) {
      line[pos++] = '\n';
      fwrite(line, 1, pos, stdout);
      pos = 0;
    }
    line[pos++] = kHex[data[i] >> 4];
    line[pos++] = kHex[data[i] & 0xf];
    line[pos++] = ' ';
  }
  line[pos++] = '\n';
  fwrite(line, 1, pos, stdout);
}

// Fuzz target: vexcli's readers of library, data and golden files, and its parsers of case arguments.
//
// An input is a small header and a payload:
//   byte 0      what to run (below, modulo their number)
//   bytes 1-4   a parameter, little-endian
//   byte 5      the length n of a base name, then n bytes of it (each byte picks one of [a-z0-9_])
//   the rest    the payload: the file a reader reads, or the command-line words, NUL-separated;
//               for the demo case a list of files, each a 2-byte little-endian length and its bytes.
// Everything is written under a temporary folder that stands for /lib/firmware and /vendor/bin.
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "case_common.h"
#include "case_debug.h"
#include "case_demo.h"
#include "case_main.h"
#include "case_mem.h"
#include "case_vdsp.h"
#include "fuzz_support.h"
#include "vexcli_paths.h"

namespace fs = std::filesystem;
using fuzzsupport::Check;

namespace {

constexpr size_t kMaxPayload = 1 << 20;  // larger files say nothing new and cost memory
constexpr uint32_t kMaxDemoBuffers = 16;

// The temporary root, removed when the process ends normally.
struct Root {
  fs::path dir;
  ~Root() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
};
Root root;
int device_fd = -1;  // an open device of the service, for service memory

struct Input {
  uint8_t what = 0;
  uint32_t param = 0;
  std::string name;
  std::string payload;
};

bool parse(const uint8_t* data, size_t size, Input* in) {
  if (size < 6) return false;
  in->what = data[0];
  in->param = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8 |
              static_cast<uint32_t>(data[3]) << 16 | static_cast<uint32_t>(data[4]) << 24;
  const size_t n = data[5];
  if (size < 6 + n) return false;
  static const char kNameChars[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
  for (size_t i = 0; i < n; ++i) in->name += kNameChars[data[6 + i] % (sizeof kNameChars - 1)];
  in->payload.assign(reinterpret_cast<const char*>(data) + 6 + n, std::min(size - 6 - n, kMaxPayload));
  return true;
}

// The path as vexcli builds it, cut at 255 characters like vexcli's own.
std::string file_path(const char* dir, const std::string& name, const char* suffix = ".bin") {
  std::string path = std::string(dir) + "/" + name + suffix;
  if (path.size() > 255) path.resize(255);
  return path;
}

void write_file(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  Check(f != nullptr);
  Check(bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  Check(fclose(f) == 0);
}

std::string read_whole(const std::string& path) {
  std::string bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
  fclose(f);
  return bytes;
}

void clear_dir(const char* dir) {
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
}

// A buffer size from the parameter: often the file's own size, so that both the exact and the
// mismatching paths are taken.
uint32_t size_for(const Input& in) {
  if ((in.param & 1) == 0) return static_cast<uint32_t>(in.payload.size());
  return (in.param >> 1) % (kMaxPayload + 1);
}

// The argument block of a case over the given words (the program name and the case id first).
struct Words {
  std::vector<std::string> words;
  case_args args{};
  explicit Words(std::vector<std::string> w) : words(std::move(w)) {
    if (words.size() > static_cast<size_t>(kCaseArgvMax)) words.resize(kCaseArgvMax);
    args.argc = static_cast<int32_t>(words.size());
    for (size_t i = 0; i < words.size(); ++i) args.argv[i] = &words[i][0];
  }
  Words(const Words&) = delete;
  Words& operator=(const Words&) = delete;
};

// The program name, the case id and the payload's NUL-separated words (none for an empty payload).
std::vector<std::string> case_words(const char* id, const std::string& payload) {
  std::vector<std::string> words{"vexcli", id};
  for (size_t pos = 0; !payload.empty() && pos <= payload.size() && words.size() < static_cast<size_t>(kCaseArgvMax);) {
    const size_t end = std::min(payload.find('\0', pos), payload.size());
    words.push_back(payload.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

void read_with_descriptor(const Input& in, bool vendor) {
  const uint32_t size = size_for(in);
  std::vector<uint8_t> mem(size);
  zevo_vdsp_client_inout d{};
  d.size = size;
  d.viraddr = (in.param & 0x80000000u) != 0 ? nullptr : mem.data();
  write_file(file_path(vendor ? VEXCLI_VENDOR_BIN_DIR : VEXCLI_FIRMWARE_DIR, in.name), in.payload);
  const int ret = vendor ? read_buf_data_path_bin(&d, in.name.c_str()) : read_buf_data(&d, in.name.c_str());
  if (ret == 0 && d.viraddr != nullptr) {
    const size_t n = std::min<size_t>(size, in.payload.size());
    Check(n == 0 || memcmp(mem.data(), in.payload.data(), n) == 0);
  }
}

void alloc_and_read(const Input& in, int variant) {
  const bool vendor = variant == 1;
  write_file(file_path(vendor ? VEXCLI_VENDOR_BIN_DIR : VEXCLI_FIRMWARE_DIR, in.name), in.payload);
  zevo_vdsp_client_inout d{};
  void* handle = nullptr;
  if (variant == 0) handle = alloc_read_buf_data(&d, in.name.c_str());
  if (variant == 1) handle = alloc_read_buf_data_path_bin(&d, in.name.c_str());
  if (variant == 2) handle = alloc_read_buf_data_unified(&d, in.name.c_str(), (in.param & 1) ? -1 : device_fd);
  if (handle != nullptr) {
    Check(d.size == in.payload.size());
    Check(d.viraddr == nullptr || memcmp(d.viraddr, in.payload.data(), d.size) == 0);
  }
  if (variant == 2) {
    zevo_vdsp_free_mem(handle);
  } else if (handle != nullptr) {
    zevo_free_ext_mem(handle);
  }
}

void dump_and_read_back(const Input& in) {
  const int32_t len = static_cast<int32_t>(std::min<size_t>(size_for(in), in.payload.size()));
  const int32_t written = dump_to_file(in.payload.data(), len, in.name.c_str());
  Check(written == 0 || written == len);
  if (written == len) Check(read_whole(file_path(VEXCLI_FIRMWARE_DIR, in.name, "_diff.bin")) == in.payload.substr(0, len));
}

// The demo case over the payload's files: "<name>_lib" first, then "<name>_data<i>".
void demo_case(const Input& in) {
  size_t pos = 0;
  for (int file = 0; pos + 2 <= in.payload.size(); ++file) {
    const size_t len = std::min<size_t>(static_cast<uint8_t>(in.payload[pos]) |
                                            static_cast<size_t>(static_cast<uint8_t>(in.payload[pos + 1])) << 8,
                                        in.payload.size() - pos - 2);
    const std::string base = file == 0 ? in.name + "_lib" : in.name + "_data" + std::to_string(file - 1);
    write_file(file_path(VEXCLI_VENDOR_BIN_DIR, base), in.payload.substr(pos + 2, len));
    pos += 2 + len;
  }
  // The count as a word: negative and non-numeric counts come from the top bits.
  std::string count = std::to_string(in.param % (kMaxDemoBuffers + 1));
  if ((in.param & 0x80000000u) != 0) count = "-" + count;
  if ((in.param & 0x40000000u) != 0) count += "x";
  Words w({"vexcli", "37", in.name, count});
  test_demo_file(&w.args);
}

}  // namespace

const char* vexcli_rooted_path(const char* path) {
  static std::map<std::string, std::string> paths;
  std::string& rooted = paths[path];
  if (rooted.empty()) rooted = root.dir.string() + path;
  return rooted.c_str();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string dir = (fs::temp_directory_path() / "vexcli-fuzz-XXXXXX").string();
  Check(mkdtemp(&dir[0]) != nullptr);
  root.dir = dir;
  fs::create_directories(VEXCLI_FIRMWARE_DIR);
  fs::create_directories(VEXCLI_VENDOR_BIN_DIR);
  // The case lines and the memory layer's log lines are of no use here.
  Check(freopen("/dev/null", "w", stdout) != nullptr);
  setlogmask(LOG_MASK(LOG_EMERG));
  static vdsp_device_handle handle{};
  Check(zevo_cavdsp_open_device(0, &handle) == 0);
  device_fd = zevo_cavdsp_get_device_fd(&handle);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in;
  if (!parse(data, size, &in)) return 0;
  switch (in.what % 12) {
    case 0:
      write_file(file_path(VEXCLI_FIRMWARE_DIR, in.name), in.payload);
      Check(get_file_size(in.name.c_str()) == static_cast<int32_t>(in.payload.size()));
      break;
    case 1: {
      const uint32_t len = size_for(in);
      std::vector<uint8_t> buf(len);
      write_file(file_path(VEXCLI_FIRMWARE_DIR, in.name), in.payload);
      const int ret = read_file_data(len > 0 ? buf.data() : nullptr, len, in.name.c_str());
      Check((ret == 0) == (len == in.payload.size()));
      Check(ret != 0 || len == 0 || memcmp(buf.data(), in.payload.data(), len) == 0);
      break;
    }
    case 2:
      read_with_descriptor(in, false);
      break;
    case 3:
      read_with_descriptor(in, true);
      break;
    case 4:
    case 5:
    case 6:
      alloc_and_read(in, in.what % 12 - 4);
      break;
    case 7:
      dump_and_read_back(in);
      break;
    case 8: {
      Words w(case_words("30", in.payload));
      test_para p;
      reset_test_para(&p);
      if (parse_customize_settings(&p, w.args.argc, w.args.argv) == 0) check_test_para(&p);
      break;
    }
    case 9:
      demo_case(in);
      break;
    case 10: {
      Words w(case_words("4", in.payload));
      test_firmware_debug(&w.args);
      break;
    }
    case 11: {
      Words w(case_words("5", in.payload));
      test_firmware_debug_unified(&w.args);
      break;
    }
  }
  clear_dir(VEXCLI_FIRMWARE_DIR);
  clear_dir(VEXCLI_VENDOR_BIN_DIR);
  return 0;
}

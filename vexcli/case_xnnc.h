// Descriptor command flow over the program's own dmabuf buffers, and the demo-algorithm cases (22 to 27).
#pragma once

#include <cstddef>
#include <cstdint>

#include "case_common.h"
#include "quorin/vdsp_client.h"

constexpr int kTestBufMax = 16;

// One case description; the case that runs a flow owns it and everything it points to.
struct test_struct {
  uint32_t cache;  // printed only
  uint32_t power;
  char* nsid;
  char* libname;  // image "<firmware>/<libname>.bin"
  uint32_t priority;
  int32_t fail_count;  // golden buffers that did not match
  uint32_t buf_num;    // 1 to 16
  char* buf_name[kTestBufMax];  // data file and dump base names; an entry may be null
  uint32_t buf_size[kTestBufMax];
  uint32_t buf_attr[kTestBufMax];         // 1 input, 2 golden output, other: neither
  uint32_t buf_data_source[kTestBufMax];  // 1 file-sized file, 2 file, 3 buf_data, other: none
  uint8_t* buf_data[kTestBufMax];         // input contents (source 3) or golden output (attribute 2)
};

// The compare of golden buffer i (attribute 2) over buf_size bytes; a mismatch counts in fail_count.
// The flows print the lines themselves, so that each line names the flow.
class golden_check {
 public:
  static constexpr size_t kLabelSize = 16;
  golden_check(test_struct* t, const zevo_vdsp_client_inout* bufs, uint32_t i);
  golden_check(const golden_check&) = delete;
  golden_check& operator=(const golden_check&) = delete;
  // Writes the whole buffer (its descriptor's size) to the mismatch dump, when it was obtained.
  void dump() const;

  const char* name;  // the buffer's name, or "buf<i>" for a buffer without one
  bool match;

 private:
  const zevo_vdsp_client_inout& buf_;
  char label_[kLabelSize] = {};
};

// Allocates and fills the buffers, runs the command flow, compares the golden buffers, frees.
int32_t test_cavdsp_dmabufmem_process(test_struct* t);
// Open, power hint, load, send, unload, release, close over descriptors already set up.
int32_t test_cavdsp_cmd_process(test_struct* t, zevo_vdsp_client_inout* bufs);

int32_t test_rgb_remap(void* args);
int32_t test_xnnc_face_analyze(void* args);
int32_t test_xnnc_faceskin_seg(void* args);
int32_t test_xnnc_scene_detect(void* args);
int32_t test_xnnc_PortraitSegHP(void* args);
int32_t test_xnnc_PortraitSegLP(void* args);

#include <array>
#include <memory>
#include <vector>

// A zero-filled description with the name and data blocks it points to, owned together.
class case_description {
 public:
  case_description(const char* nsid, const char* libname, uint32_t power, uint32_t priority);
  case_description(const case_description&) = delete;
  case_description& operator=(const case_description&) = delete;

  test_struct* get() { return &t_; }
  // Buffer i with a name (null: none), a size, a data source and an attribute; buf_num grows to cover it.
  void set_buffer(int i, const char* name, uint32_t size, uint32_t source, uint32_t attr);
  // A block of buf_size[i] bytes of its own, every byte `fill`, as buffer i's buf_data.
  uint8_t* data_block(int i, uint8_t fill);
  // buf_data of buffer i read from the file of its name; left zero when the file does not fit.
  void read_golden(int i);
  // A golden file that was not read leaves nothing to compare with: the case fails whatever
  // the compare of the zero block says.
  bool goldens_read() const { return goldens_read_; }

 private:
  test_struct t_{};
  std::array<char, 32> nsid_{};
  std::array<char, 64> libname_{};
  std::array<std::array<char, 64>, kTestBufMax> names_{};
  std::array<std::vector<uint8_t>, kTestBufMax> data_{};
  bool goldens_read_ = true;
};

// The result of a flow over a description: failed as well when a golden file was not read.
int32_t judged(const case_description& d, int32_t flow_result);

// The descriptions of face analysis (23, 29) and face skin segmentation (24, 28), golden files read.
std::unique_ptr<case_description> face_analyze_description();
std::unique_ptr<case_description> faceskin_seg_description();

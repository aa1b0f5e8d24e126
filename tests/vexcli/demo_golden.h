// Fixtures of the demo-algorithm cases: the stand-in's "gen" output, images, inputs and goldens.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "vexcli_fixture.h"

namespace vexcli_test {

// Byte j of the buffer at position k: (seed + 29 k + j + j / 256) mod 256; `spoil` adds 1 to the last byte.
inline std::string GenBytes(size_t size, uint8_t seed, unsigned position, bool spoil = false) {
  std::string bytes(size, '\0');
  for (size_t j = 0; j < size; ++j)
    bytes[j] = static_cast<char>(static_cast<uint8_t>(seed + 29u * position + j + (j >> 8)));
  if (spoil && size > 0) bytes[size - 1] = static_cast<char>(static_cast<uint8_t>(bytes[size - 1] + 1));
  return bytes;
}

// The fixtures of the demo-algorithm cases.
inline constexpr uint8_t kSeed = 0x21;

struct GoldenBuffer {
  std::string name;
  size_t size;
  unsigned position;
};

// One demo-algorithm case: its library, the files of its data-source-1 buffers (the first is
// the input, whose first byte seeds the generator) and its golden buffers.
struct DemoCase {
  std::string id;
  std::string libname;
  std::vector<std::string> inputs;
  std::vector<GoldenBuffer> goldens;
};

inline void PrintTo(const DemoCase& c, std::ostream* os) { *os << "case " << c.id; }

inline const std::vector<DemoCase>& DemoCases() {
  static const std::vector<DemoCase> cases = {
      {"23", "fa_demo_bin", {"fa_demo_network", "fa_demo_img"},
       {{"fa_demo_dfa", 124, 4}, {"fa_demo_mouth", 6, 5}, {"fa_demo_key", 424, 6}}},
      {"24", "fss_demo_bin", {"fss_demo_network", "fss_demo_img"}, {{"fss_demo_out", 409600, 4}}},
      {"25", "scene_detect_demo_bin",
       {"scene_detect_demo_handle", "scene_detect_demo_network", "scene_detect_demo_B", "scene_detect_demo_R",
        "scene_detect_demo_G"},
       {{"scene_detect_demo_out", 4, 6}}},
      {"26", "hp_demo_bin", {"hp_demo_network", "hp_demo_img"}, {{"hp_demo_out", 524288, 4}}},
      {"27", "lp_demo_bin", {"lp_demo_network", "lp_demo_img"}, {{"lp_demo_out", 204800, 4}}},
  };
  return cases;
}

// Writes the case's image (op "gen" over its golden positions), inputs and golden files.
inline void WriteDemo(const DemoCase& c, bool spoil = false, const std::string& op = "gen") {
  uint32_t mask = spoil ? 0x80000000u : 0u;
  for (const auto& g : c.goldens) mask |= 1u << g.position;
  WriteLibrary(c.libname, op, mask);
  for (size_t i = 0; i < c.inputs.size(); ++i)
    WriteFirmwareFile(c.inputs[i], std::string(1, static_cast<char>(i == 0 ? kSeed : 0x40 + i)) + "demo-data");
  for (const auto& g : c.goldens) WriteFirmwareFile(g.name, GenBytes(g.size, kSeed, g.position));
}

}  // namespace vexcli_test

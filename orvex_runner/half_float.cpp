// Static tables of the half-to-single conversion, built at compile time.
#include "half_float.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<uint16_t, 64> MakeOffsetTable() {
  std::array<uint16_t, 64> t{};
  for (int i = 0; i < 64; ++i) t[i] = (i == 0 || i == 32) ? 0 : 1024;
  return t;
}

constexpr std::array<uint32_t, 64> MakeExponentTable() {
  std::array<uint32_t, 64> t{};
  t[0] = 0;
  for (uint32_t i = 1; i <= 30; ++i) t[i] = i << 23;
  t[31] = 0x47800000u;
  t[32] = 0x80000000u;
  for (uint32_t i = 33; i <= 62; ++i) t[i] = 0x80000000u + ((i - 32) << 23);
  t[63] = 0xC7800000u;
  return t;
}

// Subnormal halves are normalised: shifted until the leading one reaches bit
// 23, which is then dropped, the exponent lowered by one per shift.
constexpr uint32_t SubnormalMantissa(uint32_t i) {
  uint32_t m = i << 13;
  uint32_t e = 0;
  while (!(m & 0x00800000u)) {
    e -= 0x00800000u;
    m <<= 1;
  }
  m &= ~0x00800000u;
  e += 0x38800000u;  // 113 << 23
  return m | e;
}

constexpr std::array<uint32_t, 2048> MakeMantissaTable() {
  std::array<uint32_t, 2048> t{};
  t[0] = 0;
  for (uint32_t i = 1; i < 1024; ++i) t[i] = SubnormalMantissa(i);
  for (uint32_t i = 1024; i < 2048; ++i) t[i] = 0x38000000u + ((i - 1024) << 13);
  return t;
}

constexpr std::array<uint16_t, 64> kOffset = MakeOffsetTable();
constexpr std::array<uint32_t, 64> kExponent = MakeExponentTable();
constexpr std::array<uint32_t, 2048> kMantissa = MakeMantissaTable();

}  // namespace

uint32_t HalfToFloatBits(uint16_t h) {
  const unsigned top = h >> 10;
  return kMantissa[kOffset[top] + (h & 0x3ffu)] + kExponent[top];
}

float HalfToFloat(uint16_t h) {
  const uint32_t bits = HalfToFloatBits(h);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

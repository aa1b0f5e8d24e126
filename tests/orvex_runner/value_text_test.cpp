// Value text against printf, and the half-precision tables against the IEEE definition.
#include "value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "half_float.h"

namespace {

// Builds a float from an exact bit pattern via memcpy, so NaN payloads and subnormals come out
// exactly as written.
float FromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Keeps exactly the n characters snprintf reports. 512 bytes suffice because "%f" of the largest
// float has 39 integer digits plus sign and six decimals.
std::string Printf(const char* format, double v) {
  char text[512];
  const int n = std::snprintf(text, sizeof text, format, v);
  return std::string(text, static_cast<std::size_t>(n));
}

// FormatFixed6 returns the length it wrote, so the string is built from that count and no
// terminator is relied on.
std::string Fixed6(float v) {
  char text[kMaxValueTextLength];
  return std::string(text, FormatFixed6(v, text));
}

// Values from every part of the float range: subnormals, rounding ties of the
// sixth decimal, carries into the integer part, huge integers, infinities, NaNs.
std::vector<float> EdgeValues() {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> values = {0.0f,
                               -0.0f,
                               1.5f,
                               -0.25f,
                               0.0078125f,
                               0.0234375f,
                               -0.0078125f,
                               0.9999995f,
                               0.99999994f,
                               4.9999999e-7f,
                               5.0000001e-7f,
                               1.0e-6f,
                               123456.789f,
                               16777216.0f,
                               1.8446744e19f,
                               3.4028235e38f,
                               -3.4028235e38f,
                               1.17549435e-38f,
                               1.4e-45f,
                               inf,
                               -inf,
                               FromBits(0x7fc00000),
                               FromBits(0xffc00000),
                               FromBits(0x7f800001),
                               999999.94f,
                               0.5f,
                               2.5e-7f,
                               -1.0e-9f};
  // Seed 7 makes the random values the same on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::uniform_int_distribution<uint32_t> bits;
  // Every exponent, with the smallest, largest and a random fraction.
  for (uint32_t exponent = 0; exponent < 255; ++exponent) {
    // Exponent 255 is left out of the loop; infinities and NaNs come from the fixed list. Exponent
    // 0 gives the zeros and subnormals.
    for (uint32_t fraction : {0u, 1u, 0x7fffffu, bits(random) & 0x7fffffu}) {
      values.push_back(FromBits(exponent << 23 | fraction));
      values.push_back(FromBits(0x80000000u | exponent << 23 | fraction));
    }
  }
  // Adds 4000 arbitrary bit patterns, then 2000 values in -1000..1000 where all six decimals are
  // significant.
  for (int i = 0; i < 4000; ++i) values.push_back(FromBits(bits(random)));
  std::uniform_real_distribution<float> moderate(-1000.0f, 1000.0f);
  for (int i = 0; i < 2000; ++i) values.push_back(moderate(random));
  return values;
}

// The reference is printf's "%f" of the value widened to double. The bit pattern is printed on
// failure because nearby values can look alike in decimal.
TEST(ValueTextTest, FixedMatchesPrintfAcrossTheFloatRange) {
  for (float v : EdgeValues()) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    ASSERT_EQ(Fixed6(v), Printf("%f", static_cast<double>(v))) << "bits 0x" << std::hex << bits;
  }
}

// Both the int64 and the int32 overloads are compared with printf, including each type's minimum,
// whose magnitude has no positive counterpart.
TEST(ValueTextTest, IntegersMatchPrintf) {
  const int64_t values[] = {
      0,   1,     -1,     9,         10,        99,        100,       12345,          -128,
      255, 32767, -32768, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN, 1000000000000LL};
  for (int64_t v : values) {
    char text[32], expected[32];
    std::snprintf(expected, sizeof expected, "%ld", static_cast<long>(v));
    EXPECT_EQ(std::string(text, FormatDecimal(v, text)), expected);
    if (v >= INT32_MIN && v <= INT32_MAX) {
      std::snprintf(expected, sizeof expected, "%d", static_cast<int>(v));
      EXPECT_EQ(std::string(text, FormatDecimal(static_cast<int32_t>(v), text)), expected);
    }
  }
}

// Starting from capacity 1, 6000 values force repeated growth. Every value, the last included, is
// followed by one blank, and Take empties the builder, so a second Take returns "".
TEST(ValueTextTest, BuilderPutsOneBlankAfterEachValueAndGrows) {
  ValueTextBuilder builder(1);
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    builder.AddFixed6(static_cast<float>(i) * 1.0e30f);
    builder.AddDecimal(int8_t{-1});
    expected += Printf("%f", static_cast<double>(static_cast<float>(i) * 1.0e30f)) + " -1 ";
  }
  EXPECT_EQ(builder.Take(), expected);
  EXPECT_EQ(builder.Take(), "");
}

// The value IEEE 754 gives a half-precision pattern, computed arithmetically.
float HalfReference(uint16_t h) {
  const bool negative = h & 0x8000;
  const int exponent = (h >> 10) & 0x1f;
  const int fraction = h & 0x3ff;
  float magnitude;
  // Subnormals scale the fraction by 2^-24, and normals add the hidden 1024 and scale by
  // 2^(exponent-25). For 0x3c00, exponent 15 and fraction 0 give 1024 * 2^-10 = 1.
  if (exponent == 0) {
    magnitude = std::ldexp(static_cast<float>(fraction), -24);
  } else if (exponent == 31) {
    // The NaN payload moves to the top of the single-precision fraction.
    uint32_t bits = 0x7f800000u | (static_cast<uint32_t>(fraction) << 13);
    std::memcpy(&magnitude, &bits, sizeof magnitude);
  } else {
    magnitude = std::ldexp(static_cast<float>(1024 + fraction), exponent - 25);
  }
  return negative ? -magnitude : magnitude;
}

// All 65536 patterns are compared by bits rather than by value, so signed zeros and NaN payloads
// must match exactly.
TEST(HalfFloatTest, EveryPatternGivesItsIeeeValue) {
  for (uint32_t h = 0; h <= 0xffff; ++h) {
    const float expected = HalfReference(static_cast<uint16_t>(h));
    uint32_t expected_bits;
    std::memcpy(&expected_bits, &expected, sizeof expected_bits);
    ASSERT_EQ(HalfToFloatBits(static_cast<uint16_t>(h)), expected_bits)
        << "half 0x" << std::hex << h;
  }
}

// 0x7bff is the largest finite half, 65504, and 0x0001 the smallest subnormal, 2^-24. signbit is
// used for 0x8000 because -0.0 compares equal to 0.0.
TEST(HalfFloatTest, KnownValues) {
  EXPECT_EQ(HalfToFloat(0x3c00), 1.0f);
  EXPECT_EQ(HalfToFloat(0xc000), -2.0f);
  EXPECT_EQ(HalfToFloat(0x7bff), 65504.0f);
  EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
  EXPECT_EQ(HalfToFloat(0xfc00), -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
}

}  // namespace

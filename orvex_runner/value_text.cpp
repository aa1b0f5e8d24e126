// Fixed-point and integer formatting of element values without printf.
#include "value_text.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kChunkBase = 1000000000u;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int DigitCount(uint64_t v) {
  int n = 1;
  for (;;) {
    if (v < 10) return n;
    if (v < 100) return n + 1;
    if (v < 1000) return n + 2;
    if (v < 10000) return n + 3;
    v /= 10000;
    n += 4;
  }
}

// Writes exactly `digits` digits of v, the last one at end - 1.
void WriteDigitsBackwards(uint64_t v, char* end, int digits) {
  while (digits >= 2) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[(v % 100) * 2], 2);
    v /= 100;
    digits -= 2;
  }
  if (digits == 1) *--end = static_cast<char>('0' + v % 10);
}

std::size_t WriteUnsigned(uint64_t v, char* out) {
  const int digits = DigitCount(v);
  WriteDigitsBackwards(v, out + digits, digits);
  return static_cast<std::size_t>(digits);
}

// "000" to "999", four bytes apart so that each is one 4-byte copy.
struct DigitTriples {
  char text[1000][4];
  constexpr DigitTriples() : text() {
    for (int i = 0; i < 1000; ++i) {
      text[i][0] = static_cast<char>('0' + i / 100);
      text[i][1] = static_cast<char>('0' + i / 10 % 10);
      text[i][2] = static_cast<char>('0' + i % 10);
      text[i][3] = '\0';
    }
  }
};
constexpr DigitTriples kDigitTriples;

// Exactly nine digits of v (below 10^9) and one scratch byte after them, which
// whatever follows overwrites.
void WriteNineDigits(uint32_t v, char* out) {
  std::memcpy(out, kDigitTriples.text[v / 1000000], 4);
  std::memcpy(out + 3, kDigitTriples.text[v / 1000 % 1000], 4);
  std::memcpy(out + 6, kDigitTriples.text[v % 1000], 4);
}

constexpr uint32_t kPowersOfTen[10] = {1,      10,      100,      1000,      10000,
                                       100000, 1000000, 10000000, 100000000, 1000000000};

// v (below 10^9) without leading zeros, and without a branch on its length,
// which is unpredictable in real data. Writes nine bytes: those past the
// returned length are scratch, overwritten by whatever follows.
std::size_t WriteLeadingChunk(uint32_t v, char* out) {
  const int bits = 32 - __builtin_clz(v | 1);
  const int guess = (bits * 1233) >> 12;  // about log10(2^bits)
  const int digits = guess + ((v | 1) >= kPowersOfTen[guess]);
  char nine[24];  // the copy below may read up to 17 bytes
  WriteNineDigits(v, nine);
  std::memcpy(out, nine + 9 - digits, 9);
  return static_cast<std::size_t>(digits);
}

// v in decimal from base-10^9 chunks (least significant first, chunks[top]
// the leading one), with the scratch byte of WriteNineDigits after it.
std::size_t WriteChunks(const uint32_t* chunks, int top, char* out) {
  std::size_t len = WriteLeadingChunk(chunks[top], out);
  for (int i = top - 1; i >= 0; --i) {
    WriteNineDigits(chunks[i], out + len);
    len += 9;
  }
  return len;
}

// Integer parts of floats up to 2^63.
std::size_t WriteIntegerPart(uint64_t v, char* out) {
  if (v < kChunkBase) return WriteLeadingChunk(static_cast<uint32_t>(v), out);
  const uint64_t high = v / kChunkBase;
  const uint32_t chunks[3] = {static_cast<uint32_t>(v % kChunkBase),
                              static_cast<uint32_t>(high % kChunkBase),
                              static_cast<uint32_t>(high / kChunkBase)};
  return WriteChunks(chunks, chunks[2] ? 2 : 1, out);
}

// 2^e for e from 0 to 104 (the largest float exponent) in base-10^9 chunks,
// least significant first.
struct PowersOfTwo {
  uint32_t chunks[105][4];
  constexpr PowersOfTwo() : chunks() {
    uint32_t p[4] = {1, 0, 0, 0};
    for (int e = 0; e < 105; ++e) {
      uint32_t carry = 0;
      for (int i = 0; i < 4; ++i) {
        chunks[e][i] = p[i];
        const uint64_t doubled = uint64_t{p[i]} * 2 + carry;
        p[i] = static_cast<uint32_t>(doubled % kChunkBase);
        carry = static_cast<uint32_t>(doubled / kChunkBase);
      }
    }
  }
};
constexpr PowersOfTwo kPowersOfTwo;

// m * 2^e for integers beyond 64 bits (m below 2^24, e up to 104): the sum of
// m times each chunk of 2^e, carried in base 10^9, so no 128-bit division.
std::size_t WriteShiftedInteger(uint64_t m, int e, char* out) {
  uint32_t chunks[5];
  uint64_t carry = 0;
  for (int i = 0; i < 4; ++i) {
    const uint64_t t = m * kPowersOfTwo.chunks[e][i] + carry;
    chunks[i] = static_cast<uint32_t>(t % kChunkBase);
    carry = t / kChunkBase;
  }
  chunks[4] = static_cast<uint32_t>(carry);
  // At least 2^40, so two chunks or more.
  const int top = 1 + ((chunks[2] | chunks[3] | chunks[4]) != 0) + ((chunks[3] | chunks[4]) != 0) +
                  (chunks[4] != 0);
  return WriteChunks(chunks, top, out);
}

// The point and six decimals of q (below 10^6). Writes eight bytes: the
// eighth is scratch, overwritten by whatever follows.
std::size_t WriteSixDecimals(uint32_t q, char* out) {
  out[0] = '.';
  std::memcpy(out + 1, kDigitTriples.text[q / 1000], 4);
  std::memcpy(out + 4, kDigitTriples.text[q % 1000], 4);
  return 7;
}

}  // namespace

std::size_t FormatFixed6(float value, char* out) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // Signs are random in real data: no branch on them.
  *out = '-';
  char* p = out + (bits >> 31);
  const uint32_t exponent = (bits >> 23) & 0xffu;
  const uint32_t fraction = bits & 0x7fffffu;
  if (exponent == 0xffu) {
    std::memcpy(p, fraction ? "nan" : "inf", 3);
    return static_cast<std::size_t>(p - out) + 3;
  }
  // The value is m * 2^e exactly.
  const uint64_t m = exponent ? (fraction | 0x800000u) : fraction;
  const int e = exponent ? static_cast<int>(exponent) - 150 : -149;

  if (e >= 0) {
    p += e <= 39 ? WriteIntegerPart(m << e, p) : WriteShiftedInteger(m, e, p);
    std::memcpy(p, ".000000", 7);
    return static_cast<std::size_t>(p - out) + 7;
  }
  if (e < -45) {
    // Below 2^-22, so under half of the last decimal: rounds to zero.
    std::memcpy(p, "0.000000", 8);
    return static_cast<std::size_t>(p - out) + 8;
  }
  const int shift = -e;
  uint64_t integer = m >> shift;
  const uint64_t rest = m & ((uint64_t{1} << shift) - 1);
  uint64_t q;
  if (shift <= 6) {
    q = rest * (1000000u >> shift);
  } else {
    // rest / 2^shift * 10^6 = rest * 15625 / 2^(shift - 6), ties to even as printf rounds.
    const uint64_t scaled = rest * 15625u;
    const int s = shift - 6;
    q = scaled >> s;
    const uint64_t remainder = scaled & ((uint64_t{1} << s) - 1);
    const uint64_t half = uint64_t{1} << (s - 1);
    q += static_cast<uint64_t>(remainder > half) | (static_cast<uint64_t>(remainder == half) & q);
    const uint64_t carry = q == 1000000;
    integer += carry;
    q -= carry * 1000000;
  }
  p += WriteLeadingChunk(static_cast<uint32_t>(integer), p);
  p += WriteSixDecimals(static_cast<uint32_t>(q), p);
  return static_cast<std::size_t>(p - out);
}

std::size_t FormatDecimal(int32_t value, char* out) {
  return FormatDecimal(static_cast<int64_t>(value), out);
}

std::size_t FormatDecimal(int64_t value, char* out) {
  if (value < 0) {
    *out = '-';
    return 1 + WriteUnsigned(0 - static_cast<uint64_t>(value), out + 1);
  }
  return WriteUnsigned(static_cast<uint64_t>(value), out);
}

namespace {

// Sizes the text to `size` bytes. A large block is first reserved and offered
// to the kernel for huge pages, so that zeroing it takes one page fault per
// 2 MiB instead of one per 4 KiB (a text of 16M values is about 190 MB).
void ResizeText(std::string& text, std::size_t size) {
  constexpr uintptr_t kHugePage = uintptr_t{1} << 21;
  if (size >= 4 * kHugePage && size > text.capacity()) {
    text.reserve(size);
    const auto begin = reinterpret_cast<uintptr_t>(text.data()) + text.size();
    const uintptr_t end = reinterpret_cast<uintptr_t>(text.data()) + text.capacity();
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = end & ~(kHugePage - 1);
    // Only a hint: without huge pages the block works the same.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
  text.resize(size);
}

}  // namespace

ValueTextBuilder::ValueTextBuilder(std::size_t expected_values, std::size_t bytes_per_value) {
  // A first guess only: a bogus shape must not ask for an absurd block up front.
  constexpr std::size_t kMaxFirstBlock = std::size_t{1} << 28;
  bytes_per_value = std::max<std::size_t>(bytes_per_value, 1);
  ResizeText(text_, std::min(expected_values, kMaxFirstBlock / bytes_per_value) * bytes_per_value +
                        kMaxValueTextLength + 1);
}

void ValueTextBuilder::Grow() { ResizeText(text_, std::max<std::size_t>(text_.size() * 2, 4096)); }

std::string ValueTextBuilder::Take() {
  text_.resize(pos_);
  pos_ = 0;
  std::string text;
  text.swap(text_);
  return text;
}

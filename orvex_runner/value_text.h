// Decimal text of element values, byte-identical to printf's "%f", "%d" and "%ld".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Longest text of one value: a sign, 39 integer digits of the largest float,
// the point and six decimals.
constexpr std::size_t kMaxValueTextLength = 47;

// Writes printf("%f", static_cast<double>(value)) to out (at least
// kMaxValueTextLength bytes) without a terminating NUL; returns the length.
std::size_t FormatFixed6(float value, char* out);

// printf("%d") and printf("%ld").
std::size_t FormatDecimal(int32_t value, char* out);
std::size_t FormatDecimal(int64_t value, char* out);

// Builds a text of values, each followed by one blank, writing straight into
// the string's storage.
class ValueTextBuilder {
 public:
  // expected_values times bytes_per_value sizes the first allocation; the
  // text grows as needed.
  explicit ValueTextBuilder(std::size_t expected_values, std::size_t bytes_per_value = 12);

  void AddFixed6(float value) {
    Reserve();
    pos_ += FormatFixed6(value, &text_[pos_]);
    text_[pos_++] = ' ';
  }
  template <typename Int>
  void AddDecimal(Int value) {
    Reserve();
    pos_ += FormatDecimal(value, &text_[pos_]);
    text_[pos_++] = ' ';
  }

  // The text built so far; the builder is empty afterwards.
  std::string Take();

 private:
  void Reserve() {
    if (text_.size() - pos_ <= kMaxValueTextLength) Grow();
  }
  void Grow();

  std::string text_;
  std::size_t pos_ = 0;
};

// The cursor over an image file's bytes that every format's checks read them through.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace imagefile {

constexpr uint64_t kMaxDimension = uint64_t{1} << 24;  // stb_image's own limit
constexpr uint64_t kIntMax = INT_MAX;

// The bytes as stb_image reads them from memory: a read past the end gives 0 and
// stays there, a skip may go past the end, and a negative skip goes to the end.
class Cursor {
 public:
  Cursor(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return pos_ >= size_; }
  const uint8_t* Here() const { return data_ + pos_; }
  uint64_t Pos() const { return pos_; }
  uint64_t Left() const { return pos_ < size_ ? size_ - pos_ : 0; }
  bool Has(uint64_t n) const { return n <= Left(); }

  uint32_t Get8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t Get16Be() {
    const uint32_t high = Get8();
    return (high << 8) | Get8();
  }
  uint32_t Get16Le() {
    const uint32_t low = Get8();
    return low | (Get8() << 8);
  }
  uint32_t Get32Be() {
    const uint32_t high = Get16Be();
    return (high << 16) | Get16Be();
  }
  uint32_t Get32Le() {
    const uint32_t low = Get16Le();
    return low | (Get16Le() << 16);
  }

  // n reads of a byte.
  void Discard(uint64_t n) { pos_ = std::max<uint64_t>(pos_, std::min<uint64_t>(pos_ + n, size_)); }
  // stb_image's skip of an int count.
  void Skip(int64_t n) {
    if (n < 0) {
      pos_ = size_;
    } else {
      pos_ += static_cast<uint64_t>(n);
    }
  }
  // Steps over n bytes when the file holds them.
  bool Take(uint64_t n) {
    if (!Has(n)) return false;
    pos_ += n;
    return true;
  }
  // Steps to the next byte of the value, or to the end.
  void SeekByte(uint8_t value) {
    if (AtEnd()) return;
    const void* at = std::memchr(data_ + pos_, value, size_ - pos_);
    pos_ = at ? static_cast<uint64_t>(static_cast<const uint8_t*>(at) - data_) : size_;
  }

 private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t pos_ = 0;
};

inline int32_t AsInt(uint32_t value) { return static_cast<int32_t>(value); }

inline bool Expect(Cursor& c, const char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (c.Get8() != static_cast<uint8_t>(bytes[i])) return false;
  }
  return true;
}

}  // namespace imagefile

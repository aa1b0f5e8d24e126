// Option handling over cxxopts: comma-separated lists, and texts too long for its matcher.
#pragma once

#include <cxxopts.hpp>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace common {

// Base class of every option error raised by the packaged cxxopts.
#if defined(CXXOPTS__VERSION_MAJOR) && CXXOPTS__VERSION_MAJOR >= 3
using OptionError = cxxopts::exceptions::exception;
#else
using OptionError = cxxopts::OptionException;
#endif

// The library matches option arguments and number texts with std::regex, whose
// libstdc++ matcher recurses once per character: a text of some 30,000
// characters overflows an 8 MiB stack. Longer texts than this are refused first.
constexpr std::size_t kMaxMatchedTextLength = 4096;

// The option error for such a text.
class TextTooLong : public OptionError {
 public:
  explicit TextTooLong(const std::string& text)
      : OptionError("Argument '" + text.substr(0, 32) + "...' is too long to parse: " +
                    std::to_string(text.size()) + " characters, at most " +
                    std::to_string(kMaxMatchedTextLength)) {}
};

inline void CheckMatchedLength(const std::string& text) {
  if (text.size() > kMaxMatchedTextLength) throw TextTooLong(text);
}

// Throws TextTooLong for an argument that the library would match as an
// option (one beginning with '-', up to a "--") and that is too long for it.
inline void CheckOptionArguments(int argc, const char* const* argv) {
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return;
    if (argv[i][0] == '-' && std::strlen(argv[i]) > kMaxMatchedTextLength) {
      throw TextTooLong(argv[i]);
    }
  }
}

// A number option: the library's parsing of T, after refusing a text too long
// for its matcher.
template <typename T>
class NumberValue : public cxxopts::values::standard_value<T> {
 public:
  using cxxopts::values::standard_value<T>::parse;
  void parse(const std::string& text) const override {
    CheckMatchedLength(text);
    cxxopts::values::standard_value<T>::parse(text);
  }
  std::shared_ptr<cxxopts::Value> clone() const override {
    return std::make_shared<NumberValue>(*this);
  }
};

// The typed value to declare a number option with, e.g. Number<int32_t>().
template <typename T>
std::shared_ptr<NumberValue<T>> Number() {
  return std::make_shared<NumberValue<T>>();
}

// A list-valued option. cxxopts' own vector values turn an empty text into one
// empty item (and cannot parse an empty default as numbers); this type gives:
//  - items split at every ',', an empty item between commas or before a leading
//    comma, no item after a trailing comma, no item at all for an empty text;
//  - every occurrence of the option appending its items;
//  - each item converted with the library's own syntax and errors for T.
template <typename T>
struct CommaList {
  std::vector<T> items;
};

template <typename T>
void parse_value(const std::string& text, CommaList<T>& list) {
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string piece = text.substr(start, comma - start);
    if constexpr (!std::is_same<T, std::string>::value) CheckMatchedLength(piece);
    T item{};
    cxxopts::values::parse_value(piece, item);
    list.items.push_back(std::move(item));
    start = comma + 1;
  }
}

// The typed value to declare a list option with, e.g. ListValue<std::string>().
template <typename T>
std::shared_ptr<cxxopts::values::standard_value<CommaList<T>>> ListValue() {
  return std::make_shared<cxxopts::values::standard_value<CommaList<T>>>();
}

// The items of a list option read back from a parse result.
template <typename T>
std::vector<T> ListItems(const cxxopts::ParseResult& result, const std::string& name) {
  return result[name].as<CommaList<T>>().items;
}

}  // namespace common

namespace cxxopts {
namespace values {
template <typename T>
struct type_is_container<common::CommaList<T>> {
  static constexpr bool value = true;
};
}  // namespace values
}  // namespace cxxopts

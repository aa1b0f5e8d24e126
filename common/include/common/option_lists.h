// Comma-separated list options for cxxopts, with the splitting rules the programs rely on.
#pragma once

#include <cxxopts.hpp>

#include <string>
#include <utility>
#include <vector>

namespace common {

// Base class of every option error raised by the packaged cxxopts.
#if defined(CXXOPTS__VERSION_MAJOR) && CXXOPTS__VERSION_MAJOR >= 3
using OptionError = cxxopts::exceptions::exception;
#else
using OptionError = cxxopts::OptionException;
#endif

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
    T item{};
    cxxopts::values::parse_value(text.substr(start, comma - start), item);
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

// Option handling over cxxopts: comma-separated lists, and texts too long for its matcher.
#pragma once

#include <cxxopts.hpp>

#include <cstddef>
#include <cstring>
#include <map>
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

// Whether the library's parser, given `arg` (at most kMaxMatchedTextLength
// characters) where it expects an option, takes the next argument as a value:
// a long option without "=value", or a short group whose last letter is
// reached, naming an option without an implicit value. `takes_value` holds
// every option name, true where it has no implicit value. Unknown names take
// nothing, as with allow_unrecognised_options (without it the parse stops there).
inline bool TakesNextArgument(const std::map<std::string, bool>& takes_value, const char* arg) {
  bool matched = false;
  const cxxopts::values::parser_tool::ArguDesc desc =
      cxxopts::values::parser_tool::ParseArgument(arg, matched);
  if (!matched) return false;
  if (!desc.grouping) {
    const auto option = takes_value.find(desc.arg_name);
    return !desc.set_value && option != takes_value.end() && option->second;
  }
  const std::string& letters = desc.arg_name;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const auto option = takes_value.find(std::string(1, letters[i]));
    if (option == takes_value.end()) continue;
    if (i + 1 == letters.size()) return option->second;
    if (option->second) return false;  // the rest of the group is its value
  }
  return false;
}

// Throws TextTooLong for an argument that the library's parser of `options`
// will match as an option and that is too long for the matcher. The arguments
// are walked as that parser walks them: an option's value is skipped, whatever
// it is ("--" too), and only a "--" where an option may stand ends the options.
inline void CheckOptionArguments(const cxxopts::Options& options, int argc,
                                 const char* const* argv) {
  std::map<std::string, bool> takes_value;
  for (const std::string& group : options.groups()) {
    for (const cxxopts::HelpOptionDetails& option : options.group_help(group).options) {
      if (!option.s.empty()) takes_value[option.s] = !option.has_implicit;
      for (const std::string& name : option.l) takes_value[name] = !option.has_implicit;
    }
  }
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return;
    // The matcher refuses any other argument at its first character.
    if (argv[i][0] != '-') continue;
    if (std::strlen(argv[i]) > kMaxMatchedTextLength) throw TextTooLong(argv[i]);
    if (TakesNextArgument(takes_value, argv[i])) ++i;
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

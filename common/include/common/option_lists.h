// Option handling over cxxopts: comma-separated lists, and texts too long for its matcher.
#pragma once

#include "common/own_stack.h"

#include <cxxopts.hpp>

#include <cstddef>
#include <cstring>
#include <functional>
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

// The matcher's recursion for a text of kMaxMatchedTextLength characters takes
// some 1.3 MiB of stack, more under the sanitizers: a parse run on a stack of
// this size holds whatever stack limit the process was started with.
constexpr std::size_t kOptionParseStackBytes = std::size_t{64} << 20;

// Runs `parse` (the library's parse and the reading of its result) on a thread
// with a stack of kOptionParseStackBytes; what it throws is thrown here.
template <typename Parse>
void ParseOnOwnStack(Parse&& parse) {
  RunOnOwnStack(kOptionParseStackBytes, std::function<void()>(std::forward<Parse>(parse)));
}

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

// Where an argument stands for the library's parser, walking as it walks.
enum class ArgumentRole {
  kOption,   // where an option may stand, naming at least one option of the table
  kValue,    // taken as the value of the option before it
  kSkipped,  // where an option may stand, naming none: an unknown long name, a group of
             // unknown letters, a free argument, anything the parser does not match
  kEnd,      // the "--" that ends the options, and everything after it
};

namespace option_walk {

// The library's matcher classifies with the classic locale: ASCII letters and digits.
inline bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Its "." matches everything but these.
inline bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

inline bool HasLineEnd(const char* text) {
  for (; *text != '\0'; ++text) {
    if (IsLineEnd(*text)) return true;
  }
  return false;
}

// What the parser makes of `arg` where an option may stand, read by hand as its
// matcher reads it ("--name", "--name=value" with a name of two or more of
// [-_.A-Za-z0-9] starting with a letter or digit, or "-" and a group of letters
// starting with a letter or digit), so that a text of any length is read in one pass.
// `takes_value` holds every option name, true where it has no implicit value.
struct Reading {
  bool known = false;       // an option of the table is named
  bool takes_next = false;  // the next argument is its value
};

inline Reading ReadArgument(const std::map<std::string, bool>& takes_value, const char* arg) {
  Reading reading;
  if (arg[0] != '-') return reading;
  if (arg[1] == '-') {
    const char* end = arg + 2;
    if (!IsAlnum(*end)) return reading;
    while (IsAlnum(*end) || *end == '-' || *end == '_' || *end == '.') ++end;
    if (end - arg < 4) return reading;
    const bool with_value = *end == '=';
    if (with_value ? HasLineEnd(end + 1) : *end != '\0') return reading;
    const auto option = takes_value.find(std::string(arg + 2, end));
    if (option == takes_value.end()) return reading;
    reading.known = true;
    reading.takes_next = !with_value && option->second;
    return reading;
  }
  if (!IsAlnum(arg[1]) || HasLineEnd(arg + 2)) return reading;
  for (const char* letter = arg + 1; *letter != '\0'; ++letter) {
    const auto option = takes_value.find(std::string(1, *letter));
    if (option == takes_value.end()) continue;
    reading.known = true;
    // The last letter takes the next argument; an earlier one the rest of the group.
    if (letter[1] == '\0') reading.takes_next = option->second;
    if (option->second) break;
  }
  return reading;
}

}  // namespace option_walk

// The role of each of argv[1..argc-1] (stopping at a null entry) for the
// library's parser of `options`, which is to allow unrecognised options. An
// option's value is taken whatever it is ("--" too); only a "--" where an
// option may stand ends the options.
inline std::vector<ArgumentRole> ReadArgumentRoles(const cxxopts::Options& options, int argc,
                                                   const char* const* argv) {
  std::map<std::string, bool> takes_value;
  for (const std::string& group : options.groups()) {
    for (const cxxopts::HelpOptionDetails& option : options.group_help(group).options) {
      if (!option.s.empty()) takes_value[option.s] = !option.has_implicit;
      for (const std::string& name : option.l) takes_value[name] = !option.has_implicit;
    }
  }
  std::vector<ArgumentRole> roles;
  bool ended = false;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    ended = ended || std::strcmp(argv[i], "--") == 0;
    if (ended) {
      roles.push_back(ArgumentRole::kEnd);
      continue;
    }
    const option_walk::Reading reading = option_walk::ReadArgument(takes_value, argv[i]);
    roles.push_back(reading.known ? ArgumentRole::kOption : ArgumentRole::kSkipped);
    if (reading.takes_next && i + 1 < argc && argv[i + 1] != nullptr) {
      roles.push_back(ArgumentRole::kValue);
      ++i;
    }
  }
  return roles;
}

// The arguments to hand to the parser of `options` instead of argv: argv[0]
// (an empty name when there is none), then every argument but those longer than
// kMaxMatchedTextLength that the parser would skip, which it then never sees;
// the parser reads the others as it would have. Throws TextTooLong for a longer
// argument that the parser would match as an option of the table.
inline std::vector<const char*> CheckOptionArguments(const cxxopts::Options& options, int argc,
                                                     const char* const* argv) {
  std::vector<const char*> kept = {argc > 0 && argv[0] != nullptr ? argv[0] : ""};
  const std::vector<ArgumentRole> roles = ReadArgumentRoles(options, argc, argv);
  for (std::size_t i = 0; i < roles.size(); ++i) {
    const char* arg = argv[i + 1];
    if (roles[i] == ArgumentRole::kOption || roles[i] == ArgumentRole::kSkipped) {
      if (std::strlen(arg) > kMaxMatchedTextLength) {
        if (roles[i] == ArgumentRole::kOption) throw TextTooLong(arg);
        continue;
      }
    }
    kept.push_back(arg);
  }
  return kept;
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

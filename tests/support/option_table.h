// One option table of every kind the option parser reads differently, and what it parses.
#pragma once

#include "common/option_lists.h"

#include <cxxopts.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A flag without a default (help), a text, a number, a flag, the text option `l,long`
// whose long argument tests place, a number list and a long name with a dot.
inline cxxopts::Options OptionTable() {
  cxxopts::Options options("prog", "Options");
  options.allow_unrecognised_options();
  options.add_options("Group")
      ("h,help", "help", cxxopts::value<bool>(), "")
      ("o,out", "out", cxxopts::value<std::string>()->default_value(""), "")
      ("n,num", "num", common::Number<int>()->default_value("0"), "")
      ("f,flag", "flag", cxxopts::value<bool>()->default_value("false"), "")
      ("l,long", "long", cxxopts::value<std::string>()->default_value(""), "")
      ("s,list", "list", common::ListValue<uint32_t>()->default_value(""), "")
      ("dot.ted", "dotted", cxxopts::value<std::string>()->default_value(""), "");
  return options;
}

// Whether `name` is a short or long name of the table.
inline bool NamesAnOptionOfTheTable(const std::string& name) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    const cxxopts::Options options = OptionTable();
    for (const cxxopts::HelpOptionDetails& option : options.group_help("Group").options) {
      if (!option.s.empty()) all.push_back(option.s);
      all.insert(all.end(), option.l.begin(), option.l.end());
    }
    return all;
  }();
  for (const std::string& known : names) {
    if (known == name) return true;
  }
  return false;
}

// What the parser of the table made of a command line: each option with its text
// in order, or the error text.
inline std::string ParsedText(const std::vector<const char*>& argv) {
  cxxopts::Options options = OptionTable();
  try {
    const cxxopts::ParseResult result = options.parse(static_cast<int>(argv.size()), argv.data());
    std::string text;
    for (const cxxopts::KeyValue& kv : result.arguments()) {
      text += kv.key() + "=" + kv.value() + ";";
    }
    return text;
  } catch (const common::OptionError& error) {
    return std::string("error: ") + error.what();
  }
}

}  // namespace testsupport

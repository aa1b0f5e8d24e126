// Replaces the varying millisecond figures of the runner's timing lines by "X".
#pragma once

#include <regex>
#include <string>

namespace runnertest {

// "LoadNetwork time: 0.41 ms" becomes "LoadNetwork time: X ms".
inline std::string NormaliseTimes(const std::string& text) {
  static const std::regex kFigure(R"([-+0-9.eE]+( ms\n))");
  return std::regex_replace(text, kFigure, "X$1");
}

}  // namespace runnertest

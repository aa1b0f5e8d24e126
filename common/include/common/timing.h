// Wall-clock timing of one step, in seconds, as both programs print it.
#pragma once

#include <chrono>

namespace common {

using Clock = std::chrono::system_clock;

// Seconds between two clock readings: nanoseconds divided by 1e9.
inline double SecondsBetween(Clock::time_point start, Clock::time_point end) {
  return static_cast<double>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()) /
         1e9;
}

// Runs f() and returns the seconds it took.
template <typename F>
double TimeSeconds(F&& f) {
  const Clock::time_point start = Clock::now();
  f();
  return SecondsBetween(start, Clock::now());
}

}  // namespace common

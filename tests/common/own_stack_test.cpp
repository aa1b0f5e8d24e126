// Work on a thread of its own stack size: the stack it gets, results and exceptions.
#include "common/own_stack.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

namespace {

std::size_t CurrentStackSize() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

TEST(OwnStackTest, RunsWorkOnAStackOfTheGivenSize) {
  constexpr std::size_t kSize = std::size_t{48} << 20;
  std::size_t seen = 0;
  common::RunOnOwnStack(kSize, [&] { seen = CurrentStackSize(); });
  EXPECT_GE(seen, kSize);
}

TEST(OwnStackTest, ThrowsWhatTheWorkThrows) {
  EXPECT_THROW(common::RunOnOwnStack(1 << 20, [] { throw std::invalid_argument("x"); }),
               std::invalid_argument);
}

}  // namespace

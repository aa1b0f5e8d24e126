// UNDER_ASAN and UNDER_TSAN: 1 in a build with that sanitizer, which GCC and clang announce differently.
#pragma once

#if defined(__has_feature)
#define SUITE_HAS_FEATURE(name) __has_feature(name)
#else
#define SUITE_HAS_FEATURE(name) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || SUITE_HAS_FEATURE(address_sanitizer)
#define UNDER_ASAN 1
#else
#define UNDER_ASAN 0
#endif

#if defined(__SANITIZE_THREAD__) || SUITE_HAS_FEATURE(thread_sanitizer)
#define UNDER_TSAN 1
#else
#define UNDER_TSAN 0
#endif

// Output text against per-element snprintf, the save of an output file, half-precision tables against the CPU, random fill.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "half_float.h"
#include "input_data.h"
#include "output_files.h"
#include "scratch_folder.h"
#include "value_text.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

// 16u << 20 is 16,777,216 values, shared by the formatting and half-precision benchmarks.
constexpr std::size_t kValues = 16u << 20;  // 16M elements, about 170 MB of text

const std::vector<float>& UniformValues() {
  // Built once on first use from a fixed seed, so each run formats the same values and the
  // building stays outside the timed loops.
  static const std::vector<float> values = [] {
    std::vector<float> v(kValues);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
    for (float& x : v) x = dist(random);
    return v;
  }();
  return values;
}

// The whole float range: random bit patterns (subnormals, huge values, NaNs)
// with both infinities and the extremes mixed in.
const std::vector<float>& MixedValues() {
  static const std::vector<float> values = [] {
    std::vector<float> v(kValues);
    std::mt19937 random(2);
    std::uniform_int_distribution<uint32_t> bits;
    for (float& x : v) {
      const uint32_t b = bits(random);
      // memcpy carries the random bits into the float unchanged, so any 32-bit pattern can occur.
      std::memcpy(&x, &b, sizeof x);
    }
    const float inf = std::numeric_limits<float>::infinity();
    // Every 97th element is overwritten, cycling through the six specials: i = 0 gets inf, i = 97
    // gets -inf, and i = 582 gives (582/97) % 6 = 0, so inf again.
    for (std::size_t i = 0; i < v.size(); i += 97) {
      const float specials[] = {inf, -inf, 3e38f, -3e38f, 1e-40f, 0.0f};
      v[i] = specials[(i / 97) % 6];
    }
    return v;
  }();
  return values;
}

// 0 selects the uniform set, and any other number selects the mixed one.
const std::vector<float>& Values(int set) { return set == 0 ? UniformValues() : MixedValues(); }

// One text buffer for the two formatting benchmarks, touched before timing so
// that both measure formatting alone and not the first touch of fresh pages.
std::vector<char>& TextBuffer() {
  // kMaxValueTextLength + 1 bytes per value leaves room for each value's text and the space after
  // it; the fill with 1 writes every page when the buffer is first built.
  static std::vector<char> buffer(kValues * (kMaxValueTextLength + 1), 1);
  return buffer;
}

void BM_FormatFast(benchmark::State& state) {
  const std::vector<float>& values = Values(static_cast<int>(state.range(0)));
  std::vector<char>& buffer = TextBuffer();
  std::size_t bytes = 0;
  for (auto _ : state) {
    char* p = buffer.data();
    for (float v : values) {
      // FormatFixed6 returns the number of characters it wrote, so p moves past the text; `bytes`
      // keeps the last iteration's total for the text_MB counter.
      p += FormatFixed6(v, p);
      *p++ = ' ';
    }
    bytes = static_cast<std::size_t>(p - buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
  state.counters["text_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_FormatSnprintf(benchmark::State& state) {
  const std::vector<float>& values = Values(static_cast<int>(state.range(0)));
  std::vector<char>& buffer = TextBuffer();
  for (auto _ : state) {
    char* p = buffer.data();
    for (float v : values) {
      // snprintf returns the text's length and also writes a terminating zero, which the following
      // space overwrites.
      p += std::snprintf(p, kMaxValueTextLength + 1, "%f", static_cast<double>(v));
      *p++ = ' ';
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

// Arguments: 0 the uniform set, 1 the mixed set. Fast and snprintf side by side.
BENCHMARK(BM_FormatFast)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatSnprintf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same through a fresh text string per call, as the runner builds it;
// this includes the first touch of the string's pages.
void BM_TextStringSnprintf(benchmark::State& state) {
  const std::vector<float>& values = UniformValues();
  for (auto _ : state) {
    std::string result;
    // Twelve bytes per value are reserved up front; a longer text makes the string grow.
    result.reserve(values.size() * 12);
    char buffer[kMaxValueTextLength + 1];
    for (float v : values) {
      const int n = std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(v));
      result.append(buffer, static_cast<std::size_t>(n));
      result.push_back(' ');
    }
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_TextStringSnprintf)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OutputTextFp32(benchmark::State& state) {
  std::vector<float> values = UniformValues();
  velmor::TensorShape shape{{static_cast<uint32_t>(values.size()), 0, 0, 0, 0}, 1};
  const std::vector<velmor::OrvexTensorInternal> tensors = {velmor::OrvexTensor(
      shape, velmor::DATA_LAYOUT_UNDEFINED, velmor::DATA_TYPE_FP32, values.data())};
  for (auto _ : state) {
    const std::string text = *TensorToText(tensors, 0, "", false);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_OutputTextFp32)->Unit(benchmark::kMillisecond)->Iterations(3);

using benchsupport::ScratchFolder;

// The whole save of one output: its text built and written to a file that exists
// already, as a repeated run replaces its previous result. The console lines go nowhere.
void BM_SaveOutputFp32(benchmark::State& state) {
  std::vector<float> values = UniformValues();
  velmor::TensorShape shape{{static_cast<uint32_t>(values.size()), 0, 0, 0, 0}, 1};
  const std::vector<velmor::OrvexTensorInternal> tensors = {velmor::OrvexTensor(
      shape, velmor::DATA_LAYOUT_UNDEFINED, velmor::DATA_TYPE_FP32, values.data())};
  const ScratchFolder folder("runner-bench");
  const std::string path = folder / "res.txt";
  std::ostringstream discarded;
  // std::cout's buffer is swapped for a string stream and restored after the loop; clearing that
  // stream on each iteration keeps the discarded lines from piling up across saves.
  std::streambuf* const console = std::cout.rdbuf(discarded.rdbuf());
  bool saved = true;
  for (auto _ : state) {
    // The save comes first so it runs on every iteration; once a save fails, `saved` stays false.
    saved = SaveOutputs(path, tensors, false) && saved;
    discarded.str("");
  }
  std::cout.rdbuf(console);
  if (!saved) state.SkipWithError("the output could not be saved");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
  // The bytes per iteration are the size of the file left by the last save.
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}
BENCHMARK(BM_SaveOutputFp32)->Unit(benchmark::kMillisecond)->Iterations(5);

// One rename within a folder: the price of putting a finished file in place.
void BM_RenameInFolder(benchmark::State& state) {
  const ScratchFolder folder("runner-bench");
  const std::string a = folder / "a";
  const std::string b = folder / "b";
  std::FILE* file = std::fopen(a.c_str(), "w");
  if (file == nullptr) {
    state.SkipWithError("no temporary file");
    return;
  }
  std::fclose(file);
  bool renamed = true;
  for (auto _ : state) {
    // The file goes from a to b and back, so it ends each iteration under its first name; this is
    // why two items are counted per iteration.
    renamed = std::rename(a.c_str(), b.c_str()) == 0 && std::rename(b.c_str(), a.c_str()) == 0 &&
              renamed;
  }
  if (!renamed) state.SkipWithError("rename failed");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 2));
}
BENCHMARK(BM_RenameInFolder)->Unit(benchmark::kMicrosecond);

const std::vector<uint16_t>& HalfPatterns() {
  // Every one of the 65,536 half-precision bit patterns is equally likely, so NaNs, infinities and
  // subnormals are mixed in, from a fixed seed.
  static const std::vector<uint16_t> patterns = [] {
    std::vector<uint16_t> p(kValues);
    std::mt19937 random(3);
    std::uniform_int_distribution<uint32_t> bits(0, 0xffff);
    for (uint16_t& h : p) h = static_cast<uint16_t>(bits(random));
    return p;
  }();
  return patterns;
}

void BM_HalfTable(benchmark::State& state) {
  const std::vector<uint16_t>& in = HalfPatterns();
  std::vector<float> out(in.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = HalfToFloat(in[i]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_HalfTable)->Unit(benchmark::kMillisecond);

#if defined(__x86_64__)
// CPUID leaf 1, ECX bit 29; clang has no "f16c" name for __builtin_cpu_supports.
bool HasF16c() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid returns 0 where leaf 1 is not available, and that counts as no F16C.
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_F16C) != 0;
}

// The target attribute lets this function alone use F16C instructions; BM_HalfProcessor calls it
// only after HasF16c confirms them.
__attribute__((target("f16c"))) void HalfsWithF16c(const uint16_t* in, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = _cvtsh_ss(in[i]);
}

void BM_HalfProcessor(benchmark::State& state) {
  if (!HasF16c()) {
    state.SkipWithError("no F16C on this processor");
    return;
  }
  const std::vector<uint16_t>& in = HalfPatterns();
  std::vector<float> out(in.size());
  for (auto _ : state) {
    HalfsWithF16c(in.data(), out.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_HalfProcessor)->Unit(benchmark::kMillisecond);
#elif defined(__aarch64__)
void BM_HalfProcessor(benchmark::State& state) {
  const std::vector<uint16_t>& in = HalfPatterns();
  std::vector<float> out(in.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < in.size(); ++i) {
      __fp16 h;
      // The 16 bits are copied into an __fp16 unchanged and converted by the compiler's own
      // half-precision support.
      std::memcpy(&h, &in[i], sizeof h);
      out[i] = static_cast<float>(h);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_HalfProcessor)->Unit(benchmark::kMillisecond);
#endif

// Arguments: the velmor::DataType code.
void BM_RandomFill(benchmark::State& state) {
  const auto type = static_cast<velmor::DataType>(state.range(0));
  constexpr uint32_t kCount = 1u << 22;
  // kCount is 4,194,304 elements; at 8 bytes each the buffer is 32 MiB, room for element types of
  // up to eight bytes.
  std::vector<unsigned char> buffer(std::size_t{kCount} * 8);
  for (auto _ : state) {
    FillRandom(type, kCount, buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_RandomFill)
    ->Arg(velmor::DATA_TYPE_FP32)
    ->Arg(velmor::DATA_TYPE_INT32)
    ->Arg(velmor::DATA_TYPE_UINT8)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

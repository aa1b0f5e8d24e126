// The shared writer on large outputs, beside a plain open, write, close and rename of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/file_writer.h"
#include "scratch_folder.h"

namespace {

using benchsupport::ScratchFolder;

// Argument: the output's size in MiB, replacing a file of that size.
void BM_WriteWholeFile(benchmark::State& state) {
  const ScratchFolder folder("writer-bench");
  const std::string bytes(static_cast<std::size_t>(state.range(0)) << 20, '7');
  const std::string path = folder / "out.txt";
  for (auto _ : state) {
    if (!common::WriteWholeFile(path, bytes.data(), bytes.size())) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_WriteWholeFile)->Arg(1)->Arg(128)->Unit(benchmark::kMillisecond);

// The floor: one write(2) to a named new file, its close and one rename.
void BM_PlainWriteAndRename(benchmark::State& state) {
  const ScratchFolder folder("writer-bench");
  const std::string bytes(static_cast<std::size_t>(state.range(0)) << 20, '7');
  const std::string path = folder / "out.txt";
  const std::string temp = folder / ".out.txt.tmp";
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) ==
                                        static_cast<ssize_t>(bytes.size());
    if (fd < 0 || ::close(fd) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PlainWriteAndRename)->Arg(1)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The backend search of a set-up in a folder of many other files sorted ahead of the backend.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "NnaITTestBase.h"
#include "scratch_folder.h"

namespace {

class SearchProbe : public velmor::NnaITTestBase {
 public:
  void TestBody() override {}
};

// A folder of one-byte files.
class Folder : public benchsupport::ScratchFolder {
 public:
  Folder() : ScratchFolder("nna-bench") {}
  void Add(const std::string& name) const { std::ofstream(path() / name).put('x'); }
  std::string Dir() const { return path().string() + "/"; }
};

// Argument: the number of other files, named as the program's numbered reports,
// which sort ahead of the backend.
void BM_BackendSearch(benchmark::State& state) {
  const Folder folder;
  folder.Add("Halcyra_Nna_backend.so");
  for (int64_t i = 0; i < state.range(0); ++i) {
    folder.Add("nna_backend_it_" + std::to_string(i + 1) + ".xml");
  }
  SearchProbe probe;
  const std::string dir = folder.Dir();
  for (auto _ : state) benchmark::DoNotOptimize(probe.GetSharedObject(dir));
}
BENCHMARK(BM_BackendSearch)->Arg(0)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The backend search of a set-up in a folder of many other files sorted ahead of the backend.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "NnaITTestBase.h"

namespace {

class SearchProbe : public velmor::NnaITTestBase {
 public:
  void TestBody() override {}
};

class Folder {
 public:
  Folder() {
    std::string name = (std::filesystem::temp_directory_path() / "nna-bench-XXXXXX").string();
    if (::mkdtemp(&name[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  void Add(const std::string& name) const { std::ofstream(path_ / name).put('x'); }
  std::string Dir() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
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

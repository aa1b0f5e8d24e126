// Tests of the NNA backend stand-in, its doubles and the libkaltrex_core.so stand-in.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "nna_backend/backend.h"
#include "process.h"

namespace {

// Deleter for Library. It skips dlclose on a null handle, so the result of a failed dlopen can
// still be held and compared with nullptr.
struct DlCloser {
  void operator()(void* handle) const {
    if (handle != nullptr) dlclose(handle);
  }
};
using Library = std::unique_ptr<void, DlCloser>;

// RTLD_NOW resolves every symbol at load, so an unresolved import fails here and not at a later
// call. RTLD_LOCAL keeps each module's exports out of the global symbol namespace. A failed load
// gives a null Library, and dlerror then says why.
Library Open(const char* path) { return Library(dlopen(path, RTLD_NOW | RTLD_LOCAL)); }

// A missing export comes back as a null pointer, so callers assert on the result before calling
// it.
template <typename Function>
Function Bind(const Library& library, const char* name) {
  return reinterpret_cast<Function>(dlsym(library.get(), name));
}

// One shared object to load and what its exports must give: the identifier, the version pair,
// whether BackendFactory resolves, and the exact stdout expected when two created backends are
// deleted.
struct ModuleCase {
  const char* name;
  const char* path;
  const char* id;
  std::uint32_t major;
  std::uint32_t minor;
  bool hasFactory;
  const char* deleteOutput;
};

// Makes gtest print a failing case by its name only.
void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

class BackendModuleTest : public testing::TestWithParam<ModuleCase> {};

TEST_P(BackendModuleTest, ExportsBehaveAsBuilt) {
  const ModuleCase& c = GetParam();
  const Library library = Open(c.path);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto getId = Bind<const char* (*)()>(library, "GetBackendId");
  const auto getVersion = Bind<void (*)(std::uint32_t*, std::uint32_t*)>(library, "GetVersion");
  const auto factory = Bind<void* (*)()>(library, "BackendFactory");
  ASSERT_NE(getId, nullptr);
  ASSERT_NE(getVersion, nullptr);

  // Capture starts before the first export call, so anything GetBackendId or GetVersion prints
  // fails the empty-output check below.
  testing::internal::CaptureStdout();
  EXPECT_STREQ(getId(), c.id);

  // 77 matches no expected version, so a GetVersion that leaves an output untouched is caught.
  std::uint32_t major = 77;
  std::uint32_t minor = 77;
  getVersion(&major, &minor);
  EXPECT_EQ(major, c.major);
  EXPECT_EQ(minor, c.minor);

  // Resetting to 77 checks that each output is written when the other pointer is null. The call
  // with both null must return without printing.
  major = minor = 77;
  getVersion(nullptr, &minor);
  EXPECT_EQ(minor, c.minor);
  getVersion(&major, nullptr);
  EXPECT_EQ(major, c.major);
  getVersion(nullptr, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // NoFactory and NullFactory both expect the BackendFactory lookup to come back null. Nothing
  // more is checked for them.
  if (!c.hasFactory) {
    EXPECT_EQ(factory, nullptr);
    return;
  }
  ASSERT_NE(factory, nullptr);
  // Two calls must hand out distinct non-null objects. Each is deleted as a velmor::IBackend, and
  // only TraceDelete expects output, one line per deletion.
  void* first = factory();
  void* second = factory();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  testing::internal::CaptureStdout();
  delete static_cast<velmor::IBackend*>(first);
  delete static_cast<velmor::IBackend*>(second);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.deleteOutput);
}

// The third argument names each instance after its case, e.g. .../Version11, and gtest needs these
// suffixes to be unique.
INSTANTIATE_TEST_SUITE_P(
    Modules, BackendModuleTest,
    testing::Values(ModuleCase{"StandIn", NNA_BACKEND_SIM, "Nna", 1, 0, true, ""},
                    ModuleCase{"IdLowercase", NNA_DOUBLE_ID_LOWERCASE, "nna", 1, 0, true, ""},
                    ModuleCase{"IdLonger", NNA_DOUBLE_ID_LONGER, "Nnaa", 1, 0, true, ""},
                    ModuleCase{"Version11", NNA_DOUBLE_VERSION_1_1, "Nna", 1, 1, true, ""},
                    ModuleCase{"Version20", NNA_DOUBLE_VERSION_2_0, "Nna", 2, 0, true, ""},
                    ModuleCase{"NoFactory", NNA_DOUBLE_NO_FACTORY, "Nna", 1, 0, false, ""},
                    ModuleCase{"NullFactory", NNA_DOUBLE_NULL_FACTORY, "Nna", 1, 0, false, ""},
                    ModuleCase{"TraceDelete", NNA_DOUBLE_TRACE_DELETE, "Nna", 1, 0, true,
                               "SimNnaBackend deleted\nSimNnaBackend deleted\n"}),
    [](const testing::TestParamInfo<ModuleCase>& info) { return std::string(info.param.name); });

TEST(BackendStandInTest, FileNameMatchesTheBackendName) {
  const std::string path = NNA_BACKEND_SIM;
  // If the path has no '/', rfind gives npos and npos + 1 wraps to 0, so the whole string is
  // compared.
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "Halcyra_Nna_backend.so");
}

// Because Open uses RTLD_NOW, the load fails if any of the core library's own imports can't be
// resolved.
TEST(KaltrexCoreTest, LoadsAsASharedLibrary) {
  const Library library = Open(KALTREX_CORE_LIBRARY_FILE);
  EXPECT_NE(library, nullptr) << dlerror();
}

// The toolchain links with --as-needed by default; the program must still need the core library.
TEST(KaltrexCoreTest, ProgramNeedsTheCoreLibrary) {
  if (access("/usr/bin/readelf", X_OK) != 0) GTEST_SKIP() << "readelf is not installed";
  testsupport::ProcessOptions options;
  options.emulate = false;
  const testsupport::ProcessResult result =
      testsupport::RunProcess({"/usr/bin/readelf", "-d", NNA_BACKEND_IT}, options);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // readelf -d prints each DT_NEEDED entry as "Shared library: [name]". The check fails if the
  // link dropped libkaltrex_core.so from the NNA_BACKEND_IT program.
  EXPECT_NE(result.out.find("Shared library: [libkaltrex_core.so]"), std::string::npos)
      << result.out;
}

}  // namespace

// Unit tests of the fixture base: its refusals, loading and binding, with the exact console lines.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "NnaITTestBase.h"
#include "ghc_filesystem.h"
#include "nna_backend/backend.h"
#include "temp_dir.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// A fixture base on which each test runs the base's set-up itself.
class FixtureProbe : public velmor::NnaITTestBase {
 public:
  // Left empty so googletest does not run the base's set-up; each test first picks
  // mSharedObjectDir and then calls RunBaseSetUp, so the base searches the directory the test laid
  // out.
  void SetUp() override {}
  // The base's tear-down closes whatever the test bound. A test that closes the handle itself sets
  // mSharedObjectHandle to null first so it is not closed twice.
  void TearDown() override { NnaITTestBase::TearDown(); }
  // testing::Test leaves TestBody pure, so it is defined here. That lets RefusalTest build a
  // FixtureProbe as a plain object, with the base's set-up never run.
  void TestBody() override {}

  // Points the base at `dir` and runs its set-up with standard output captured, so tests compare
  // the exact lines it printed; an empty result means a silent set-up.
  std::string RunBaseSetUp(const std::string& dir) {
    mSharedObjectDir = dir;
    CaptureStdout();
    NnaITTestBase::SetUp();
    return GetCapturedStdout();
  }
  void RunBaseTearDown() { NnaITTestBase::TearDown(); }

  // Exposes the protected SetFunctionPointer to the refusal cases, which hold only a reference to
  // the probe.
  template <typename EntryPointType>
  EntryPointType Bind(const void* handle, const std::string& name) {
    return SetFunctionPointer<EntryPointType>(handle, name);
  }

  using NnaITTestBase::m_BackendFactoryFunction;
  using NnaITTestBase::m_BackendFactoryFunctionName;
  using NnaITTestBase::m_BackendIdFunction;
  using NnaITTestBase::m_BackendVersionFunction;
  using NnaITTestBase::mSharedObjectHandle;
  using NnaITTestBase::NNABACKENDID;
};

// The error text the loader gives for opening the path, or for a symbol in it.
std::string LoaderError(const std::string& path, const char* symbol = nullptr) {
  // Clears any pending loader error, so the text read below belongs to this dlopen or dlsym and
  // not to an earlier call.
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_LAZY);
  std::string text;
  // Loader messages name the path and differ between systems, so expected console lines are built
  // from this text instead of being written out.
  if (handle == nullptr) {
    text = dlerror();
  } else {
    // Gives an empty string when the symbol resolves or none was asked for; the handle is closed
    // either way.
    if (symbol != nullptr && dlsym(handle, symbol) == nullptr) text = dlerror();
    dlclose(handle);
  }
  return text;
}

// RTLD_NOLOAD returns a handle only for an object that is already resident and loads nothing. A
// successful call raises its reference count, which the dlclose below balances.
bool IsLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// A working directory holding one file under the backend's name.
struct BackendDir {
  // Owns the temporary directory, so the copied module goes away with the object.
  testsupport::TempDir dir;
  std::string backend;
  explicit BackendDir(const char* module) {
    // The base looks for this exact file name in the directory it is given.
    backend = (dir / "Halcyra_Nna_backend.so").string();
    // copy_file throws if the target exists; the directory is new, so it never does here.
    std::filesystem::copy_file(module, backend);
  }
};

// Refusals: each runs on a fresh fixture with nothing bound.
struct RefusalCase {
  const char* name;
  std::function<void(FixtureProbe&)> call;  // runs the operation and checks its result
  // The whole standard output expected from `call`; an empty string means the operation must print
  // nothing.
  const char* output;
};

// googletest prints the case name in its messages instead of the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

// The probe never runs the base's set-up, so its handle and all three entry points start null and
// every case meets the unbound path.
TEST_P(RefusalTest, PrintsOneLineAndYieldsNothing) {
  FixtureProbe probe;
  CaptureStdout();
  GetParam().call(probe);
  EXPECT_EQ(GetCapturedStdout(), GetParam().output);
}

// Opens the module directly, not through the base. EXPECT is used because ASSERT needs a void
// function. The caller must dlclose the handle.
void* StandInHandle() {
  void* handle = dlopen(NNA_BACKEND_SIM, RTLD_LAZY);
  EXPECT_NE(handle, nullptr);
  return handle;
}

const RefusalCase kRefusals[] = {
    {"OpenHandleEmptyPath", [](FixtureProbe&) { EXPECT_EQ(FixtureProbe::OpenHandle(""), nullptr); },
     "OpenHandle error: shared object path must not be empty\n"},
    {"CloseHandleNull", [](FixtureProbe&) { FixtureProbe::CloseHandle(nullptr); },
     "CloseHandle sharedObjectHandle is null\n"},
    {"GetEntryPointNullHandle",
     [](FixtureProbe&) {
       // With a null handle the refusal comes before any symbol lookup.
       EXPECT_EQ(
           FixtureProbe::GetEntryPoint<FixtureProbe::BackendIdFunction>(nullptr, "GetBackendId"),
           nullptr);
     },
     "GetEntryPoint error: invalid handle\n"},
    {"GetEntryPointNullSymbol",
     [](FixtureProbe&) {
       // A real handle, so the refusal can only be about the null symbol name.
       void* handle = StandInHandle();
       EXPECT_EQ(FixtureProbe::GetEntryPoint<FixtureProbe::BackendVersionFunction>(handle, nullptr),
                 nullptr);
       dlclose(handle);
     },
     "GetEntryPoint error: invalid symbol\n"},
    {"SetFunctionPointerNullHandle",
     [](FixtureProbe& probe) {
       // SetFunctionPointer refuses a null handle with its own prefixed line and yields null.
       EXPECT_EQ(probe.Bind<FixtureProbe::BackendIdFunction>(nullptr, "GetBackendId"), nullptr);
     },
     "Error:SetFunctionPointer error: invalid shared object handle!\n"},
    {"SetFunctionPointerEmptyName",
     [](FixtureProbe& probe) {
       void* handle = StandInHandle();
       // A valid handle with an empty name, so only the name check can refuse.
       EXPECT_EQ(probe.Bind<FixtureProbe::BackendFactoryFunction>(handle, ""), nullptr);
       dlclose(handle);
     },
     "Error:SetFunctionPointer error: backend function name must not be empty!\n"},
    {"GetBackendIdUnbound", [](FixtureProbe& probe) { EXPECT_EQ(probe.GetBackendId(), nullptr); },
     "Error:m_BackendIdFunction is null!\n"},
    {"GetVersionUnbound",
     [](FixtureProbe& probe) {
       // 5 and 6 are sentinels: an unbound call must write neither out-parameter.
       std::uint32_t major = 5, minor = 6;
       probe.GetVersion(&major, &minor);
       EXPECT_EQ(major, 5u);
       EXPECT_EQ(minor, 6u);
     },
     "Error:m_BackendVersionFunction is null!\n"},
    {"GetVersionOutMajorNullUnbound",
     [](FixtureProbe& probe) {
       std::uint32_t major = 5, minor = 6;
       // This variant passes null for major to the backend, so only minor is checked for being
       // left at 6.
       probe.GetVersion_outMajorNull(&major, &minor);
       EXPECT_EQ(minor, 6u);
     },
     "Error:m_BackendVersionFunction is null!\n"},
    {"GetVersionOutMinorNullUnbound",
     [](FixtureProbe& probe) {
       std::uint32_t major = 5, minor = 6;
       // The minor-null variant: only major, 5, is checked.
       probe.GetVersion_outMinorNull(&major, &minor);
       EXPECT_EQ(major, 5u);
     },
     "Error:m_BackendVersionFunction is null!\n"},
    {"GetBackendFactoryUnbound",
     [](FixtureProbe& probe) { EXPECT_EQ(probe.GetBackendFactory(), nullptr); },
     "Error:GetBackendFactory is null!\n"},
    {"ApiVersionNullMajor",
     [](FixtureProbe& probe) {
       // Null major with a live minor: the check refuses before writing anything, so minor stays
       // 6.
       std::uint32_t minor = 6;
       probe.GetArmNNApiVersion(nullptr, &minor);
       EXPECT_EQ(minor, 6u);
     },
     "Error:GetArmNNApiVersion--- outMajor or outMinor is null!\n"},
    {"ApiVersionNullMinor",
     [](FixtureProbe& probe) {
       std::uint32_t major = 5;
       probe.GetArmNNApiVersion(&major, nullptr);
       EXPECT_EQ(major, 5u);
     },
     "Error:GetArmNNApiVersion--- outMajor or outMinor is null!\n"},
    {"TearDownWithNothingOpened", [](FixtureProbe& probe) { probe.RunBaseTearDown(); }, ""},
    {"GetDlErrorWithoutError",
     [](FixtureProbe&) {
       // Clears any loader error left by earlier calls, so GetDlError meets none, prints its
       // no-error line and returns "".
       dlerror();
       EXPECT_EQ(FixtureProbe::GetDlError(), "");
     },
     "GetDlError -- no errorMessage\n"},
};

// Test names end in the case name, such as
// Refusals/RefusalTest.PrintsOneLineAndYieldsNothing/OpenHandleEmptyPath.
INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                           return std::string(info.param.name);
                         });

// googletest runs the probe's empty SetUp, so each test starts unbound and calls the base's set-up
// itself, if at all.
class FixtureBaseTest : public FixtureProbe {};

// Before any set-up the handle and all three entry points are null, and the id constant is already
// "Nna".
TEST_F(FixtureBaseTest, StartsUnboundWithTheExpectedId) {
  EXPECT_EQ(mSharedObjectHandle, nullptr);
  EXPECT_EQ(m_BackendIdFunction, nullptr);
  EXPECT_EQ(m_BackendVersionFunction, nullptr);
  EXPECT_EQ(m_BackendFactoryFunction, nullptr);
  EXPECT_STREQ(NNABACKENDID, "Nna");
}

// The API version needs no backend: both 7 sentinels are overwritten with 1.0, and nothing is
// printed.
TEST_F(FixtureBaseTest, ApiVersionIsOneZero) {
  std::uint32_t major = 7, minor = 7;
  CaptureStdout();
  GetArmNNApiVersion(&major, &minor);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 0u);
}

// A full bind of the NNA_BACKEND_SIM module prints nothing, and calls through every bound pointer
// print nothing either.
TEST_F(FixtureBaseTest, SetUpBindsTheStandInSilently) {
  BackendDir work(NNA_BACKEND_SIM);
  EXPECT_EQ(RunBaseSetUp(work.dir.str()), "");
  ASSERT_NE(mSharedObjectHandle, nullptr);
  ASSERT_NE(m_BackendIdFunction, nullptr);
  ASSERT_NE(m_BackendVersionFunction, nullptr);
  ASSERT_NE(m_BackendFactoryFunction, nullptr);

  CaptureStdout();
  EXPECT_STREQ(GetBackendId(), "Nna");
  std::uint32_t major = 7, minor = 7;
  GetVersion(&major, &minor);
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 0u);
  void* backend = GetBackendFactory();
  EXPECT_NE(backend, nullptr);
  // The factory hands over a new object as void*; the test owns it and deletes it through the
  // velmor::IBackend interface.
  delete static_cast<velmor::IBackend*>(backend);
  EXPECT_EQ(GetCapturedStdout(), "");
}

// Each variant hands the backend null for the pointer in its name, whatever the caller gives.
TEST_F(FixtureBaseTest, NullVariantsPassNullForTheNamedPointer) {
  // This module reports version 2.0. With 7/7, the major-null variant leaves major 7 and sets
  // minor 0; the minor-null one sets major 2 and leaves minor 7.
  BackendDir work(NNA_DOUBLE_VERSION_2_0);
  RunBaseSetUp(work.dir.str());
  std::uint32_t major = 7, minor = 7;
  GetVersion_outMajorNull(&major, &minor);
  EXPECT_EQ(major, 7u);
  EXPECT_EQ(minor, 0u);
  // The sentinels are reset so the second variant's untouched value shows as 7 again.
  major = minor = 7;
  GetVersion_outMinorNull(&major, &minor);
  EXPECT_EQ(major, 2u);
  EXPECT_EQ(minor, 7u);
}

TEST_F(FixtureBaseTest, TearDownClosesTheBackend) {
  BackendDir work(NNA_BACKEND_SIM);
  RunBaseSetUp(work.dir.str());
  // The resolved path is what IsLoaded is given before and after the tear-down.
  const std::string loaded = std::filesystem::canonical(work.backend).string();
  ASSERT_TRUE(IsLoaded(loaded));
  CaptureStdout();
  RunBaseTearDown();
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_FALSE(IsLoaded(loaded));
  mSharedObjectHandle =
      nullptr;  // already closed; keep the fixture's own tear-down from closing it again
}

TEST_F(FixtureBaseTest, CloseHandleClosesAnOpenedHandle) {
  // Resolved path of the module, handed both to OpenHandle and to IsLoaded.
  const std::string path = std::filesystem::canonical(NNA_BACKEND_SIM).string();
  CaptureStdout();
  void* handle = OpenHandle(path);
  ASSERT_NE(handle, nullptr);
  // After CloseHandle the module must no longer be resident, and neither call prints anything.
  CloseHandle(handle);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_FALSE(IsLoaded(path));
}

// The module lacks the BackendFactory export: that binding fails with two lines, and the id and
// version entry points still bind, so one failure does not stop the rest.
TEST_F(FixtureBaseTest, MissingFactoryLeavesTheOtherEntryPointsBound) {
  BackendDir work(NNA_DOUBLE_NO_FACTORY);
  const std::string loaded = std::filesystem::canonical(work.backend).string();
  // The expected text embeds the loader's own message for the same resolved path and symbol.
  EXPECT_EQ(RunBaseSetUp(work.dir.str()),
            "GetEntryPoint error: " + LoaderError(loaded, "BackendFactory") +
                "\nError:SetFunctionPointer error: invalid backend function pointer returned!\n");
  EXPECT_NE(m_BackendIdFunction, nullptr);
  EXPECT_NE(m_BackendVersionFunction, nullptr);
  EXPECT_EQ(m_BackendFactoryFunction, nullptr);
}

// The prefix goes out before GetDlError writes its own line, then the (empty) text ends the line.
TEST_F(FixtureBaseTest, LookupWithoutLoaderErrorPrintsTheNoErrorLine) {
  // The factory symbol resolves to a null value, so the loader holds no error text. Trace:
  // "GetEntryPoint error: ", then GetDlError's "GetDlError -- no errorMessage\n", then its empty
  // return and "\n".
  BackendDir work(NNA_DOUBLE_NULL_FACTORY);
  EXPECT_EQ(RunBaseSetUp(work.dir.str()),
            "GetEntryPoint error: GetDlError -- no errorMessage\n\n"
            "Error:SetFunctionPointer error: invalid backend function pointer returned!\n");
  EXPECT_NE(m_BackendVersionFunction, nullptr);
  EXPECT_EQ(m_BackendFactoryFunction, nullptr);
}

TEST_F(FixtureBaseTest, EmptyEntryPointNameIsRefusedAndTheRestBound) {
  BackendDir work(NNA_BACKEND_SIM);
  // Clearing the name before set-up makes only the factory binding refuse; the other two entry
  // points bind.
  m_BackendFactoryFunctionName.clear();
  EXPECT_EQ(RunBaseSetUp(work.dir.str()),
            "Error:SetFunctionPointer error: backend function name must not be empty!\n");
  EXPECT_NE(m_BackendIdFunction, nullptr);
  EXPECT_NE(m_BackendVersionFunction, nullptr);
  EXPECT_EQ(m_BackendFactoryFunction, nullptr);
}

// With no matching file the base's search gives an empty path. OpenHandle refuses it, set-up
// reports the null handle, and nothing is bound.
TEST_F(FixtureBaseTest, NoBackendLeavesEverythingUnbound) {
  testsupport::TempDir empty;
  EXPECT_EQ(RunBaseSetUp(empty.str()),
            "OpenHandle error: shared object path must not be empty\n"
            "Error, SetUp() mSharedObjectHandle null\n");
  EXPECT_EQ(mSharedObjectHandle, nullptr);
  EXPECT_EQ(m_BackendIdFunction, nullptr);
}

// A file with the right name that is not a shared object fails in dlopen; the loader's text for
// that path is expected verbatim.
TEST_F(FixtureBaseTest, FileThatIsNoSharedObjectDoesNotLoad) {
  testsupport::TempDir work;
  const auto path = work / "Halcyra_Nna_backend.so";
  testsupport::WriteFile(path, "not a shared object\n");
  const std::string expected = "OpenHandle error: " + LoaderError(path.string()) +
                               "\nError, SetUp() mSharedObjectHandle null\n";
  EXPECT_EQ(RunBaseSetUp(work.str()), expected);
  EXPECT_EQ(mSharedObjectHandle, nullptr);
  EXPECT_EQ(m_BackendVersionFunction, nullptr);
}

// A missing file: OpenHandle prints the loader's message after its prefix and returns null.
TEST_F(FixtureBaseTest, OpenHandleReportsTheLoaderText) {
  testsupport::TempDir work;
  const std::string missing = (work / "absent.so").string();
  CaptureStdout();
  EXPECT_EQ(OpenHandle(missing), nullptr);
  EXPECT_EQ(GetCapturedStdout(), "OpenHandle error: " + LoaderError(missing) + "\n");
}

// A missing symbol on a valid handle; the expected text comes from a separate open of the same
// module.
TEST_F(FixtureBaseTest, GetEntryPointReportsAMissingSymbol) {
  void* handle = StandInHandle();
  CaptureStdout();
  EXPECT_EQ(GetEntryPoint<BackendFactoryFunction>(handle, "NoSuchExport"), nullptr);
  const std::string output = GetCapturedStdout();
  dlclose(handle);
  EXPECT_EQ(output, "GetEntryPoint error: " + LoaderError(NNA_BACKEND_SIM, "NoSuchExport") + "\n");
}

// A search directory that does not exist makes the base's directory scan throw
// ghc::filesystem::filesystem_error out of SetUp. Nothing is printed and the handle stays null.
TEST_F(FixtureBaseTest, MissingSearchDirectoryLeavesSetUp) {
  testsupport::TempDir work;
  mSharedObjectDir = (work / "absent").string();
  CaptureStdout();
  EXPECT_THROW(NnaITTestBase::SetUp(), ghc::filesystem::filesystem_error);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(mSharedObjectHandle, nullptr);
}

}  // namespace

// Fixture base of the NNA backend tests: discovery, loading, binding, call operations.
#include "NnaITTestBase.h"

#include <dlfcn.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <system_error>
#include <vector>

#include "ghc_filesystem.h"

namespace velmor {

// Starts with no handle and nothing bound. The pattern matches a file name that ends in "so"
// followed by zero or more groups of a dot and digits, so a suffix such as ".1.2" is accepted.
NnaITTestBase::NnaITTestBase()
    : mSharedObjectHandle(nullptr),
      m_BackendIdFunction(nullptr),
      m_BackendVersionFunction(nullptr),
      m_BackendFactoryFunction(nullptr),
      m_BackendIdFunctionName("GetBackendId"),
      m_BackendVersionFunctionName("GetVersion"),
      m_BackendFactoryFunctionName("BackendFactory"),
      NNABACKENDID("Nna"),
      mSharedObjectPattern(R"(Halcyra_Nna_backend.so(\.[0-9]+)*$)"),
      mSharedObjectDir("./") {}

// Finds the backend, opens it, then binds its three entry points. Any failure returns early and
// leaves the pointers null, so later call operations print a refusal instead of calling through
// null. An error while listing the directory is outside the try and propagates out of SetUp.
void NnaITTestBase::SetUp() {
  const std::string sharedObjectPath = GetSharedObject(mSharedObjectDir);
  try {
    mSharedObjectHandle = OpenHandle(sharedObjectPath);
  } catch (const std::exception&) {
    std::cout << "SetUp() OpenHandle error" << std::endl;
    return;
  }
  if (mSharedObjectHandle == nullptr) {
    std::cout << "Error, SetUp() mSharedObjectHandle null" << std::endl;
    return;
  }
  // Each symbol is bound on its own, so a missing one leaves only its own pointer null.
  m_BackendIdFunction =
      SetFunctionPointer<BackendIdFunction>(mSharedObjectHandle, m_BackendIdFunctionName);
  m_BackendVersionFunction =
      SetFunctionPointer<BackendVersionFunction>(mSharedObjectHandle, m_BackendVersionFunctionName);
  m_BackendFactoryFunction =
      SetFunctionPointer<BackendFactoryFunction>(mSharedObjectHandle, m_BackendFactoryFunctionName);
}

// Entry points bound from this handle must not be called after it closes. googletest makes a new
// fixture for each test, so the stale pointer is never reused.
void NnaITTestBase::TearDown() {
  if (mSharedObjectHandle != nullptr) dlclose(mSharedObjectHandle);
}

std::string NnaITTestBase::GetSharedObject(const std::string& sharedObjectDir) {
  namespace fs = ghc::filesystem;
  std::string result;

  struct Candidate {
    std::string path;
    bool link;  // or of a kind the listing did not give
  };
  // Keeps the joined paths free of a doubled slash: "./" stays as it is, while "lib" becomes
  // "lib/".
  const bool endsWithSeparator = !sharedObjectDir.empty() && sharedObjectDir.back() == '/';
  const std::string prefix = endsWithSeparator ? sharedObjectDir : sharedObjectDir + "/";
  std::vector<Candidate> candidates;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(sharedObjectDir))) {
    // The listing gives the kind of most entries without a call of their own.
    std::error_code error;
    // An entry whose kind cannot be read counts as a link, so it is checked by following it.
    const bool link = entry.is_symlink(error) || error;
    candidates.push_back({prefix + entry.path().filename().string(), link});
  }
  // std::string compares bytes as unsigned values, a prefix before its extensions.
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.path > b.path; });

  // Yields the canonical path, or empty after printing the error, for example for a dangling link.
  const auto resolve = [](const std::string& candidate) {
    try {
      return fs::canonical(fs::path(candidate)).string();
    } catch (const fs::filesystem_error& error) {
      std::cout << "GetSharedObjects filesystem_error: " << error.what() << std::endl;
    }
    return std::string();
  };

  // As if every candidate ahead of the choice were resolved before its name is
  // matched (one that does not resolve is reported and skipped), but only the
  // match is resolved in full: a link is checked by following it, and the other
  // entries, which lie in the listed directory, resolve as the first one does.
  std::optional<bool> entriesResolve;
  // Built once for all candidates rather than once per entry.
  const std::regex pattern(mSharedObjectPattern, std::regex::ECMAScript);
  for (const Candidate& candidate : candidates) {
    const std::string fileName = fs::path(candidate.path).filename().string();
    if (fileName.empty()) continue;

    // Resolved ahead of the match where it may not resolve.
    std::optional<std::string> canonicalPath;
    // A link is resolved ahead of the match only when its target is missing or cannot be examined.
    // It is then reported and skipped, as it would have been if resolved first.
    if (candidate.link) {
      std::error_code error;
      if (!fs::exists(fs::status(fs::path(candidate.path), error)) || error) {
        canonicalPath = resolve(candidate.path);
      }
    } else if (!entriesResolve.value_or(false)) {
      canonicalPath = resolve(candidate.path);
      if (!entriesResolve.has_value()) entriesResolve = !canonicalPath->empty();
    }
    // Skipped without being matched, because it was reported as unresolvable.
    if (canonicalPath && canonicalPath->empty()) continue;

    bool matched = false;
    try {
      // The whole file name must match. A regex error, such as one from excessive complexity, is
      // reported and counts as no match.
      matched = std::regex_match(fileName, pattern);
    } catch (const std::exception& error) {
      std::cout << "GetSharedObjects exception: " << error.what() << std::endl;
    }
    if (!matched) continue;
    // A deferred candidate is resolved only now that it matches.
    if (!canonicalPath) canonicalPath = resolve(candidate.path);
    if (canonicalPath->empty()) continue;
    // Because of the descending sort, the first resolvable match is the greatest. For example,
    // ".so.2" is chosen ahead of ".so.10", ".so.1" and the bare ".so".
    result = *canonicalPath;
    break;
  }
  return result;
}

// Returns null while unbound, which the GetBackendId test reports as NULL.
const char* NnaITTestBase::GetBackendId() {
  if (m_BackendIdFunction == nullptr) {
    std::cout << "Error:m_BackendIdFunction is null!" << std::endl;
    return nullptr;
  }
  return m_BackendIdFunction();
}

void NnaITTestBase::GetVersion(std::uint32_t* outMajor, std::uint32_t* outMinor) {
  if (m_BackendVersionFunction == nullptr) {
    std::cout << "Error:m_BackendVersionFunction is null!" << std::endl;
    return;
  }
  // Both pointers are passed to the backend unchanged, including null ones.
  m_BackendVersionFunction(outMajor, outMinor);
}

// The caller's major pointer is ignored and null goes to the backend. The test can then see
// whether its variable kept the value it preset.
void NnaITTestBase::GetVersion_outMajorNull(std::uint32_t* /*outMajor*/, std::uint32_t* outMinor) {
  if (m_BackendVersionFunction == nullptr) {
    std::cout << "Error:m_BackendVersionFunction is null!" << std::endl;
    return;
  }
  m_BackendVersionFunction(nullptr, outMinor);
}

// Mirrors the major case: the minor pointer is replaced by null.
void NnaITTestBase::GetVersion_outMinorNull(std::uint32_t* outMajor, std::uint32_t* /*outMinor*/) {
  if (m_BackendVersionFunction == nullptr) {
    std::cout << "Error:m_BackendVersionFunction is null!" << std::endl;
    return;
  }
  m_BackendVersionFunction(outMajor, nullptr);
}

// Whatever the factory returns goes to the caller, which in the GetBackendFactory test deletes it
// as an IBackend.
void* NnaITTestBase::GetBackendFactory() {
  if (m_BackendFactoryFunction == nullptr) {
    std::cout << "Error:GetBackendFactory is null!" << std::endl;
    return nullptr;
  }
  return m_BackendFactoryFunction();
}

// A constant that makes no backend call. With either pointer null, neither one is written.
void NnaITTestBase::GetArmNNApiVersion(std::uint32_t* outMajor, std::uint32_t* outMinor) {
  if (outMajor == nullptr || outMinor == nullptr) {
    std::cout << "Error:GetArmNNApiVersion--- outMajor or outMinor is null!" << std::endl;
    return;
  }
  *outMajor = 1;
  *outMinor = 0;
}

void* NnaITTestBase::OpenHandle(const std::string& sharedObjectPath) {
  if (sharedObjectPath.empty()) {
    std::cout << "OpenHandle error: shared object path must not be empty" << std::endl;
    return nullptr;
  }
  // RTLD_LAZY resolves functions at their first call, so an undefined function surfaces only when
  // it is called.
  void* sharedObjectHandle = dlopen(sharedObjectPath.c_str(), RTLD_LAZY);
  if (sharedObjectHandle == nullptr) {
    // The prefix goes out before GetDlError, which may print a line of its own.
    std::cout << "OpenHandle error: ";
    // dlerror clears the pending error, so it must be read once, right after the failing call.
    const std::string errorMessage = GetDlError();
    std::cout << errorMessage << std::endl;
  }
  return sharedObjectHandle;
}

void NnaITTestBase::CloseHandle(const void* sharedObjectHandle) {
  if (sharedObjectHandle == nullptr) {
    std::cout << "CloseHandle sharedObjectHandle is null" << std::endl;
    return;
  }
  dlclose(const_cast<void*>(sharedObjectHandle));
}

std::string NnaITTestBase::GetDlError() {
  // Returns null when no error is pending since the last call, for example when dlerror is read
  // twice.
  const char* errorMessage = dlerror();
  if (errorMessage == nullptr) {
    std::cout << "GetDlError -- no errorMessage" << std::endl;
    return std::string();
  }
  return std::string(errorMessage);
}

template <typename EntryPointType>
EntryPointType NnaITTestBase::GetEntryPoint(const void* sharedObjectHandle,
                                            const char* symbolName) {
  if (sharedObjectHandle == nullptr) {
    std::cout << "GetEntryPoint error: invalid handle" << std::endl;
    return nullptr;
  }
  if (symbolName == nullptr) {
    std::cout << "GetEntryPoint error: invalid symbol" << std::endl;
    return nullptr;
  }
  // A null address is taken as failure, and the reason comes from dlerror.
  void* const address = dlsym(const_cast<void*>(sharedObjectHandle), symbolName);
  if (address == nullptr) {
    std::cout << "GetEntryPoint error: ";
    const std::string errorMessage = GetDlError();
    std::cout << errorMessage << std::endl;
    return nullptr;
  }
  return reinterpret_cast<EntryPointType>(address);
}

template <typename EntryPointType>
EntryPointType NnaITTestBase::SetFunctionPointer(const void* sharedObjectHandle,
                                                 const std::string& functionName) {
  if (sharedObjectHandle == nullptr) {
    std::cout << "Error:SetFunctionPointer error: invalid shared object handle!" << std::endl;
    return nullptr;
  }
  if (functionName.empty()) {
    std::cout << "Error:SetFunctionPointer error: backend function name must not be empty!"
              << std::endl;
    return nullptr;
  }
  const EntryPointType entryPoint =
      GetEntryPoint<EntryPointType>(sharedObjectHandle, functionName.c_str());
  if (entryPoint == nullptr) {
    std::cout << "Error:SetFunctionPointer error: invalid backend function pointer returned!"
              << std::endl;
    return nullptr;
  }
  return entryPoint;
}

// The template members are defined only in this file, so these lines provide them for the three
// entry-point types to any other file that calls them.
template NnaITTestBase::BackendIdFunction
NnaITTestBase::GetEntryPoint<NnaITTestBase::BackendIdFunction>(const void*, const char*);
template NnaITTestBase::BackendVersionFunction
NnaITTestBase::GetEntryPoint<NnaITTestBase::BackendVersionFunction>(const void*, const char*);
template NnaITTestBase::BackendFactoryFunction
NnaITTestBase::GetEntryPoint<NnaITTestBase::BackendFactoryFunction>(const void*, const char*);

template NnaITTestBase::BackendIdFunction
NnaITTestBase::SetFunctionPointer<NnaITTestBase::BackendIdFunction>(const void*,
                                                                    const std::string&);
template NnaITTestBase::BackendVersionFunction
NnaITTestBase::SetFunctionPointer<NnaITTestBase::BackendVersionFunction>(const void*,
                                                                         const std::string&);
template NnaITTestBase::BackendFactoryFunction
NnaITTestBase::SetFunctionPointer<NnaITTestBase::BackendFactoryFunction>(const void*,
                                                                         const std::string&);

}  // namespace velmor

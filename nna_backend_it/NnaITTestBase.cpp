// Fixture base of the NNA backend tests: discovery, loading, binding, call operations.
#include "NnaITTestBase.h"

#include <dlfcn.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <iostream>
#include <regex>
#include <vector>

#include "ghc_filesystem.h"

namespace velmor {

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
  m_BackendIdFunction =
      SetFunctionPointer<BackendIdFunction>(mSharedObjectHandle, m_BackendIdFunctionName);
  m_BackendVersionFunction =
      SetFunctionPointer<BackendVersionFunction>(mSharedObjectHandle, m_BackendVersionFunctionName);
  m_BackendFactoryFunction =
      SetFunctionPointer<BackendFactoryFunction>(mSharedObjectHandle, m_BackendFactoryFunctionName);
}

void NnaITTestBase::TearDown() {
  if (mSharedObjectHandle != nullptr) dlclose(mSharedObjectHandle);
}

std::string NnaITTestBase::GetSharedObject(const std::string& sharedObjectDir) {
  namespace fs = ghc::filesystem;
  std::string result;

  const bool endsWithSeparator = !sharedObjectDir.empty() && sharedObjectDir.back() == '/';
  const std::string prefix = endsWithSeparator ? sharedObjectDir : sharedObjectDir + "/";
  std::vector<std::string> candidates;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(sharedObjectDir))) {
    candidates.push_back(prefix + entry.path().filename().string());
  }
  // std::string compares bytes as unsigned values, a prefix before its extensions.
  std::sort(candidates.begin(), candidates.end(), std::greater<std::string>());

  for (const std::string& candidate : candidates) {
    const std::string fileName = fs::path(candidate).filename().string();
    if (fileName.empty()) continue;

    std::string canonicalPath;
    try {
      canonicalPath = fs::canonical(fs::path(candidate)).string();
    } catch (const fs::filesystem_error& error) {
      std::cout << "GetSharedObjects filesystem_error: " << error.what() << std::endl;
    }
    if (canonicalPath.empty()) continue;

    const std::regex pattern(mSharedObjectPattern, std::regex::ECMAScript);
    bool matched = false;
    try {
      matched = std::regex_match(fileName, pattern);
    } catch (const std::exception& error) {
      std::cout << "GetSharedObjects exception: " << error.what() << std::endl;
    }
    if (matched) {
      result = canonicalPath;
      break;
    }
  }
  return result;
}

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
  m_BackendVersionFunction(outMajor, outMinor);
}

void NnaITTestBase::GetVersion_outMajorNull(std::uint32_t* /*outMajor*/, std::uint32_t* outMinor) {
  if (m_BackendVersionFunction == nullptr) {
    std::cout << "Error:m_BackendVersionFunction is null!" << std::endl;
    return;
  }
  m_BackendVersionFunction(nullptr, outMinor);
}

void NnaITTestBase::GetVersion_outMinorNull(std::uint32_t* outMajor, std::uint32_t* /*outMinor*/) {
  if (m_BackendVersionFunction == nullptr) {
    std::cout << "Error:m_BackendVersionFunction is null!" << std::endl;
    return;
  }
  m_BackendVersionFunction(outMajor, nullptr);
}

void* NnaITTestBase::GetBackendFactory() {
  if (m_BackendFactoryFunction == nullptr) {
    std::cout << "Error:GetBackendFactory is null!" << std::endl;
    return nullptr;
  }
  return m_BackendFactoryFunction();
}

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
  void* sharedObjectHandle = dlopen(sharedObjectPath.c_str(), RTLD_LAZY);
  if (sharedObjectHandle == nullptr) {
    // The prefix goes out before GetDlError, which may print a line of its own.
    std::cout << "OpenHandle error: ";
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

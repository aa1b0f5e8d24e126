// Fixture base of the NNA backend tests: finds, opens and binds the backend shared object.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace velmor {

class NnaITTestBase : public testing::Test {
 public:
  using BackendIdFunction = const char* (*)();
  using BackendVersionFunction = void (*)(std::uint32_t* outMajor, std::uint32_t* outMinor);
  using BackendFactoryFunction = void* (*)();

  NnaITTestBase();

  // Canonical path of the greatest entry of the directory (in byte order) whose
  // file name matches mSharedObjectPattern, or empty. Listing errors propagate.
  std::string GetSharedObject(const std::string& sharedObjectDir);

  // Call operations: with their entry point unbound they print a refusal and
  // yield null, or write nothing through the pointers.
  const char* GetBackendId();
  void GetVersion(std::uint32_t* outMajor, std::uint32_t* outMinor);
  void GetVersion_outMajorNull(std::uint32_t* outMajor, std::uint32_t* outMinor);
  void GetVersion_outMinorNull(std::uint32_t* outMajor, std::uint32_t* outMinor);
  void* GetBackendFactory();
  // The backend API version the tests expect: 1.0.
  void GetArmNNApiVersion(std::uint32_t* outMajor, std::uint32_t* outMinor);

  static void* OpenHandle(const std::string& sharedObjectPath);
  static void CloseHandle(const void* sharedObjectHandle);
  static std::string GetDlError();
  // Instantiated for the three entry-point types above.
  template <typename EntryPointType>
  static EntryPointType GetEntryPoint(const void* sharedObjectHandle, const char* symbolName);

 protected:
  void SetUp() override;
  void TearDown() override;

  // One binding step of SetUp: the entry point, or null after a refusal.
  template <typename EntryPointType>
  EntryPointType SetFunctionPointer(const void* sharedObjectHandle,
                                    const std::string& functionName);

  void* mSharedObjectHandle;
  BackendIdFunction m_BackendIdFunction;
  BackendVersionFunction m_BackendVersionFunction;
  BackendFactoryFunction m_BackendFactoryFunction;
  std::string m_BackendIdFunctionName;
  std::string m_BackendVersionFunctionName;
  std::string m_BackendFactoryFunctionName;
  // A C string so that a null id is compared, and reported, without being read.
  const char* NNABACKENDID;
  std::string mSharedObjectPattern;
  std::string mSharedObjectDir;
};

}  // namespace velmor

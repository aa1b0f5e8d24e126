// The NnaITTest suite: the fixture's set-up and tear-down and the five backend tests.
#include "NnaITTest.h"

#include <cstdint>
#include <iostream>

#include "nna_backend/backend.h"

namespace velmor {

void NnaITTest::SetUp() {
  std::cout << "NnaITTest # Setup()" << std::endl;
  mSharedObjectDir = "./";
  NnaITTestBase::SetUp();
}

void NnaITTest::TearDown() {
  std::cout << "NnaITTest # TearDown()" << std::endl;
  NnaITTestBase::TearDown();
}

// googletest's failure reports and XML report give the line of each test and
// of each expectation, and users match those lines against their device logs:
// keep every test and expectation below on its line.

// The backend id must be exactly "Nna"; a null id fails without being read
// and is reported as NULL.
TEST_F(NnaITTest, GetBackendId) {
  const char* backendId = GetBackendId();

  EXPECT_STREQ(NNABACKENDID, backendId);
}

// Only the version equal to the API version 1.0 passes.
TEST_F(NnaITTest, GetVersion) {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  GetVersion(&major, &minor);

  std::uint32_t apiMajor = 0;
  std::uint32_t apiMinor = 0;
  GetArmNNApiVersion(&apiMajor, &apiMinor);

  // Major first, then minor; a major version 0 never matches.
  bool versionMatched = false;
  if (major == apiMajor && minor == apiMinor) {
    versionMatched = major != 0;
  }


  EXPECT_TRUE(versionMatched);
}

// The backend must accept a null major pointer and leave major untouched.
TEST_F(NnaITTest, GetVersion_outMajorNull) {
  std::uint32_t major = 4294967295U;
  std::uint32_t minor = 0;

  GetVersion_outMajorNull(&major, &minor);


  EXPECT_EQ(major, (4294967295U));
}

// The backend must accept a null minor pointer and leave minor untouched.
TEST_F(NnaITTest, GetVersion_outMinorNull) {
  std::uint32_t major = 0;
  std::uint32_t minor = 4294967295U;

  GetVersion_outMinorNull(&major, &minor);


  EXPECT_EQ(minor, (4294967295U));
}

// The object runs its destructor here, while the backend file is still open.
TEST_F(NnaITTest, GetBackendFactory) {
  void* backendPointer = GetBackendFactory();


  EXPECT_TRUE(backendPointer != nullptr);
  if (backendPointer != nullptr) {
    delete static_cast<IBackend*>(backendPointer);
  }
}

}  // namespace velmor

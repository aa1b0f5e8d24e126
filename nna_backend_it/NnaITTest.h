// Fixture of the NnaITTest suite: searches the working directory for the backend.
#pragma once

#include "NnaITTestBase.h"

namespace velmor {

class NnaITTest : public NnaITTestBase {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace velmor

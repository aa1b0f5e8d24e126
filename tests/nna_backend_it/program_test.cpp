// End-to-end tests of nna_backend_it (placeholder while the build is set up).
#include <gtest/gtest.h>

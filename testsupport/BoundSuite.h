// A suite bound to the framework for its whole run, over the test program's own library
// configuration (the libraries its REGISTER list names): objects of other libraries are made by
// class ID through it, as the system makes them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

namespace testsupport {

// Binds the framework (once; true when bound) to this program's configuration: also for
// benchmarks, which have no suite.
inline bool BindTestConfiguration() {
  if (QorClient::IsBound()) return true;
  setenv("QOR_LIBRARY_PATH", TestLibraryConfig().c_str(), 1);
  setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
  return QorClient::Attach(nullptr, nullptr);
}

class BoundSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(BindTestConfiguration()); }
  static void TearDownTestSuite() { QorClient::Detach(); }
};

}  // namespace testsupport

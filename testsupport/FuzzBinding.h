// The framework's binding of a fuzz target run on its own: the build tree's
// framework and library configuration (every library of the build), bound
// once; inside a test program the suite's own binding stands. Header only, as
// the fuzz build has no test support library.
#pragma once

#include <cstdlib>

#include "framework/foundation/QorClient.h"
#include "zb_test_paths.h"

namespace testsupport {

inline bool BindBuildTreeFramework() {
  if (QorClient::IsBound()) return true;
  setenv("QOR_LIBRARY_PATH", ZB_BINARY_DIR "/bin/orvane/qorlib.conf", 1);
  setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
  return QorClient::Attach(nullptr, nullptr);
}

}  // namespace testsupport

// The framework of a surface fuzz target: the test program's binding when it runs inside a suite,
// else the build's own library configuration, which supplies the toolkit's regions.
#pragma once

#include <cstdlib>

#include "framework/foundation/QorClient.h"
#include "zb_test_paths.h"

namespace surfacetest {

inline bool BindForFuzzing() {
  if (QorClient::IsBound()) return true;
  setenv("QOR_LIBRARY_PATH", ZB_BINARY_DIR "/bin/orvane/qorlib.conf", 1);
  setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
  return QorClient::Attach(nullptr, nullptr);
}

}  // namespace surfacetest

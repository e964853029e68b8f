// The library's first attach when what it needs cannot be had: this program's library
// configuration lacks the markup library, so the script engine cannot be made.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "testsupport/BoundSuite.h"
#include "zb_test_paths.h"

namespace {

using AttachFunction = int (*)(int);

class FirstAttachTest : public testsupport::BoundSuite {};

// A failed first attach leaves nothing raised: every later attach is a first one again and fails
// the same way, instead of answering 1 for a library that never set up.
TEST_F(FirstAttachTest, AFailedFirstAttachIsNotCountedAsAnAttach) {
  void* library = dlopen(ZB_GUI_SO, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, library) << dlerror();
  auto attach = reinterpret_cast<AttachFunction>(dlsym(library, "DLLAttach"));
  ASSERT_NE(nullptr, attach);
  EXPECT_EQ(0, attach(1));
  EXPECT_EQ(0, attach(1));
  dlclose(library);
}

}  // namespace

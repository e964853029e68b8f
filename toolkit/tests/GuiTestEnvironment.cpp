// The process the toolkit's loop tests run in (see GuiTestEnvironment.h).
#include "toolkit/tests/GuiTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"
#include "testsupport/x11/XvfbServer.h"
#include "zb_test_paths.h"

namespace guitest {

namespace {

IToolkit* g_toolkit = nullptr;
IClipboard* g_clipboard = nullptr;
IWindowList* g_windows = nullptr;
BeforeInit g_before{};

// Starts from null, so a creation that fails without writing the pointer gives null. EXPECT is
// used because gtest's ASSERT macros can't return from a function with a result.
template <class I>
I* Make(const Guid& iid) {
  void* out = nullptr;
  EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_Tovrin, iid, &out, nullptr));
  return static_cast<I*>(out);
}

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_FALSE(testsupport::StartProgramServer(320, 240).empty());
    // Both variables are set before Attach, and the final 1 replaces values inherited from the
    // environment.
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
    g_toolkit = Make<IToolkit>(IID_Toolkit);
    ASSERT_NE(nullptr, g_toolkit);
    // Must stay ahead of Init: ToolkitBeforeInitAnswersAtOnce expects kErrNotInitialized from
    // both.
    g_before.run = g_toolkit->Run();
    g_before.quit = g_toolkit->Quit(3);
    ASSERT_EQ(kOk, g_toolkit->Init(0));
    g_clipboard = Make<IClipboard>(IID_Clipboard);
    g_windows = Make<IWindowList>(IID_WindowList);
  }
  void TearDown() override {
    // Null entries occur when SetUp stopped early. The toolkit is released last, and Detach
    // follows once these references are gone.
    for (IQorObject* o : std::vector<IQorObject*>{g_clipboard, g_windows, g_toolkit})
      if (o) o->Release();
    QorClient::Detach();
  }
};

// gtest takes ownership of the environment; the comma expression yields true, so registration runs
// during static initialisation.
const bool g_registered = (::testing::AddGlobalTestEnvironment(new Environment), true);

}  // namespace

IToolkit* Toolkit() { return g_toolkit; }
IClipboard* Clipboard() { return g_clipboard; }
IWindowList* WindowList() { return g_windows; }
const char* DisplayName() { return testsupport::StartProgramServer(320, 240).c_str(); }
const BeforeInit& AnswersBeforeInit() { return g_before; }

// The worker is joined before returning because its lambda refers to work and code by reference.
int RunLoopWith(const std::function<void()>& work, int code) {
  std::thread worker([&] {
    work();
    Toolkit()->Quit(code);
  });
  int answer = Toolkit()->Run();
  worker.join();
  return answer;
}

}  // namespace guitest

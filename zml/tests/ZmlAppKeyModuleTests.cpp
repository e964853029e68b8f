// The markup library's app object as the program has it: the engine made through the framework
// hooks its key scripts into the toolkit's window list (another library), a key a toolkit window
// dispatches runs them, and unloading the libraries takes the hook away again.
#include <gtest/gtest.h>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/TestSupport.h"
#include "testsupport/zml/ScriptValueText.h"
#include "toolkit/IToolkit.h"
#include "toolkit/IWindow.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace {

constexpr int32_t kF5 = 0x74;

}  // namespace

TEST(ZmlAppKeys, TheModulesKeyScriptsHearTheToolkitsWindows) {
  ASSERT_TRUE(testsupport::BindTestConfiguration());
  {
    QorPtr<IScriptEngine> engine;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, engine.Out(), nullptr));
    QorPtr<IWindow> window;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_Tovrin, IID_Window, window.Out(), nullptr));
    auto run = [&](const char* script) {
      IScriptObject* result = nullptr;
      EXPECT_EQ(kOk, engine->Execute(testsupport::Wide(script), &result, nullptr, nullptr, nullptr)) << script;
      QorPtr<IScriptObject> value(result);
      return testsupport::ScriptValueText(value.Get());
    };
    EXPECT_EQ("registered", run(":app.RegisterGlobalKeyScript(\"ctrl-F5\", \":user.pressed = \\\"yes\\\"\")"));
    window->DispatchKey(kF5, true, 1);
    EXPECT_EQ("yes", run(":user.pressed"));
  }
  // The framework unloads every library; the app's table leaves the toolkit's list as it goes.
  EXPECT_TRUE(QorClient::Detach());
}

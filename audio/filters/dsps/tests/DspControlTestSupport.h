// What the suites of the control objects share: the markup module's script
// engine with a player object under `:player` that the controls hang their
// script objects under, a skin object (attached, so it has a handle) that
// scripts run on, the reports a script caused, and values as text.
#pragma once

#include <string>
#include <vector>

#include "audio/filters/dsps/IDspControlPeer.h"
#include "audio/filters/dsps/IEqualizerModule.h"
#include "audio/filters/dsps/IPitchAmpBalControl.h"
#include "audio/filters/dsps/IPitchAmpBalModule.h"
#include "audio/filters/dsps/tests/DspTestSupport.h"
#include "core/player/IDspControl.h"
#include "testsupport/core/CoreTestSupport.h"
#include "testsupport/zml/ScriptObjects.h"
#include "testsupport/zml/ScriptValueText.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

namespace dsptest {

using Text = TString<unsigned short>;

inline std::string N(const Text& t) { return testsupport::Narrow(t); }

inline IScriptData* DataOf(IScriptObject* o) {
  return o ? static_cast<IScriptData*>(o->QueryScriptInterface(IID_ScriptData)) : nullptr;
}
inline IScriptContainer* ContainerOf(IScriptObject* o) {
  return o ? static_cast<IScriptContainer*>(o->QueryScriptInterface(IID_ScriptContainer)) : nullptr;
}

inline std::string Describe(IScriptObject* value) { return testsupport::ScriptValueText(value); }

// What one script did: the engine's answer, the script's value and the
// error lines it logged.
struct Ran {
  int answer = 0;
  std::string value;
  std::vector<std::string> errors;

  bool Reported(const std::string& line) const {
    for (const std::string& e : errors)
      if (e == line) return true;
    return false;
  }
  std::string AllErrors() const {
    std::string all;
    for (const std::string& e : errors) all += e + "\n";
    return all;
  }
};

class ControlTest : public DspTest {
 protected:
  void SetUp() override {
    DspTest::SetUp();
    engine = Make<IScriptEngine>(CLSID_ScriptEngine);
    ASSERT_TRUE(engine);
    player = NewScriptObject("player");
    ASSERT_TRUE(engine->RegisterGlobal(player.Get(), Text()));
    skin = NewScriptObject("skin");
    ASSERT_TRUE(skin->Attach(nullptr));
  }
  void TearDown() override {
    for (QorPtr<IDspControl>& c : controls) {
      c->Detach();
      c.Reset();
    }
    controls.clear();
    if (skin) skin->Detach(nullptr);
    if (engine) engine->UnregisterGlobal(Text(W(u"player")));
    skin.Reset();
    player.Reset();
    engine.Reset();
    DspTest::TearDown();
  }

  template <class I>
  static QorPtr<I> Make(const Guid& clsid) {
    return testsupport::MakeScriptPart<I>(clsid);
  }
  static QorPtr<IScriptObject> NewScriptObject(const char* name) { return testsupport::NewScriptObject(name); }

  // The control of the class, its settings loaded below position and its
  // script object under `:player`; detached and released at the end.
  IDspControl* Control(const Guid& clsid, IPrefs* position) {
    void* made = nullptr;
    EXPECT_EQ(kOk, QorClient::CreateInstance(clsid, IID_DspControl, &made, nullptr));
    if (!made) return nullptr;
    controls.emplace_back(static_cast<IDspControl*>(made));
    IDspControl* control = controls.back().Get();
    EXPECT_EQ(kOk, control->LoadSettings(position));
    EXPECT_EQ(kOk, control->AttachToScriptObject(player.Get()));
    return control;
  }
  template <class Face>
  static Face* FaceOf(IQorObject* object, const Guid& iid) {
    void* face = nullptr;
    object->QueryInterface(iid, &face, false, nullptr);
    return static_cast<Face*>(face);
  }

  // Runs the script on the skin object.
  Ran Run(const std::string& script) {
    coretest::ConsoleCapture console;
    Ran ran;
    IScriptObject* result = nullptr;
    ran.answer = engine->Execute(testsupport::Wide(script), &result, skin.Get(), nullptr, nullptr);
    ran.value = result ? Describe(result) : "(none)";
    if (result) result->Release();
    for (const auto& [level, text] : console.Lines())
      if (level == 7) ran.errors.push_back(text);
    return ran;
  }
  // The value of a script that must run without an error.
  std::string Value(const std::string& script) {
    const Ran ran = Run(script);
    EXPECT_EQ(kOk, ran.answer) << script << "\n" << ran.AllErrors();
    EXPECT_TRUE(ran.errors.empty()) << script << "\n" << ran.AllErrors();
    return ran.value;
  }
  // A child of the skin as text; "(none)" when it has none of that name.
  std::string SkinChild(const char* name) {
    IScriptObject* child = nullptr;
    if (!skin->FindChild(testsupport::Wide(name), &child) || !child) return "(none)";
    const std::string text = Describe(child);
    child->Release();
    return text;
  }

  QorPtr<IScriptEngine> engine;
  QorPtr<IScriptObject> player;
  QorPtr<IScriptObject> skin;
  std::vector<QorPtr<IDspControl>> controls;
};

}  // namespace dsptest

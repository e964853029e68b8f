// A stand-in for the root script object `:zimbrel`, under which the player
// context hangs the core's script objects: a plain container of the markup
// module registered with the process's script engine as the global
// "zimbrel". Register adds a script object as its child, or takes it out
// again, as the user interface's registration of script objects does; Run
// runs a script (in the global name space, or on an object as a window's
// scripts run on it) and tells what it did.
//
// Threading: made and dropped on the test's thread; Run may be called from
// any thread (the engine runs one script at a time).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"
#include "testsupport/core/CoreTestSupport.h"
#include "testsupport/zml/ScriptValueText.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace coretest {

// What one script did: the engine's answer, the script's value (a data
// value as ScriptValueText writes it) and the error lines it logged.
struct ScriptRan {
  int answer = 0;
  std::string value;
  std::vector<std::string> errors;

  std::string AllErrors() const {
    std::string all;
    for (const std::string& e : errors) all += e + "\n";
    return all;
  }
};

class ScriptRootDouble {
 public:
  ScriptRootDouble() {
    void* made = nullptr;
    QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, &made, nullptr);
    m_engine = QorPtr<IScriptEngine>(static_cast<IScriptEngine*>(made));
    made = nullptr;
    QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptObject, &made, nullptr);
    m_root = QorPtr<IScriptObject>(static_cast<IScriptObject*>(made));
    if (!m_engine || !m_root) return;
    m_root->SetName(testsupport::Wide("zimbrel"));
    m_registered = m_engine->RegisterGlobal(m_root.Get(), TString<unsigned short>());
  }
  ~ScriptRootDouble() {
    if (m_registered) m_engine->UnregisterGlobal(testsupport::Wide("zimbrel"));
  }
  ScriptRootDouble(const ScriptRootDouble&) = delete;
  ScriptRootDouble& operator=(const ScriptRootDouble&) = delete;

  bool Ready() const { return m_registered; }
  IScriptEngine* Engine() const { return m_engine.Get(); }
  IScriptObject* Root() const { return m_root.Get(); }

  // The script object of a native object (its IScriptObject face), uncounted.
  static IScriptObject* ScriptOf(IQorObject* object) {
    void* face = nullptr;
    if (!object || object->QueryInterface(IID_ScriptObject, &face, false, nullptr) != kOk) return nullptr;
    return static_cast<IScriptObject*>(face);
  }

  // The object hangs under the root (add), or leaves it.
  bool Register(IScriptObject* object, bool add) {
    auto* container = static_cast<IScriptContainer*>(m_root->QueryScriptInterface(IID_ScriptContainer));
    if (!container || !object) return false;
    return add ? container->AddChild(object) : container->RemoveChildObject(object);
  }

  // What the player context does with an object it attaches itself: the
  // object attached to the engine, then hung under the root; and at its
  // stop taken down and detached.
  bool Hang(IScriptObject* object) { return object && object->Attach(nullptr) && Register(object, true); }
  void TakeDown(IScriptObject* object) {
    if (!object) return;
    Register(object, false);
    object->Detach(nullptr);
  }

  // self: the script's this object (null: the global name space).
  ScriptRan Run(const std::string& script, IScriptObject* self = nullptr) {
    ConsoleCapture console;
    ScriptRan ran;
    IScriptObject* result = nullptr;
    ran.answer = m_engine->Execute(testsupport::Wide(script), &result, self, nullptr, nullptr);
    ran.value = result ? testsupport::ScriptValueText(result) : "(none)";
    if (result) result->Release();
    for (const auto& [level, text] : console.Lines())
      if (level == 7) ran.errors.push_back(text);
    return ran;
  }
  // The value of a script that must run without an error.
  std::string Value(const std::string& script, IScriptObject* self = nullptr) {
    const ScriptRan ran = Run(script, self);
    EXPECT_EQ(kOk, ran.answer) << script << "\n" << ran.AllErrors();
    EXPECT_TRUE(ran.errors.empty()) << script << "\n" << ran.AllErrors();
    return ran.value;
  }

 private:
  QorPtr<IScriptEngine> m_engine;
  QorPtr<IScriptObject> m_root;
  bool m_registered = false;
};

}  // namespace coretest

// The fixture of the script language's suites: a running script runtime
// whose log is recorded and whose translations come from a test module, and
// helpers that run scripts and read values.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testsupport/TestSupport.h"
#include "testsupport/zml/ScriptTestDoubles.h"
#include "testsupport/zml/ScriptValueText.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptObject.h"
#include "zml/script/ScriptRuntime.h"

class IWindowList;

class ScriptTest : public ::testing::Test {
 protected:
  using Text = TString<unsigned short>;

  void SetUp() override {
    m_log = new testsupport::RecordingConsoleLog;
    m_log->AddRef();
    m_languages = new testsupport::FakeLanguageServices(
        "zml", {{"/help/console/Write", "Writes a line."}, {"greeting", "Hello"}});
    m_languages->AddRef();
    script_runtime::Services services;
    services.log = m_log;
    services.languages = m_languages;
    services.windows = Windows();
    ASSERT_TRUE(script_runtime::Start(services));
    m_engine = script_runtime::Engine();
  }
  // The window list whose keys reach the app's key scripts: none, unless a suite has windows.
  virtual IWindowList* Windows() { return nullptr; }
  void TearDown() override {
    script_runtime::Stop();
    m_languages->Release();
    m_log->Release();
  }

  static Text W8(const std::string& s) { return testsupport::Wide(s); }
  static std::string N(const Text& s) { return testsupport::Narrow(s); }

  // Runs a script; its answer, and its value's text in *value.
  int Run(const std::string& script, std::string* value = nullptr, IScriptObject* thisObject = nullptr,
          IScriptObject* callingObject = nullptr) {
    IScriptObject* result = nullptr;
    int rc = m_engine->Execute(W8(script), value ? &result : nullptr, thisObject, nullptr, callingObject);
    if (value) *value = result ? TextOf(result) : std::string("(none)");
    if (result) result->Release();
    return rc;
  }
  // The value of a script that must succeed.
  std::string Value(const std::string& script) {
    std::string v;
    EXPECT_EQ(Run(script, &v), kOk) << script << "\n" << m_log->All();
    return v;
  }
  // The first error message of a script that must fail: the line after the tab.
  std::string ErrorOf(const std::string& script) {
    m_log->Clear();
    EXPECT_EQ(Run(script), kErrInvalidParameter) << script;
    std::string all = m_log->All();
    size_t tab = all.find("\n\t");
    if (tab == std::string::npos) return all;
    size_t end = all.find("\nError occured in:", tab);
    return all.substr(tab + 2, end == std::string::npos ? std::string::npos : end - tab - 2);
  }
  static std::string TextOf(IScriptObject* v) { return testsupport::ScriptValueText(v); }
  // A new container, counted once, named name.
  static QorPtr<IScriptObject> Container(const std::string& name) {
    QorPtr<IScriptObject> c(NewScriptContainer());
    c->SetName(W8(name));
    return c;
  }
  static QorPtr<IScriptObject> Value(const std::string& name, const std::string& text) {
    QorPtr<IScriptObject> v(NewScriptValue());
    v->SetName(W8(name));
    AsScriptData(v.Get())->SetText(W8(text));
    return v;
  }
  static IScriptContainer* AsContainer(const QorPtr<IScriptObject>& o) { return AsScriptContainer(o.Get()); }

  testsupport::RecordingConsoleLog* m_log = nullptr;
  testsupport::FakeLanguageServices* m_languages = nullptr;
  ScriptEngine* m_engine = nullptr;
};

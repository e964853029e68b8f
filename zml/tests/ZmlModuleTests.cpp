// The markup library as every client reaches it: through the framework, by
// class ID, with the console log of ioworks; and the zscript tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/IQorLibrary.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/ExtensionHost.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"
#include "ioworks/prefs/IPrefs.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

namespace {

using Text = TString<unsigned short>;

class ZmlModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QorClient::Attach(nullptr, nullptr)); }
  void TearDown() override { QorClient::Detach(); }

  template <class I>
  QorPtr<I> Make(const Guid& clsid, IQorObject* outer = nullptr, int* rc = nullptr) {
    void* out = nullptr;
    int code = QorClient::CreateInstance(CLSID_ZmlModule, clsid, &out, outer);
    if (rc) *rc = code;
    return QorPtr<I>(static_cast<I*>(out));
  }

  // A service of ioworks (the console log, the preferences).
  template <class I>
  static QorPtr<I> IoWorks(const Guid& iid) {
    void* out = nullptr;
    EXPECT_EQ(QorClient::CreateInstance(CLSID_IoWorksModule, iid, &out, nullptr), kOk);
    return QorPtr<I>(static_cast<I*>(out));
  }

  testsupport::ScopedHome home;
  testsupport::ScopedEnv config{"QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str()};
  testsupport::ScopedEnv shared{"QOR_SHARED_PATH", ZB_QOR_SO};
};

// Runs a program and gives its standard output (and its exit code).
std::string RunProgram(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  *status = pclose(pipe);
  return out;
}

}  // namespace

TEST_F(ZmlModuleTest, EveryClassIsMadeByItsGuid) {
  auto container = Make<IScriptObject>(CLSID_ScriptObject);
  ASSERT_TRUE(container);
  EXPECT_EQ(container->GetKind(), kScriptContainer);
  auto value = Make<IScriptObject>(CLSID_ScriptDataObject);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->GetKind(), kScriptData);
  auto function = Make<IScriptObject>(CLSID_GenericObject);
  ASSERT_TRUE(function);
  EXPECT_EQ(function->GetKind(), kScriptFunction);
  auto engine = Make<IScriptEngine>(CLSID_ScriptEngine);
  auto again = Make<IScriptEngine>(CLSID_ScriptEngine);
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine.Get(), again.Get());  // one engine per process
  void* none = nullptr;
  EXPECT_EQ(engine->QueryInterface(IID_ScriptObject, &none, true, nullptr), kErrUnknownType);
  int rc = 0;
  Make<IScriptObject>(IID_ConsoleLog, nullptr, &rc);
  EXPECT_EQ(rc, kErrUnknownType);
}

TEST_F(ZmlModuleTest, AnAggregatedContainerCountsOnItsOuterObject) {
  void* made = nullptr;
  ASSERT_EQ(QorClient::CreateInstance(CLSID_QorLibrary, IID_ExtensionHost, &made, nullptr), kOk);
  QorPtr<IExtensionHost> host(static_cast<IExtensionHost*>(made));
  int rc = 0;
  auto extension = Make<IExtension>(CLSID_AggregatedScriptObject, host.Get(), &rc);
  ASSERT_EQ(rc, kOk);
  ASSERT_EQ(host->AddExtension(extension.Get()), 0);
  extension->OwnRelease();  // the host holds its own reference now
  extension.Detach();
  Make<IExtension>(CLSID_AggregatedScriptObject, nullptr, &rc);
  EXPECT_EQ(rc, kErrInvalidParameter);
  void* face = nullptr;
  ASSERT_EQ(host->QueryInterface(IID_ScriptObject, &face, true, nullptr), kOk);
  QorPtr<IScriptObject> script(static_cast<IScriptObject*>(face));
  void* container = nullptr;
  EXPECT_EQ(script->QueryInterface(IID_ScriptContainer, &container, false, nullptr), kOk);
  EXPECT_NE(container, nullptr);
  void* back = nullptr;
  EXPECT_EQ(script->QueryInterface(IID_ExtensionHost, &back, false, nullptr), kOk);
  EXPECT_EQ(back, static_cast<void*>(host.Get()));
}

TEST_F(ZmlModuleTest, ScriptErrorsReachTheConsoleLog) {
  auto engine = Make<IScriptEngine>(CLSID_ScriptEngine);
  QorPtr<IConsoleLog> log = IoWorks<IConsoleLog>(IID_ConsoleLog);
  ASSERT_TRUE(log);
  Text script;
  script.AssignA("$a = ;");
  EXPECT_EQ(engine->Execute(script, nullptr, nullptr, nullptr, nullptr), kErrInvalidParameter);
  int last = 0, count = 0;
  log->GetLineRange(&last, &count);
  std::string all;
  for (int n = last - count + 1; n <= last; ++n) {
    Text line;
    int level = 0;
    log->GetLine(line, n, &level);
    all += testsupport::Narrow(line) + "|" + std::to_string(level) + "\n";
  }
  EXPECT_NE(all.find("Error in script: |7"), std::string::npos) << all;
  EXPECT_NE(all.find("\tI don't know what to do with this token! - ;|7"), std::string::npos) << all;
}

// The step budget is the preference zimbrel/script/stepbudget: written with
// the default when the runtime first starts, read at the next start: a loop
// within it runs, one past it ends with the budget's report.
TEST_F(ZmlModuleTest, TheStepBudgetIsAPreference) {
  const auto prefs = [] {
    QorPtr<IPrefs> p = IoWorks<IPrefs>(IID_Prefs);
    EXPECT_EQ(p->OpenSection(W(u"zimbrel/script"), true), kOk);
    return p;
  };
  const Text name(W(u"stepbudget"));
  {
    auto engine = Make<IScriptEngine>(CLSID_ScriptEngine);
    ASSERT_TRUE(engine);
    int32_t budget = 0;
    auto p = prefs();
    EXPECT_EQ(p->GetLong(name.Chars(), budget), kOk);
    EXPECT_EQ(budget, 100000000);
    EXPECT_EQ(p->SetLong(name.Chars(), 500), kOk);
    EXPECT_EQ(p->Save(), kOk);
  }
  QorClient::Detach();
  ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
  auto engine = Make<IScriptEngine>(CLSID_ScriptEngine);
  QorPtr<IConsoleLog> log = IoWorks<IConsoleLog>(IID_ConsoleLog);
  ASSERT_TRUE(log);
  Text script;
  script.AssignA("$n = 0; for ($i in 1 to 50) { $n++; } $n");
  EXPECT_EQ(engine->Execute(script, nullptr, nullptr, nullptr, nullptr), kOk);
  script.AssignA("$n = 0; while ($n < 1000) { $n++; }");
  EXPECT_EQ(engine->Execute(script, nullptr, nullptr, nullptr, nullptr), kErrInvalidParameter);
  int last = 0, count = 0;
  log->GetLineRange(&last, &count);
  Text line;
  log->GetLine(line, last - 2, nullptr);
  EXPECT_EQ(testsupport::Narrow(line), "\tScript exceeded its step budget.");
}

TEST_F(ZmlModuleTest, DiskLoggingWritesTheUsersDataFolderNeverTheCurrentDirectory) {
  namespace fs = std::filesystem;
  testsupport::ScopedTempDir cwd;
  const fs::path previous = fs::current_path();
  fs::current_path(cwd.dir);
  auto engine = Make<IScriptEngine>(CLSID_ScriptEngine);
  Text script;
  script.AssignA(
      ":console.EnableDiskLogging(\"true\"); :console.Write(\"to disk\\n\"); "
      ":console.EnableDiskLogging(\"false\");");
  EXPECT_EQ(engine->Execute(script, nullptr, nullptr, nullptr, nullptr), kOk);
  fs::current_path(previous);
  EXPECT_TRUE(fs::is_empty(cwd.dir));
  std::ifstream in(home.dir + "/config/Team Zimbrel/consolelog.txt", std::ios::binary);
  const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("to disk\r\n"), std::string::npos) << logged;
}

TEST(ZScript, PrintsTheValueOrTheReport) {
  testsupport::ScopedHome home;  // its preferences, not the user's
  struct Case {
    const char* script;
    const char* output;
    int exit;
  } cases[] = {
      {"$a = 1; $b = $a + 1;", "2\n", 0},
      {"$f = \"return($params[0] + 1);\"; $f(4)", "5\n", 0},
      {":math.Power(2, 10)", "1024\n", 0},
      {"$a = ; $b = 1;", "", 1},
  };
  for (const Case& c : cases) {
    int status = 0;
    const std::string out = RunProgram(std::string(ZB_ZSCRIPT_EXE) + " -e '" + c.script + "' 2>/dev/null", &status);
    EXPECT_EQ(out, c.output) << c.script;
    EXPECT_EQ(WEXITSTATUS(status), c.exit) << c.script;
  }
  int status = 0;
  const std::string report = RunProgram(std::string(ZB_ZSCRIPT_EXE) + " -e '$a = ; $b = 1;' 2>&1", &status);
  EXPECT_EQ(report.rfind("Error in script: \n$a = ;<--- (!!!!) $b = 1;\n", 0), 0u) << report;
}

// The markup library as every client reaches it: through the framework, by
// class ID, with the console log of ioworks; and the zscript tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/IQorLibrary.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/ExtensionHost.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/Module.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"
#include "zml/IZmlModule.h"
#include "zml/markup/IZmlDocument.h"
#include "zml/markup/IZmlStateImagePainter.h"
#include "zml/markup/IZmlWindowClass.h"
#include "zml/markup/IZmlWindowLink.h"
#include "zml/markup/IZmlWindowTypeRegistry.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"
#include "zml/widgets/IZmlMenuItem.h"
#include "zml/widgets/ZmlScrollBar.h"

namespace {

using Text = TString<unsigned short>;

// Drives the markup library from outside, the way a client does: objects are asked of the
// framework by class ID and judged by the interfaces, return codes, log lines and files they
// produce. The fixture gives its tests a home folder and library configuration of their own,
// attaches the framework before the test body and detaches it afterwards, so the state of one
// test's libraries is not carried into the next. Inside a test, objects of the markup module come
// from one helper and services of ioworks from another. Two suites stand outside the fixture: one
// only compares constants with text, the other starts the zscript program as a child process.
class ZmlModuleTest : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so the tests need not check the
  // attachment again. TearDown still runs.
  void SetUp() override { ASSERT_TRUE(QorClient::Attach(nullptr, nullptr)); }
  void TearDown() override { QorClient::Detach(); }

  template <class I>
  QorPtr<I> Make(const Guid& clsid, IQorObject* outer = nullptr, int* rc = nullptr) {
    // Starts null, so a creation that fails without writing to it yields an empty pointer, which
    // the callers' ASSERT_TRUE catches.
    void* out = nullptr;
    int code = QorClient::CreateInstance(CLSID_ZmlModule, clsid, &out, outer);
    if (rc) *rc = code;
    return QorPtr<I>(static_cast<I*>(out));
  }

  // A service of ioworks (the console log, the preferences).
  template <class I>
  static QorPtr<I> IoWorks(const Guid& iid) {
    // EXPECT rather than ASSERT, because googletest's fatal assertions cannot stand in a function
    // that returns a value. After a failure the caller still gets a pointer, hence the
    // ASSERT_TRUE(log) in the tests.
    void* out = nullptr;
    EXPECT_EQ(QorClient::CreateInstance(CLSID_IoWorksModule, iid, &out, nullptr), kOk);
    return QorPtr<I>(static_cast<I*>(out));
  }

  // These three members are built before SetUp and destroyed after TearDown, so the home folder
  // and both variables are in place for the whole time between Attach and Detach.
  testsupport::ScopedHome home;
  testsupport::ScopedEnv config{"QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str()};
  testsupport::ScopedEnv shared{"QOR_SHARED_PATH", ZB_QOR_SO};
};

// Runs a program and gives its standard output (and its exit code).
std::string RunProgram(const std::string& command, int* status) {
  // If popen fails, the result is empty and *status is left as it was; callers therefore
  // initialise it.
  std::string out;
  // The command goes through the shell, so callers may quote and redirect. Only standard output
  // arrives in the pipe; error output has to be merged or dropped in the command itself.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  *status = pclose(pipe);
  // *status now holds pclose's wait status, not the plain exit code; callers unpack it with
  // WEXITSTATUS.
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
  // The console log belongs to ioworks, so the markup module has to refuse its ID with a code and
  // not with some other object.
  int rc = 0;
  Make<IScriptObject>(IID_ConsoleLog, nullptr, &rc);
  EXPECT_EQ(rc, kErrUnknownType);
}

TEST_F(ZmlModuleTest, TheMarkupsObjectsAreMadeThroughTheModule) {
  EXPECT_TRUE(Make<IZmlDocument>(CLSID_ZmlDocument));
  EXPECT_TRUE(Make<IZmlStateImagePainter>(CLSID_ZmlStateImagePainter));
  auto registry = Make<IZmlWindowTypeRegistry>(CLSID_ZmlWindowTypeRegistry);
  auto another = Make<IZmlWindowTypeRegistry>(CLSID_ZmlWindowTypeRegistry);
  ASSERT_TRUE(registry && another);
  // An ID made up for this test. It is registered through one pointer and removed through the
  // other, which shows that both see the same table and leaves no entry behind.
  const Guid type = {0x0A0B0C0D, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
  EXPECT_FALSE(another->IsRegistered(type));
  EXPECT_EQ(kOk, registry->Register(type));
  EXPECT_TRUE(another->IsRegistered(type)) << "one table for the process";
  EXPECT_EQ(kOk, another->Unregister(type));
  // Nobody registered the edit box type in this test: the library's own types are in the table
  // from the start.
  EXPECT_TRUE(registry->IsRegistered(CLSID_ZmlEditBoxWindow));
  // The list and menu items, as the IMenuItem the lists hold.
  for (const Guid& item : {CLSID_ZmlMenuItem, CLSID_ZmlMenuItemEx}) {
    auto made = Make<IMenuItem>(item);
    ASSERT_TRUE(made);
    // Queried with false and not released afterwards; compare the aggregation test, which queries
    // with true and puts the result in a QorPtr.
    void* face = nullptr;
    EXPECT_EQ(kOk, made->QueryInterface(IID_MenuItem, &face, false, nullptr));
  }
  // The scroll bars, by orientation, as the IScrollbar lists place; their image set.
  for (const Guid& bar : {CLSID_ZmlVerticalScrollBar, CLSID_ZmlHorizontalScrollBar}) {
    void* out = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_ZmlModule, bar, &out, nullptr));
    // The bar is handed out as its IElement, so the void* must be cast to that and the scroll bar
    // face queried from it. No QorPtr holds it, hence the Release at the end of the loop.
    auto* element = static_cast<IElement*>(out);
    void* face = nullptr;
    EXPECT_EQ(kOk, element->QueryInterface(IID_Scrollbar, &face, false, nullptr));
    element->Release();
  }
  auto style = Make<IQorObject>(CLSID_ZmlScrollBarStyle);
  ASSERT_TRUE(style);
  void* face = nullptr;
  EXPECT_EQ(kOk, style->QueryInterface(CLSID_ZmlScrollBarStyle, &face, false, nullptr));
  EXPECT_EQ(kErrUnknownType, style->QueryInterface(IID_ScriptObject, &face, false, nullptr));
}

// The library's own class table: the document only through the module; each window type's class
// factory answers IZmlWindowClass alone (the Generic type's class object, the console's).
TEST_F(ZmlModuleTest, QOFactoryServesTheModuleAndTheWindowTypes) {
  // Loads the shared object directly and calls its exported entry point, going round the
  // framework's CreateInstance to see what the library itself answers.
  void* library = platform::LoadModule(ZB_ZML_SO, nullptr);
  ASSERT_TRUE(library);
  auto factory = reinterpret_cast<QOFactoryProc>(platform::FindSymbol(library, "QOFactory"));
  ASSERT_TRUE(factory);
  IQorFactory* object = nullptr;
  EXPECT_EQ(kErrUnknownType, factory(CLSID_ZmlDocument, &object));
  EXPECT_EQ(nullptr, object);
  ASSERT_EQ(kOk, factory(CLSID_ZmlGenericWindow, &object));
  // Points at itself only to be non-null: the check for nullptr after the refused call can then
  // pass only if the factory cleared it.
  void* out = &out;
  EXPECT_EQ(kErrUnknownType, object->CreateInstance(IID_ExtensionHost, &out, nullptr));
  EXPECT_EQ(nullptr, out) << "cleared";
  out = nullptr;
  ASSERT_EQ(kOk, object->CreateInstance(IID_ZmlWindowClass, &out, nullptr));
  ASSERT_NE(nullptr, out);
  static_cast<IZmlWindowClass*>(out)->Release();
  object->Release();
  // Cleared before reuse, so that the second factory call starts from null as the first did.
  object = nullptr;
  ASSERT_EQ(kOk, factory(CLSID_ZmlConsoleWindow, &object));
  out = nullptr;
  ASSERT_EQ(kOk, object->CreateInstance(IID_ZmlWindowClass, &out, nullptr));
  ASSERT_NE(nullptr, out);
  static_cast<IZmlWindowClass*>(out)->Release();
  object->Release();
  // Comes last because the code behind the factories and window classes lives in the library: a
  // Release after the unload could jump into unmapped memory.
  platform::FreeModule(library);
}

// What the build's registration wrote for the library: the module under "ZML", then the ten window
// types without names, Console before EditBox.
TEST_F(ZmlModuleTest, TheLibraryConfigurationHoldsTheModuleAndTheWindowTypes) {
  std::ifstream conf(std::string(ZB_BINARY_DIR) + "/bin/orvane/qorlib.conf");
  ASSERT_TRUE(conf);
  std::vector<std::string> lines;
  // Keeps only lines that name this library's path in quotes, in file order; entries of other
  // libraries are passed over.
  for (std::string line; std::getline(conf, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the file's lines end in CR LF
    if (line.find(std::string("\"") + ZB_ZML_SO + "\"") != std::string::npos) lines.push_back(line);
  }
  // Each entry is a 36-character ID, one space and the quoted name. The order matters, since the
  // lines are compared by index.
  const char* const kExpected[] = {
      "5D24FC4D-FB2F-4783-9D75-0B034132082E \"ZML\"", "4B87D871-D052-4C83-82A3-9B5C8C00BA77 \"\"",
      "A4119600-7C74-4901-A85A-96D5A00B33D5 \"\"",    "522AC6BE-62A8-4057-ABD0-02C36BC2A126 \"\"",
      "ACB7B445-50C6-45CF-9F8C-F1F4F9081F2F \"\"",    "E887D2A9-E6C5-4C82-925B-E06E32D47D56 \"\"",
      "56DC113F-C282-4B61-8A93-6F83E5E354CD \"\"",    "DB6733F4-E3ED-4F70-ADAB-71F295AF8948 \"\"",
      "5164A582-D729-4988-B12C-543BEAD2FEDF \"\"",    "95C05147-6C28-4555-8F73-E133BAB8294B \"\"",
      "67F083C7-1B94-4EA3-AE67-3DE082959880 \"\"",
  };
  // Asserted before the loop, so that index i stays inside both lists.
  ASSERT_EQ(std::size(kExpected), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // The entry is split because the library path stands between its two halves in the file. For
    // the first one, characters 0 to 35 are the ID, 36 is the space and 37 onwards is "ZML" with
    // its quotes, giving: factory, the ID, the quoted path, "ZML".
    const std::string id = std::string(kExpected[i]).substr(0, 36);
    const std::string name = std::string(kExpected[i]).substr(37);
    EXPECT_EQ("factory " + id + " \"" + ZB_ZML_SO + "\" " + name, lines[i]) << i;
  }
}

// The class IDs the code uses are those the markup's users write as text.
TEST(ZmlClassIds, TheConstantsAreTheirTextForms) {
  const struct {
    Guid constant;
    const char* text;
  } kIds[] = {
      {CLSID_ZmlModule, "5D24FC4D-FB2F-4783-9D75-0B034132082E"},
      {CLSID_ZmlDocument, "190917E6-4FA5-4751-9FD5-786326BAD9BE"},
      {CLSID_ZmlStateImagePainter, "312C33E4-C289-42A2-B634-77241CE25971"},
      {IID_ZmlWindowClass, "C97A93E6-761F-4717-B7F0-219502ACF4B5"},
      {IID_ZmlWindowLink, "FD63B474-A73C-409B-80E6-EA05506F8057"},
      {CLSID_ZmlGenericWindow, "4B87D871-D052-4C83-82A3-9B5C8C00BA77"},
      {CLSID_ZmlButtonWindow, "A4119600-7C74-4901-A85A-96D5A00B33D5"},
      {CLSID_ZmlSpinButtonWindow, "522AC6BE-62A8-4057-ABD0-02C36BC2A126"},
      {CLSID_ZmlTextDisplayWindow, "ACB7B445-50C6-45CF-9F8C-F1F4F9081F2F"},
      {CLSID_ZmlFillBarWindow, "E887D2A9-E6C5-4C82-925B-E06E32D47D56"},
      {CLSID_ZmlPickerWindow, "56DC113F-C282-4B61-8A93-6F83E5E354CD"},
      {CLSID_ZmlSelectionListWindow, "DB6733F4-E3ED-4F70-ADAB-71F295AF8948"},
      {CLSID_ZmlDlgCheckBoxWindow, "5164A582-D729-4988-B12C-543BEAD2FEDF"},
      {CLSID_ZmlEditBoxWindow, "67F083C7-1B94-4EA3-AE67-3DE082959880"},
      {CLSID_ZmlConsoleWindow, "95C05147-6C28-4555-8F73-E133BAB8294B"},
  };
  for (const auto& id : kIds) {
    // Parsing the text and comparing whole Guids covers every field, so a digit mistyped on either
    // side shows up with its ID in the message.
    Guid parsed{};
    ASSERT_TRUE(parsed.FromStringA(id.text)) << id.text;
    EXPECT_EQ(parsed, id.constant) << id.text;
  }
}

TEST_F(ZmlModuleTest, AnAggregatedContainerCountsOnItsOuterObject) {
  void* made = nullptr;
  // The outer object is an extension host made by the framework's own library, so the aggregation
  // crosses a library boundary.
  ASSERT_EQ(QorClient::CreateInstance(CLSID_QorLibrary, IID_ExtensionHost, &made, nullptr), kOk);
  QorPtr<IExtensionHost> host(static_cast<IExtensionHost*>(made));
  int rc = 0;
  auto extension = Make<IExtension>(CLSID_AggregatedScriptObject, host.Get(), &rc);
  ASSERT_EQ(rc, kOk);
  ASSERT_EQ(host->AddExtension(extension.Get()), 0);
  extension->OwnRelease();  // the host holds its own reference now
  // OwnRelease has already given up the creator's count. Detach makes the QorPtr forget the
  // pointer, or its destructor would release a second time.
  extension.Detach();
  // Without an outer object this class is refused, as it has nothing to count on.
  Make<IExtension>(CLSID_AggregatedScriptObject, nullptr, &rc);
  EXPECT_EQ(rc, kErrInvalidParameter);
  void* face = nullptr;
  ASSERT_EQ(host->QueryInterface(IID_ScriptObject, &face, true, nullptr), kOk);
  QorPtr<IScriptObject> script(static_cast<IScriptObject*>(face));
  void* container = nullptr;
  EXPECT_EQ(script->QueryInterface(IID_ScriptContainer, &container, false, nullptr), kOk);
  EXPECT_NE(container, nullptr);
  // Asking the inner object for the host's interface must lead back to the very same pointer: its
  // queries go to the outer object, so both sides act as one.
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
    // The level is glued to the text, so one search checks both: "Error in script: |7" matches
    // only if that line was logged at level 7.
    all += testsupport::Narrow(line) + "|" + std::to_string(level) + "\n";
  }
  EXPECT_NE(all.find("Error in script: |7"), std::string::npos) << all;
  EXPECT_NE(all.find("\tI don't know what to do with this token! - ;|7"), std::string::npos) << all;
}

// The step budget is the preference zimbrel/script/stepbudget: written with
// the default when the runtime first starts, read at the next start: a loop
// within it runs, one past it ends with the budget's report.
TEST_F(ZmlModuleTest, TheStepBudgetIsAPreference) {
  // Opens the section afresh on every call, so each use has a preferences pointer that ends with
  // its own scope.
  const auto prefs = [] {
    QorPtr<IPrefs> p = IoWorks<IPrefs>(IID_Prefs);
    EXPECT_EQ(p->OpenSection(W(u"zimbrel/script"), true), kOk);
    return p;
  };
  const Text name(W(u"stepbudget"));
  {
    // Making the engine starts the runtime, which writes the default. This has to precede the
    // reading below, where budget starts at 0 so that a missing value could not pass.
    auto engine = Make<IScriptEngine>(CLSID_ScriptEngine);
    ASSERT_TRUE(engine);
    int32_t budget = 0;
    auto p = prefs();
    EXPECT_EQ(p->GetLong(name.Chars(), budget), kOk);
    EXPECT_EQ(budget, 100000000);
    EXPECT_EQ(p->SetLong(name.Chars(), 500), kOk);
    // Saved explicitly, because the new value has to outlive the Detach that follows.
    EXPECT_EQ(p->Save(), kOk);
  }
  // The block above has ended, so the engine and the preferences are released before their
  // libraries go. Attaching again makes the runtime start anew and read 500.
  QorClient::Detach();
  ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
  auto engine = Make<IScriptEngine>(CLSID_ScriptEngine);
  QorPtr<IConsoleLog> log = IoWorks<IConsoleLog>(IID_ConsoleLog);
  ASSERT_TRUE(log);
  Text script;
  // Fifty rounds fit into 500 steps. The second script would need 1000 rounds, so it passes the
  // budget even at a single step a round.
  script.AssignA("$n = 0; for ($i in 1 to 50) { $n++; } $n");
  EXPECT_EQ(engine->Execute(script, nullptr, nullptr, nullptr, nullptr), kOk);
  script.AssignA("$n = 0; while ($n < 1000) { $n++; }");
  EXPECT_EQ(engine->Execute(script, nullptr, nullptr, nullptr, nullptr), kErrInvalidParameter);
  int last = 0, count = 0;
  log->GetLineRange(&last, &count);
  Text line;
  // The report takes several lines, and the budget message is the third from the end.
  log->GetLine(line, last - 2, nullptr);
  EXPECT_EQ(testsupport::Narrow(line), "\tScript exceeded its step budget.");
}

TEST_F(ZmlModuleTest, DiskLoggingWritesTheUsersDataFolderNeverTheCurrentDirectory) {
  namespace fs = std::filesystem;
  testsupport::ScopedTempDir cwd;
  // Kept so the process can go back before the checks and before the temporary directory's object
  // goes out of scope; the current directory is shared by the whole process.
  const fs::path previous = fs::current_path();
  fs::current_path(cwd.dir);
  auto engine = Make<IScriptEngine>(CLSID_ScriptEngine);
  Text script;
  // Logging is switched on and off again within one script, so the file can be read straight after
  // Execute.
  script.AssignA(
      ":console.EnableDiskLogging(\"true\"); :console.Write(\"to disk\\n\"); "
      ":console.EnableDiskLogging(\"false\");");
  EXPECT_EQ(engine->Execute(script, nullptr, nullptr, nullptr, nullptr), kOk);
  fs::current_path(previous);
  EXPECT_TRUE(fs::is_empty(cwd.dir));
  // Opened as binary so that line ends are compared byte for byte: the script writes a bare line
  // feed, the file holds CR LF.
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
    // Single quotes keep the shell from expanding $a or $params, so a script in this table must
    // not contain one itself. Error output is dropped here, which is why the failing case expects
    // empty output and exit code 1.
    const std::string out = RunProgram(std::string(ZB_ZSCRIPT_EXE) + " -e '" + c.script + "' 2>/dev/null", &status);
    EXPECT_EQ(out, c.output) << c.script;
    EXPECT_EQ(WEXITSTATUS(status), c.exit) << c.script;
  }
  int status = 0;
  const std::string report = RunProgram(std::string(ZB_ZSCRIPT_EXE) + " -e '$a = ; $b = 1;' 2>&1", &status);
  // rfind with position 0 matches only at the very start, so this is a prefix test; further lines
  // may follow. The marker stands right after the semicolon at which parsing stopped.
  EXPECT_EQ(report.rfind("Error in script: \n$a = ;<--- (!!!!) $b = 1;\n", 0), 0u) << report;
}

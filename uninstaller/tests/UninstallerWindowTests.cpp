// The first phase without its window: the program's own archive opened, the window's document read
// from it, and the script object "uninstaller" driven through the script engine as the window's
// scripts drive it.
#include <gtest/gtest.h>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/ScriptArguments.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"
#include "surface/IFont.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/zml/ScriptValueText.h"
#include "uninstaller/TextForms.h"
#include "uninstaller/UninstallerObject.h"
#include "uninstaller/tests/UninstallerTestSupport.h"
#include "zb_test_paths.h"
#include "zml/IZmlModule.h"
#include "zml/markup/IZmlDocument.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowClass.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

namespace {

using Text = TString<unsigned short>;
using uninstallertest::FixtureInstall;
using uninstallertest::ScriptBytes;

// The built program's archive, with the fixture's installation as the one it works on.
InstallPlaces PlacesOf(const FixtureInstall& install) {
  InstallPlaces places = install.Places();
  places.program = ZB_UNINSTALLER_EXE;
  return places;
}

// The answer of a script and its value's text.
std::string Outcome(const std::string& script) {
  QorPtr<IScriptEngine> engine;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, engine.Out(), nullptr) != kOk) return "no engine";
  IScriptObject* result = nullptr;
  const int rc = engine->Execute(Wide(script), &result, nullptr, nullptr, nullptr);
  std::string out = std::to_string(rc);
  if (result) {
    out += " " + testsupport::ScriptValueText(result);
    result->Release();
  }
  return out;
}

// The window's document loaded from the archive with the program's own options.
QorPtr<IZmlDocument> LoadWindowDocument(IArchive* archive) {
  QorPtr<IZmlDocument> doc;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ZmlDocument, doc.Out(), nullptr) != kOk) return doc;
  ParseOptions options;
  options.defaultFont.kind = kFontSystem;
  options.defaultFont.faceName = TStringA("tahoma");
  options.defaultFont.size = 12;
  options.language = Wide("English");
  Text error;
  if (doc->LoadFromPackage(archive, "uninstall.zml", &options, &error, nullptr) != kOk) {
    ADD_FAILURE() << testsupport::Narrow(error);
    doc.Reset();
  }
  return doc;
}

// The selection list's script methods the window's scripts use (AddItem, GetSelectionArray,
// SelectItemIndex), answering as the list answers them, over items kept here: the list itself is a
// window type of the markup engine.
struct StandInList {
  struct Item {
    std::string name;
    bool selected;
  };
  std::vector<Item> items;
};

IScriptData* DataOf(IScriptObject* object) {
  return object ? static_cast<IScriptData*>(object->QueryScriptInterface(IID_ScriptData)) : nullptr;
}

int ListCall(ScriptCallContext* c) {
  auto* list = reinterpret_cast<StandInList*>(c->context);
  IScriptData* result = DataOf(c->result);
  switch (c->selector) {
    case 0: {
      Text name;
      if (UnpackScriptArguments(c, ZB_SCRIPT_ARGS("W"), &name) < 0) return kScriptBadArguments;
      list->items.push_back({testsupport::Narrow(name), false});
      if (result) result->SetText(Wide("added"));
      return kOk;
    }
    case 1:
      for (const StandInList::Item& item : list->items) {
        IScriptData* element = result ? DataOf(result->AddElement()) : nullptr;
        if (!element) return kErrOutOfMemory;
        DataOf(element->GetMemberByName(Wide("name"), true, false))->SetText(Wide(item.name));
        DataOf(element->GetMemberByName(Wide("selected"), true, false))
            ->SetText(Wide(item.selected ? "true" : "false"));
      }
      return kOk;
    case 2: {
      uint32_t index = 0;
      bool on = false;
      if (UnpackScriptArguments(c, ZB_SCRIPT_ARGS("UB"), &index, &on) < 0) return kScriptBadArguments;
      if (index >= list->items.size()) return kScriptBadArguments;
      list->items[index].selected = on;
      if (result) result->SetText(Wide("set"));
      return kOk;
    }
  }
  return kErrNotFound;
}

// The window "uninstall" as its scripts see it: a script object with the children "list" (the
// stand-in above) and "ok", "all" (the buttons whose OnClick scripts run).
struct StandInWindow {
  QorPtr<IScriptObject> window, list, ok, all;

  explicit StandInWindow(StandInList* items) {
    window = Child(nullptr, "uninstall");
    list = Child(window.Get(), "list");
    ok = Child(window.Get(), "ok");
    all = Child(window.Get(), "all");
    if (!list) return;
    auto* container = static_cast<IScriptContainer*>(list->QueryScriptInterface(IID_ScriptContainer));
    const char* const kMethods[] = {"AddItem", "GetSelectionArray", "SelectItemIndex"};
    for (int i = 0; i < 3; ++i)
      container->RegisterMethod(Wide(kMethods[i]), Text(), false, &ListCall, list.Get(),
                                reinterpret_cast<intptr_t>(items), i);
  }
  bool Made() const { return window && list && ok && all; }

 private:
  // A script container of that name, a child of parent when there is one.
  static QorPtr<IScriptObject> Child(IScriptObject* parent, const char* name) {
    QorPtr<IScriptObject> made;
    if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptObject, made.Out(), nullptr) != kOk) return made;
    made->SetName(Wide(name));
    if (parent &&
        !static_cast<IScriptContainer*>(parent->QueryScriptInterface(IID_ScriptContainer))->AddChild(made.Get()))
      made.Reset();
    return made;
  }
};

// The answer of the interface's script `name`, run on thisObject.
int RunWindowScript(IZmlInterfaceDefinition* definition, const char* name, IScriptObject* thisObject) {
  Text text;
  if (definition->FindScript(Wide(name).Chars(), &text) != kOk) return kErrNotFound;
  QorPtr<IScriptEngine> engine;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, engine.Out(), nullptr) != kOk) return kErrNotFound;
  QorPtr<IConsoleLog> console;
  QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, console.Out(), nullptr);
  int before = 0, count = 0;
  if (console) console->GetLineRange(&before, &count);
  const int rc = engine->Execute(text, nullptr, thisObject, nullptr, nullptr);
  if (rc != kOk && console) {
    // The engine's report of the failure, for the test's message.
    std::string report;
    int last = 0;
    console->GetLineRange(&last, &count);
    for (int n = before + 1; n <= last; ++n) {
      Text line;
      console->GetLine(line, n, nullptr);
      report += testsupport::Narrow(line) + "\n";
    }
    ADD_FAILURE() << "script " << name << " failed:\n" << report;
  }
  return rc;
}

// The first phase's object over the built program's archive, with the fixture's log in place; the
// window's document and its first interface on demand.
class UninstallerWindow : public testsupport::BoundSuite {
 protected:
  void SetUp() override {
    install.AddFile("OrvaneUnInstall.xml", install.WithRoot(uninstallertest::kTwoPackageLog));
    object = QorPtr<UninstallerObject>(new UninstallerObject(PlacesOf(install)));
    object->AddRef();
    ASSERT_TRUE(object->OpenEmbeddedArchive());
  }
  void TearDown() override {
    if (definition) definition->Release();
    if (doc) doc->Unload();
    object->Close();
  }
  // False (reported) when the document does not load or holds no interface.
  bool LoadDocument() {
    doc = LoadWindowDocument(object->Archive());
    return doc && doc->GetInterface(0, &definition) == kOk && definition;
  }

  FixtureInstall install;
  QorPtr<UninstallerObject> object;
  QorPtr<IZmlDocument> doc;
  IZmlInterfaceDefinition* definition = nullptr;
};

}  // namespace

// The archive the build appended holds the window's document, which loads with the program's own
// options and defines the window "uninstall", and its pictures.
TEST_F(UninstallerWindow, TheProgramsArchiveHoldsTheWindow) {
  void* pictures = nullptr;
  EXPECT_GT(object->Archive()->ReadEntry("uninstall.psd", &pictures), 0u);
  object->Archive()->FreeBuffer(pictures);
  ASSERT_TRUE(LoadDocument());
  StringArray<unsigned short> windows;
  definition->ListWindows(windows, CLSID_ZmlGenericWindow);
  ASSERT_EQ(1, windows.Count());
  EXPECT_EQ("uninstall", testsupport::Narrow(windows[0]));
  for (const char* script : {"ListPackages", "ChooseAll", "UninstallChosen"}) {
    Text text;
    EXPECT_EQ(kOk, definition->FindScript(Wide(script).Chars(), &text)) << script;
  }
}

// The script object as the window's scripts call it: the names and IDs of the log's packages in
// document order, the packages chosen, and BeginUninstall writing the script into its private
// folder and making the second phase's command line; a call without its argument is refused.
TEST_F(UninstallerWindow, TheScriptObjectListsChoosesAndBegins) {
  EXPECT_EQ("0 {Zimbrel2,Orange skin}", Outcome("return(:uninstaller.GetPackageList());"));
  EXPECT_EQ("0 {core,skin}", Outcome("return(:uninstaller.GetPackageIDList());"));
  EXPECT_NE("0", Outcome(":uninstaller.PrepareToUninstall();").substr(0, 1));
  EXPECT_EQ(0, object->Chosen().Count());
  EXPECT_TRUE(object->SecondPhase().empty());

  EXPECT_EQ("0", Outcome("$ids = :uninstaller.GetPackageIDList(); :uninstaller.PrepareToUninstall($ids[1]); "
                         ":uninstaller.BeginUninstall();")
                     .substr(0, 1));
  ASSERT_EQ(1, object->Chosen().Count());
  EXPECT_EQ("skin", testsupport::Narrow(object->Chosen()[0]));
  const ScriptFolder script = object->Script();
  EXPECT_EQ((std::vector<std::string>{ZB_UNINSTALLER_EXE, script.script, script.token}), object->SecondPhase());
  EXPECT_EQ(ScriptBytes(install.WithRoot("del \"@ROOT@/skins/orange.zip\"\nrd \"@ROOT@/skins\"\n")),
            testsupport::ReadFileBytes(script.script));
  EXPECT_TRUE(install.Exists("NewOrvaneUI.xml"));
  RemoveScriptFolder(script);
}

// The window's own scripts over a stand-in list: its OnInit lists the packages' names with none
// chosen, "Select all" chooses every item, and "ok" with the second item chosen prepares that
// package alone and begins: the script holds its lines and the second phase's command line is made.
TEST_F(UninstallerWindow, TheWindowsScriptsListChooseAndBegin) {
  ASSERT_TRUE(LoadDocument());
  StandInList list;
  StandInWindow window(&list);
  ASSERT_TRUE(window.Made());

  EXPECT_EQ(kOk, RunWindowScript(definition, "ListPackages", window.window.Get()));
  const auto state = [&] {
    std::string out;
    for (const StandInList::Item& item : list.items) out += item.name + (item.selected ? "+ " : "- ");
    return out;
  };
  EXPECT_EQ("Zimbrel2- Orange skin- ", state());
  EXPECT_EQ(kOk, RunWindowScript(definition, "ChooseAll", window.all.Get()));
  EXPECT_EQ("Zimbrel2+ Orange skin+ ", state());
  EXPECT_TRUE(object->SecondPhase().empty()) << "choosing alone begins nothing";

  ASSERT_EQ(2u, list.items.size());
  list.items[0].selected = false;
  EXPECT_EQ(kOk, RunWindowScript(definition, "UninstallChosen", window.ok.Get()));
  ASSERT_EQ(1, object->Chosen().Count());
  EXPECT_EQ("skin", testsupport::Narrow(object->Chosen()[0]));
  const ScriptFolder script = object->Script();
  ASSERT_EQ(3u, object->SecondPhase().size());
  EXPECT_EQ(ScriptBytes(install.WithRoot("del \"@ROOT@/skins/orange.zip\"\nrd \"@ROOT@/skins\"\n")),
            testsupport::ReadFileBytes(script.script));
  RemoveScriptFolder(script);
}

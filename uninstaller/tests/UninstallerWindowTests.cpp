// The first phase without its window: the program's own archive opened, the window's document read
// from it, and the script object "uninstaller" driven through the script engine as the window's
// scripts drive it.
#include <gtest/gtest.h>

#include "framework/foundation/BasicErrors.h"
#include "surface/IFont.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/zml/ScriptValueText.h"
#include "uninstaller/UninstallerObject.h"
#include "uninstaller/tests/UninstallerTestSupport.h"
#include "zb_test_paths.h"
#include "zml/IZmlModule.h"
#include "zml/markup/IZmlDocument.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowClass.h"
#include "zml/script/IScriptEngine.h"

namespace {

using Text = TString<unsigned short>;
using uninstallertest::FixtureInstall;
using uninstallertest::ScriptBytes;

class UninstallerWindow : public testsupport::BoundSuite {};

const char kLog[] =
    "<UninstallLog><packages>"
    "<package ID=\"core\" name=\"Zimbrel2\"><file path=\"@ROOT@/zimbrel2\"/></package>"
    "<package ID=\"skin\" name=\"Orange skin\"><file path=\"@ROOT@/skins/orange.zip\"/>"
    "<dir path=\"@ROOT@/skins\"/></package>"
    "</packages><files/></UninstallLog>";

Text W8(const std::string& text) {
  Text t;
  t.AssignA(text.c_str(), static_cast<int>(text.size()));
  return t;
}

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
  const int rc = engine->Execute(W8(script), &result, nullptr, nullptr, nullptr);
  std::string out = std::to_string(rc);
  if (result) {
    out += " " + testsupport::ScriptValueText(result);
    result->Release();
  }
  return out;
}

}  // namespace

// The archive the build appended holds the window's document, which loads with the program's own
// options and defines the window "uninstall", and its pictures.
TEST_F(UninstallerWindow, TheProgramsArchiveHoldsTheWindow) {
  FixtureInstall install;
  QorPtr<UninstallerObject> object(new UninstallerObject(PlacesOf(install)));
  object->AddRef();
  ASSERT_TRUE(object->OpenEmbeddedArchive());
  void* pictures = nullptr;
  EXPECT_GT(object->Archive()->ReadEntry("uninstall.psd", &pictures), 0u);
  object->Archive()->FreeBuffer(pictures);

  QorPtr<IZmlDocument> doc;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ZmlDocument, doc.Out(), nullptr));
  ParseOptions options;
  options.defaultFont.kind = kFontSystem;
  options.defaultFont.faceName = TStringA("tahoma");
  options.defaultFont.size = 12;
  options.language = W8("English");
  Text error;
  ASSERT_EQ(kOk, doc->LoadFromPackage(object->Archive(), "uninstall.zml", &options, &error, nullptr))
      << testsupport::Narrow(error);
  IZmlInterfaceDefinition* definition = nullptr;
  ASSERT_EQ(kOk, doc->GetInterface(0, &definition));
  StringArray<unsigned short> windows;
  definition->ListWindows(windows, CLSID_ZmlGenericWindow);
  ASSERT_EQ(1, windows.Count());
  EXPECT_EQ("uninstall", testsupport::Narrow(windows[0]));
  for (const char* script : {"ListPackages", "ChooseAll", "UninstallChosen"}) {
    Text text;
    EXPECT_EQ(kOk, definition->FindScript(W8(script).Chars(), &text)) << script;
  }
  definition->Release();
  doc->Unload();
  object->Close();
}

// The script object as the window's scripts call it: the names and IDs of the log's packages in
// document order, the packages chosen, and BeginUninstall writing the script into its private
// folder and making the second phase's command line; a call without its argument is refused.
TEST_F(UninstallerWindow, TheScriptObjectListsChoosesAndBegins) {
  FixtureInstall install;
  install.AddFile("OrvaneUnInstall.xml", install.WithRoot(kLog));
  QorPtr<UninstallerObject> object(new UninstallerObject(PlacesOf(install)));
  object->AddRef();
  ASSERT_TRUE(object->OpenEmbeddedArchive());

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
  object->Close();
}

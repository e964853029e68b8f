// The script object "prefs" under a stand-in for `:zimbrel`: texts and lists
// of texts by section path and item name, sections made and tested, the
// store saved; and the settings scripts may not reach.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/mediacore/IMediaCore.h"
#include "ioworks/prefs/IPrefs.h"
#include "testsupport/core/CoreTestSupport.h"
#include "testsupport/core/ScriptRootDouble.h"

namespace {

using testsupport::Narrow;
using testsupport::Wide;
using Text = TString<unsigned short>;

// The store's text item, or "(none)" (read through an accessor of our own).
std::string Stored(const char* section, const char* item) {
  void* made = nullptr;
  QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &made, nullptr);
  QorPtr<IPrefs> prefs(static_cast<IPrefs*>(made));
  Text value;
  // A missing accessor, section or item gives the same "(none)". The section is opened with false,
  // so that looking for it does not make it.
  if (!prefs || prefs->OpenSection(Wide(section).Chars(), false) < 0 ||
      prefs->GetStringW(Wide(item).Chars(), value) < 0)
    return "(none)";
  return Narrow(value);
}

// Writes past the script object, so a test can fill settings that scripts are refused. A failing
// ASSERT ends only this function: it is reported, but the calling test goes on.
void Store(const char* section, const char* item, const char* value) {
  void* made = nullptr;
  QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &made, nullptr);
  QorPtr<IPrefs> prefs(static_cast<IPrefs*>(made));
  ASSERT_EQ(kOk, prefs->OpenSection(Wide(section).Chars(), true));
  ASSERT_EQ(kOk, prefs->SetStringW(Wide(item).Chars(), Wide(value)));
}

class PrefsScriptObjectTest : public coretest::BoundCoreTest {
 protected:
  void SetUp() override {
    BoundCoreTest::SetUp();
    root = std::make_unique<coretest::ScriptRootDouble>();
    ASSERT_TRUE(root->Ready());
    void* made = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_MediaCore, KIND_PrefsScriptObject, &made, nullptr));
    prefs = QorPtr<IQorObject>(static_cast<IQorObject*>(made));
    // What the player context does: attached, then hung under the root.
    script = coretest::ScriptRootDouble::ScriptOf(prefs.Get());
    ASSERT_TRUE(root->Hang(script));
  }
  void TearDown() override {
    // SetUp's order backwards: the script leaves the root while the object behind it is still
    // held, then the object goes, then the root, and the base class last. The root is checked
    // because TearDown runs even when SetUp did not finish.
    if (root) root->TakeDown(script);
    prefs.Reset();
    root.reset();
    BoundCoreTest::TearDown();
  }

  // An empty error means the script must succeed, even when value is empty too, as for reading a
  // missing item. With an error text the script must fail, and value is not looked at.
  struct Case {
    std::string script;
    std::string value;  // the script's value when it runs
    std::string error;  // else the line it reports
  };
  // The cases share one store and run in order, so a later one sees what earlier ones set; moving
  // a line can change its result.
  void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      const coretest::ScriptRan ran = root->Run(c.script);
      if (c.error.empty()) {
        EXPECT_EQ(kOk, ran.answer) << c.script << "\n" << ran.AllErrors();
        EXPECT_EQ(c.value, ran.value) << c.script;
      } else {
        EXPECT_NE(kOk, ran.answer) << c.script;
        // Only the first reported line is compared. With no report at all, "(no report)" makes a
        // silent failure show as a mismatch instead of an index out of range.
        EXPECT_EQ(c.error, ran.errors.empty() ? "(no report)" : ran.errors[0]) << c.script;
      }
    }
  }

  std::unique_ptr<coretest::ScriptRootDouble> root;
  QorPtr<IQorObject> prefs;
  IScriptObject* script = nullptr;
};

TEST_F(PrefsScriptObjectTest, TextsListsAndSectionsAsScriptsUseThem) {
  const std::string branch = "preferences branch requested doesn't exist";
  // SetString makes a missing section, whereas SetStringArray and PrepString report it. A missing
  // item in an existing section reads as empty, not as an error. A single text reads back as a
  // list of one, "{one}", and an empty last element survives in "{p,q r,}". PrepString sets an
  // item only while it has no value, so "second" changes nothing. Making skin/c/d makes skin/c as
  // well, which is why its test turns from false to true.
  RunCases({
      {":zimbrel.prefs.GetString(\"skin/a\", \"x\")", "", "GetString: " + branch},
      {":zimbrel.prefs.SetString(\"skin/a\", \"x\", \"one\")", "set", ""},  // the section is made
      {":zimbrel.prefs.GetString(\"skin/a\", \"x\")", "one", ""},
      {":zimbrel.prefs.GetString(\"Skin//A/\", \"X\")", "one", ""},  // as the store compares names
      {":zimbrel.prefs.GetString(\"skin/a\", \"missing\")", "", ""},
      {":zimbrel.prefs.SetStringArray(\"skin/b\", \"list\", {\"p\", \"q\"})", "", "SetStringArray: " + branch},
      {":zimbrel.prefs.SetStringArray(\"skin/a\", \"list\", {\"p\", \"q r\", \"\"})", "set", ""},
      {":zimbrel.prefs.GetStringArray(\"skin/a\", \"list\")", "{p,q r,}", ""},
      {":zimbrel.prefs.GetStringArray(\"skin/a\", \"x\")", "{one}", ""},
      {":zimbrel.prefs.GetStringArray(\"skin/a\", \"missing\")", "", ""},
      {":zimbrel.prefs.GetStringArray(\"skin/b\", \"list\")", "", "GetStringArray: " + branch},
      {":zimbrel.prefs.SetStringArray(\"skin/a\", \"list\", \"p\")", "",
       "SetStringArray: preferences could not be set - invalid array"},
      {":zimbrel.prefs.SetStringArray({\"skin\", \"a\"}, \"list\", {\"p\", \"q\"})", "",
       "SetStringArray: preferences could not be set - invalid array"},
      {":zimbrel.prefs.SetStringArray(\"skin/a\", \"list\")", "", "SetStringArray: Invalid Parameters. See Help()"},
      {":zimbrel.prefs.PrepString(\"skin/a\", \"y\", \"first\")", "set", ""},
      {":zimbrel.prefs.PrepString(\"skin/a\", \"y\", \"second\")", "", ""},
      {":zimbrel.prefs.GetString(\"skin/a\", \"y\")", "first", ""},
      {":zimbrel.prefs.PrepString(\"skin/c\", \"y\", \"first\")", "", "PrepString: " + branch},
      {":zimbrel.prefs.DoesSectionExist(\"skin/c\")", "false", ""},
      {":zimbrel.prefs.CreateSection(\"skin/c/d\")", "created", ""},
      {":zimbrel.prefs.DoesSectionExist(\"skin/c\")", "true", ""},
      {":zimbrel.prefs.GetString(\"skin/a\")", "", "GetString: Invalid Parameters. See Help()"},
  });
  // Read from the store itself, this shows that PrepString's value was written there.
  EXPECT_EQ("first", Stored("skin/a", "y"));
}

// Values reach the file only when the store is saved.
TEST_F(PrefsScriptObjectTest, SaveWritesTheStoreToItsFile) {
  // XDG_CONFIG_HOME has to be set before this runs, because a std::string cannot be built from
  // null.
  const std::string file =
      std::string(getenv("XDG_CONFIG_HOME")) + "/Team Zimbrel/core_scriptobject_tests/settings.xml";
  root->Value(":zimbrel.prefs.SetString(\"skin\", \"colour\", \"amber\")");
  EXPECT_EQ(std::string::npos, testsupport::ReadFileBytes(file).find("amber"));
  EXPECT_EQ("saved", root->Value(":zimbrel.prefs.Save()"));
  EXPECT_NE(std::string::npos, testsupport::ReadFileBytes(file).find("amber"));
  // Save takes no arguments, and even one is refused. The ASSERT keeps errors[0] from being read
  // when no report came.
  const coretest::ScriptRan ran = root->Run(":zimbrel.prefs.Save(1)");
  ASSERT_FALSE(ran.errors.empty());
  EXPECT_EQ("Save: Invalid Parameters. See Help()", ran.errors[0]);
}

// The proxy's settings and the settings that say where code comes from are
// out of scripts' reach however the path is spelt; what stands beside them
// is not.
TEST_F(PrefsScriptObjectTest, ScriptsCannotReachTheProxyOrWhereCodeComesFrom) {
  // Set straight in the store, so there are real values to find or overwrite; without them a
  // refused read could not be told from a missing section.
  Store("proxy", "AuthPassword", "secret");
  Store("zimbrel/gui/quarn", "interface_path", "/opt/skins");
  const std::string branch = "preferences branch requested doesn't exist";
  // A refusal reads just like a missing section, and DoesSectionExist answers false for proxy
  // although it was made above. Proxy is closed together with the sections below it.
  // interface_path is closed as a single item: lastinterface beside it can be set, and so can an
  // interface_path one section deeper, in more. Case and extra slashes in the path make no
  // difference.
  RunCases({
      {":zimbrel.prefs.GetString(\"proxy\", \"AuthPassword\")", "", "GetString: " + branch},
      {":zimbrel.prefs.GetString(\"/PROXY/\", \"authpassword\")", "", "GetString: " + branch},
      {":zimbrel.prefs.GetStringArray(\"proxy\", \"URL\")", "", "GetStringArray: " + branch},
      {":zimbrel.prefs.SetString(\"proxy/x\", \"URL\", \"http://elsewhere\")", "", "SetString: " + branch},
      {":zimbrel.prefs.DoesSectionExist(\"proxy\")", "false", ""},
      {":zimbrel.prefs.CreateSection(\"Proxy/sub\")", "", "CreateSection: unable to create section"},
      {":zimbrel.prefs.SetString(\"zimbrel/gui/quarn\", \"interface_path\", \"/tmp/evil\")", "",
       "SetString: " + branch},
      {":zimbrel.prefs.SetString(\"zimbrel//Gui/quarn\", \"INTERFACE_PATH\", \"/tmp/evil\")", "",
       "SetString: " + branch},
      {":zimbrel.prefs.SetStringArray(\"zimbrel/gui/quarn\", \"interface_path\", {\"/tmp/evil\", \"x\"})", "",
       "SetStringArray: " + branch},
      {":zimbrel.prefs.PrepString(\"zimbrel/gui/quarn\", \"interface_path\", \"/tmp/evil\")", "",
       "PrepString: " + branch},
      {":zimbrel.prefs.GetString(\"zimbrel/gui/quarn\", \"interface_path\")", "", "GetString: " + branch},
      {":zimbrel.prefs.SetString(\"zimbrel/gui\", \"zimbrel_online_url\", \"http://elsewhere\")", "",
       "SetString: " + branch},
      {":zimbrel.prefs.SetString(\"misc\", \"disablelaunchurl\", \"false\")", "", "SetString: " + branch},
      {":zimbrel.prefs.SetString(\"zimbrel/gui/quarn\", \"lastinterface\", \"orange\")", "set", ""},
      {":zimbrel.prefs.SetString(\"zimbrel/gui/quarn/more\", \"interface_path\", \"x\")", "set", ""},
      {":zimbrel.prefs.GetString(\"zimbrel/gui/quarn/more\", \"interface_path\")", "x", ""},
  });
  // Checked past the script object: the two values put in at the start are unchanged, and the
  // refused writes to misc and proxy/x left nothing behind.
  EXPECT_EQ("secret", Stored("proxy", "AuthPassword"));
  EXPECT_EQ("/opt/skins", Stored("zimbrel/gui/quarn", "interface_path"));
  EXPECT_EQ("(none)", Stored("misc", "disablelaunchURL"));
  EXPECT_EQ("(none)", Stored("proxy/x", "URL"));
}

}  // namespace

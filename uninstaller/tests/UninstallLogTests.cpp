// The first phase's planning over fixture logs: the script it writes, byte for byte, the counts it
// leaves in the working copy, the libraries it takes out of the registration, and the logs it
// refuses whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/foundation/TFile.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/xml/IXmlDocument.h"
#include "testsupport/BoundSuite.h"
#include "uninstaller/TextForms.h"
#include "uninstaller/UninstallLog.h"
#include "uninstaller/tests/UninstallerTestSupport.h"

namespace {

using Text = TString<unsigned short>;
using uninstallertest::FixtureInstall;
using uninstallertest::ScriptBytes;

class UninstallLog : public testsupport::BoundSuite {};

// Two packages: they share english.xml (counted 2), readme.txt (listed by both, its count missing)
// and the changed ".mp3" key (counted 2, named in other cases by the second package); zml.so has a
// files entry without a count and one user.
const char kLog[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<UninstallLog>
  <packages>
    <package ID="core" name="Zimbrel2">
      <file path="@ROOT@/zimbrel2"/>
      <dir path="@ROOT@/lang"/>
      <file path="@ROOT@/orvane/qor.so"/>
      <file path="@ROOT@/orvane/zml.so" QorRegister="true"/>
      <WinRegister root="HKCU" dest="Software\Team Zimbrel\Zimbrel2" created="true"/>
      <WinRegister root="HKCU" dest="Software\Classes\.mp3" created="false"/>
      <file path="@ROOT@/lang/english.xml"/>
      <file path="@ROOT@/readme.txt"/>
      <dir path="@ROOT@/orvane"/>
    </package>
    <package ID="skin" name="Orange skin">
      <file path="@ROOT@/skins/orange.zip"/>
      <dir path="@ROOT@/skins"/>
      <WinRegister root="hkcu" dest="software\classes\.MP3"/>
      <WinRegister root="HKCU" dest="Software\Team Zimbrel\Zimbrel2" key="Skin" created="true"/>
      <file path="@ROOT@/lang/english.xml"/>
      <file path="@ROOT@/readme.txt"/>
    </package>
  </packages>
  <files>
    <file path="@ROOT@/lang/english.xml" RefCount="2"/>
    <WinRegister root="HKCU" dest="Software\Classes\.mp3" RefCount="2"/>
    <file path="@ROOT@/orvane/zml.so"/>
    <file path="@ROOT@/readme.txt"/>
  </files>
</UninstallLog>
)";

const char kSkinLines[] =
    "del \"@ROOT@/skins/orange.zip\"\n"
    "regdelete HKCU \"Software\\Team Zimbrel\\Zimbrel2\" \"Skin\"\n"
    "rd \"@ROOT@/skins\"\n";
const char kCoreLines[] =
    "del \"@ROOT@/zimbrel2\"\n"
    "del \"@ROOT@/orvane/qor.so\"\n"
    "del \"@ROOT@/orvane/zml.so\"\n"
    "del \"@ROOT@/lang/english.xml\"\n"
    "del \"@ROOT@/readme.txt\"\n"
    "regdelete HKCU \"Software\\Team Zimbrel\\Zimbrel2\" \"\"\n"
    "regrevert HKCU \"Software\\Classes\\.mp3\" \"\"\n"
    "rd \"@ROOT@/lang\"\n"
    "rd \"@ROOT@/orvane\"\n";
const char kLogGoes[] =
    "del \"@ROOT@/NewOrvaneUI.xml\"\n"
    "del \"@ROOT@/OrvaneUnInstall.xml\"\n";

std::string Narrow(const Text& t) { return testsupport::Narrow(t); }

QorPtr<IXmlDocument> Load(const std::string& path) {
  QorPtr<IXmlDocument> doc;
  TFile file;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_XmlDocument, doc.Out(), nullptr) != kOk ||
      !file.Open(path.c_str(), kFileModeRead | kFileModeOpenExisting) || doc->Load(&file, nullptr, nullptr) != kOk)
    doc.Reset();
  return doc;
}

std::string Attribute(IXmlElement* e, const char* name) {
  Text out;
  e->GetAttribute(out, name, nullptr, true);
  return Narrow(out);
}

// What a log file holds: "package <ID>" for each package, then each files entry as
// "<element> <path or dest> <RefCount>" (its count "-" when it has none), in document order.
std::vector<std::string> Summary(const FixtureInstall& install, const std::string& path) {
  std::vector<std::string> out;
  QorPtr<IXmlDocument> doc = Load(path);
  IXmlElement* log = doc ? doc->GetRoot()->FindChildNamed("UninstallLog", 0, kXmlElement) : nullptr;
  if (!log) return {"not a log"};
  const auto relative = [&](std::string p) {
    return p.rfind(install.Root(), 0) == 0 ? p.substr(install.Root().size()) : p;
  };
  IXmlElement* packages = log->FindChildNamed("packages", 0, kXmlElement);
  for (int i = 0; packages && packages->FindChildNamed("package", i, kXmlElement); ++i)
    out.push_back("package " + Attribute(packages->FindChildNamed("package", i, kXmlElement), "ID"));
  IXmlElement* files = log->FindChildNamed("files", 0, kXmlElement);
  for (int i = 0; IXmlElement* e = files ? files->GetChild(i, kXmlElement) : nullptr; ++i) {
    TString<char> elementName;
    const std::string name = e->GetName(elementName).Chars();
    const std::string count = e->FindAttribute("RefCount") ? Attribute(e, "RefCount") : "-";
    out.push_back(name + " " + relative(Attribute(e, name == "file" ? "path" : "dest")) + " " + count);
  }
  return out;
}

StringArrayW Ids(std::initializer_list<const char*> ids) {
  StringArrayW out;
  for (const char* id : ids) out.Append(Wide(id));
  return out;
}

}  // namespace

// Taking packages out: the script's exact bytes (mark, little-endian, one line feed per line, files
// then registry entries then folders, package by package in the order chosen), the counts left in
// the working copy (a missing count is the number of packages still listing the entry, never read
// as 0 and lowered to 4294967295), and the libraries leaving the registration.
TEST_F(UninstallLog, TheScriptAndTheWorkingCopyFollowTheCounts) {
  const std::vector<std::string> kSkinLeft = {"package core", "file /lang/english.xml 1",
                                              "WinRegister Software\\Classes\\.mp3 1", "file /orvane/zml.so -",
                                              "file /readme.txt 1"};
  const struct Case {
    const char* name;
    std::initializer_list<const char*> ids;
    std::string script;
    std::vector<std::string> left;  // the working copy's summary
    std::vector<std::string> unregister;
  } cases[] = {
      {"one of two packages", {"skin"}, kSkinLines, kSkinLeft, {}},
      {"a package chosen twice and an unknown one", {"skin", "nosuch", "skin"}, kSkinLines, kSkinLeft, {}},
      {"the other one: its shared entries still counted",
       {"core"},
       "del \"@ROOT@/zimbrel2\"\n"
       "del \"@ROOT@/orvane/qor.so\"\n"
       "del \"@ROOT@/orvane/zml.so\"\n"
       "regdelete HKCU \"Software\\Team Zimbrel\\Zimbrel2\" \"\"\n"
       "rd \"@ROOT@/lang\"\n"
       "rd \"@ROOT@/orvane\"\n",
       {"package skin", "file /lang/english.xml 1", "WinRegister Software\\Classes\\.mp3 1", "file /readme.txt 1"},
       {"/orvane/zml.so"}},
      {"both: the last user deletes, and the log goes with the last package",
       {"skin", "core"},
       std::string(kSkinLines) + kCoreLines + kLogGoes,
       {},
       {"/orvane/zml.so"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureInstall install;
    install.AddFile("OrvaneUnInstall.xml", install.WithRoot(kLog));
    UninstallPlan plan;
    ASSERT_EQ(PlanResult::kPlanned, PlanUninstall(install.Places(), Ids(c.ids), &plan)) << plan.refused;

    const std::string bytes = plan.script.Bytes();
    EXPECT_EQ(ScriptBytes(install.WithRoot(c.script)), bytes);
    EXPECT_EQ(std::string("\xFF\xFE"
                          "d\0e\0l\0 \0\"\0",
                          12),
              bytes.substr(0, 12));
    EXPECT_EQ(std::string("\"\0\n\0", 4), bytes.substr(bytes.size() - 4));

    EXPECT_EQ(c.left, Summary(install, install.Path("NewOrvaneUI.xml")));
    EXPECT_EQ("\xFF\xFE", testsupport::ReadFileBytes(install.Path("NewOrvaneUI.xml")).substr(0, 2))
        << "the working copy is 16-bit text";
    EXPECT_EQ(install.WithRoot(kLog), testsupport::ReadFileBytes(install.Path("OrvaneUnInstall.xml")))
        << "the log itself changes only when the second phase has run";
    std::vector<std::string> unregister;
    for (const Text& path : plan.unregister) unregister.push_back(Narrow(path).substr(install.Root().size()));
    EXPECT_EQ(c.unregister, unregister);
  }
}

// The working copy taken step by step, as two uninstalls one after the other would: the second
// starts from the log the first left, and its counts reach the last user.
TEST_F(UninstallLog, ASecondUninstallStartsFromTheCountsTheFirstLeft) {
  FixtureInstall install;
  install.AddFile("OrvaneUnInstall.xml", install.WithRoot(kLog));
  UninstallPlan first;
  ASSERT_EQ(PlanResult::kPlanned, PlanUninstall(install.Places(), Ids({"skin"}), &first));
  std::filesystem::rename(install.Path("NewOrvaneUI.xml"), install.Path("OrvaneUnInstall.xml"));
  UninstallPlan second;
  ASSERT_EQ(PlanResult::kPlanned, PlanUninstall(install.Places(), Ids({"core"}), &second));
  EXPECT_EQ(ScriptBytes(install.WithRoot(std::string(kCoreLines) + kLogGoes)), second.script.Bytes());
  EXPECT_EQ(std::vector<std::string>{}, Summary(install, install.Path("NewOrvaneUI.xml")));
}

// A log that is no log, or that asks for a path outside the installation or an argument that cannot
// stand in a script, gives no script, leaves no working copy and leaves the log as it was.
TEST_F(UninstallLog, LogsThatAskForTooMuchAreRefusedWhole) {
  const struct Case {
    const char* name;
    std::string log;
    PlanResult result;
  } cases[] = {
      {"no files element", "<UninstallLog><packages><package ID=\"p\"/></packages></UninstallLog>",
       PlanResult::kNotALog},
      {"not XML", "del \"@ROOT@/x\"", PlanResult::kNotALog},
      {"a file outside", "<file path=\"/etc/hostname\"/>", PlanResult::kRefused},
      {"a file above the root", "<file path=\"@ROOT@/../outside/secret.txt\"/>", PlanResult::kRefused},
      {"the root itself", "<dir path=\"@ROOT@\"/>", PlanResult::kRefused},
      {"a relative folder", "<dir path=\"lang\"/>", PlanResult::kRefused},
      {"a quote in a path", "<file path=\"@ROOT@/a&quot; del &quot;@ROOT@/keep.txt\"/>", PlanResult::kRefused},
      {"a line feed in a path", "<file path=\"@ROOT@/a&#10;b\"/>", PlanResult::kRefused},
      {"a quote in a key", "<WinRegister root=\"HKCU\" dest=\"Software\\a&quot;b\" created=\"true\"/>",
       PlanResult::kRefused},
      {"a root that is not a word", "<WinRegister root=\"HKCU x\" dest=\"Software\\a\" created=\"true\"/>",
       PlanResult::kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureInstall install;
    const std::string log = c.log.rfind("<UninstallLog>", 0) == 0 || c.result == PlanResult::kNotALog
                                ? c.log
                                : "<UninstallLog><packages><package ID=\"p\"><file path=\"@ROOT@/keep.txt\"/>" + c.log +
                                      "</package></packages><files/></UninstallLog>";
    install.AddFile("OrvaneUnInstall.xml", install.WithRoot(log));
    UninstallPlan plan;
    EXPECT_EQ(c.result, PlanUninstall(install.Places(), Ids({"p"}), &plan));
    EXPECT_FALSE(install.Exists("NewOrvaneUI.xml"));
    EXPECT_EQ(install.WithRoot(log), testsupport::ReadFileBytes(install.Path("OrvaneUnInstall.xml")));
    if (c.result == PlanResult::kRefused) {
      EXPECT_FALSE(plan.refused.empty());
    }
  }
}

// The package lists the window shows: names and IDs in document order, none without a log.
TEST_F(UninstallLog, PackageListsFollowTheLog) {
  FixtureInstall install;
  const InstallPlaces places = install.Places();
  EXPECT_EQ(0, ReadPackageAttributes(places.log, "name").Count());
  install.AddFile("OrvaneUnInstall.xml", install.WithRoot(kLog));
  const StringArrayW names = ReadPackageAttributes(places.log, "name");
  const StringArrayW ids = ReadPackageAttributes(places.log, "ID");
  ASSERT_EQ(2, names.Count());
  ASSERT_EQ(2, ids.Count());
  EXPECT_EQ("Zimbrel2", Narrow(names[0]));
  EXPECT_EQ("Orange skin", Narrow(names[1]));
  EXPECT_EQ("core", Narrow(ids[0]));
  EXPECT_EQ("skin", Narrow(ids[1]));
}

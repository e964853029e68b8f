// The data the build lays beside the program, read as the program reads it: the resource archive's
// index with the mood and global-init interfaces, the default interface's package with its "main"
// export and window, and the English language table with the texts the start-up looks up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/foundation/QorClient.h"
#include "gui/app/FontSet.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/archives/IArchive.h"
#include "ioworks/languages/ILanguageServices.h"
#include "ioworks/xml/IXmlElement.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"
#include "zml/IZmlModule.h"
#include "zml/markup/IZmlDocument.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowClass.h"

namespace {

using testsupport::Narrow;
using testsupport::Wide;

// The folder of the built program; the tests find the archive, the interface and the languages
// relative to it.
std::string Bin() { return std::filesystem::path(ZB_ZIMBREL2_EXE).parent_path().string(); }

// Load and Find report trouble by a null pointer, so a test asserts on what they return before it
// goes through it.
class AuthoredDataTest : public testsupport::BoundSuite {
 protected:
  // The document of a package's entry; the parser's message on failure.
  QorPtr<IZmlDocument> Load(const std::string& package, const char* entry) {
    QorPtr<IArchive> archive;
    EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Archive, archive.Out(), nullptr));
    // The expectation above does not stop the function, so a null archive has to be caught here,
    // before OpenW is called on it.
    if (!archive || !archive->OpenW(Wide(package).Chars())) {
      ADD_FAILURE() << "not a package: " << package;
      return QorPtr<IZmlDocument>();
    }
    QorPtr<IZmlDocument> document;
    EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ZmlDocument, document.Out(), nullptr));
    ParseOptions options;
    options.language = Wide("English");
    TString<unsigned short> message;
    const int answer = document->LoadFromPackage(archive.Get(), entry, &options, &message, nullptr);
    EXPECT_GE(answer, 0) << package << ": " << Narrow(message);
    // A message fails the test even when the answer is 0 or more, but the document is still
    // returned then, so the caller's own checks run as well.
    EXPECT_TRUE(message.IsEmpty()) << package << ": " << Narrow(message);
    return answer >= 0 ? document : QorPtr<IZmlDocument>();
  }
  // Takes a null document and gives null for it. The answer of FindInterface is not looked at:
  // what it left in the pointer decides.
  static QorPtr<IZmlInterfaceDefinition> Find(IZmlDocument* document, const char* uniqueName) {
    QorPtr<IZmlInterfaceDefinition> found;
    if (document) document->FindInterface(Wide(uniqueName).Chars(), reinterpret_cast<IZmlInterfaceDefinition**>(found.Out()));
    return found;
  }
};

// The mood is only expected, so that its absence does not hide the state of the global scripts;
// the global interface is asserted because the loop calls into it.
TEST_F(AuthoredDataTest, TheResourceArchiveHoldsTheMoodAndTheGlobalScripts) {
  QorPtr<IZmlDocument> resources = Load(Bin() + "/zb2.rez", "zb2_res.xml");
  ASSERT_TRUE(resources);
  EXPECT_TRUE(Find(resources.Get(), "teamzimbrel/default_zimbrel2_mood/1.0"));
  QorPtr<IZmlInterfaceDefinition> global = Find(resources.Get(), "teamzimbrel/default_zimbrel2_globalinit/1.0");
  ASSERT_TRUE(global);
  for (const char* script : {"ZimbrelAppInit", "ZimbrelAppDeinit"}) {
    TString<unsigned short> text;
    EXPECT_EQ(kOk, global->FindScript(Wide(script).Chars(), &text)) << script;
    // A script that is found but has no text fails here, since the start-up would then have
    // nothing to run.
    EXPECT_FALSE(text.IsEmpty()) << script;
  }
}

// Follows the chain from the package's index to the interface, to its export named "main", to the
// window that export names, and checks that the interface really lists that window.
TEST_F(AuthoredDataTest, TheDefaultInterfaceExportsItsMainWindow) {
  QorPtr<IZmlDocument> index = Load(Bin() + "/interfaces/development_orange.daf", "index.zml");
  ASSERT_TRUE(index);
  QorPtr<IZmlInterfaceDefinition> skin = Find(index.Get(), "teamzimbrel/development_orange_skin/alpha");
  ASSERT_TRUE(skin);
  QorPtr<IXmlElement> exports;
  ASSERT_EQ(kOk, skin->GetExports(reinterpret_cast<IXmlElement**>(exports.Out())));
  IXmlElement* main = exports->FindChildWithAttribute("zimbrel2_frame", "name", Wide("main").Chars(), 0, kXmlElement);
  ASSERT_NE(nullptr, main);
  TString<unsigned short> window;
  main->GetAttribute(window, "window", nullptr, false);
  // The window the export names is a top-level window of the type the application opens.
  StringArray<unsigned short> names;
  skin->ListWindows(names, CLSID_ZmlGenericWindow);
  bool listed = false;
  // One match anywhere in the list is enough; the names are compared exactly, case included.
  for (int i = 0; i < names.Count(); ++i) listed = listed || Narrow(names[i]) == Narrow(window);
  EXPECT_TRUE(listed) << Narrow(window);
}

// The steps build on each other: the files are added, the language list is set, and then the table
// is asked for. Each of the last two is asserted, as the lookups below need the table.
TEST_F(AuthoredDataTest, TheEnglishTableHoldsTheTextsTheStartUpLooksUp) {
  QorPtr<ILanguageServices> languages;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_IoWorksModule, IID_LanguageServices, languages.Out(), nullptr));
  EXPECT_GE(languages->AddLanguageFiles(Wide(Bin() + "/lang/*.xml").Chars(), nullptr), 1);
  StringArray<unsigned short> list;
  list.Append(Wide("English"));
  ASSERT_TRUE(languages->SetLanguageList(list));
  QorPtr<ITranslator> table;
  // The list was set with "English" and the table is asked for as "english"; the test needs both
  // spellings to be accepted.
  ASSERT_TRUE(languages->GetTranslator(Wide("zimbrel gui").Chars(), Wide("english").Chars(),
                                       reinterpret_cast<ITranslator**>(table.Out())));
  struct Case {
    const char* key;
    const char* text;
  } cases[] = {
      {"default_interface/author", "unknown author"},
      {"default_skin/cosmetic_name", "unnamed interface"},
      {"topmenu/file.open", "Open files..."},
      {"topmenu/help.location", "lang/english/"},
      {"openfilesdialog/filedialog.LabelURL", "Location:"},
      {"fileassociations/open.commandname", "Play with Zimbrel2"},
  };
  for (const Case& c : cases) {
    TString<unsigned short> text;
    // Only expected, so one wrong text does not keep the other keys from being checked; the key in
    // the message tells which row failed.
    EXPECT_EQ(c.text, Narrow(table->GetText(text, c.key))) << c.key;
  }
  // This is the folder that "topmenu/help.location" names above, "lang/english/", taken from the
  // program's folder.
  EXPECT_TRUE(std::filesystem::exists(Bin() + "/lang/english/index.html"));

  // The interface's fonts: the table's, else arial at 10.
  const FontDesc display = gui::InterfaceFontDescription(table.Get(), Wide("display").Chars());
  // Wrapped in std::string so that the characters are compared; two bare char pointers would be
  // compared as addresses.
  EXPECT_EQ("DejaVu Sans", std::string(display.faceName.Chars()));
  EXPECT_EQ(10, display.size);
  // The fallback has to be the same for a table without that font and for no table at all. The
  // cast gives both elements one type, without which the braced list could not be deduced.
  for (ITranslator* source : {table.Get(), static_cast<ITranslator*>(nullptr)}) {
    const FontDesc unnamed = gui::InterfaceFontDescription(source, Wide("nosuchfont").Chars());
    EXPECT_EQ(gui::FontSet::kDefaultFace, std::string(unnamed.faceName.Chars()));
    EXPECT_EQ(gui::FontSet::kDefaultSize, unnamed.size);
  }
  gui::FontSet fonts;
  ASSERT_TRUE(fonts.Init(table.Get()));
  EXPECT_TRUE(fonts.DisplayFont() && fonts.MenuFont());
  // With the table given to Init, the default font has the same face as the "display" description
  // checked above.
  EXPECT_EQ("DejaVu Sans", std::string(fonts.DefaultFont().faceName.Chars()));
  fonts.Shutdown();
  // Shutdown has to drop the font that was there three checks earlier, so DisplayFont is null
  // again.
  EXPECT_FALSE(fonts.DisplayFont());
}

}  // namespace

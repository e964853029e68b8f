/*
 * Checks the language services from files on disk to translated texts: language files are written
 * into a temporary folder, added by pattern, and then read back through translators. A shared
 * fixture owns the log, the services and one current translator, and sets English as the language
 * in use before the test body runs. The order within a test matters, because a translator is a
 * snapshot: files and languages must be set before it is made, and later changes show only in the
 * next one. The expected answers cover which of several entries wins, what a failed lookup gives
 * back, the result codes, and the reference counting of translators.
 */
#include "ioworks/languages/LanguageServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/ArchiveFixtures.h"
#include "ioworks/log/ConsoleLog.h"
#include "ioworks/tests/FrameworkEnvironment.h"
#include "testsupport/TestSupport.h"

namespace {

using testsupport::Narrow;
using testsupport::ScopedTempDir;
using testsupport::Wide;
using testsupport::WriteFileBytes;

// A language file holding one module with the given languages' bodies.
std::string LanguageFile(const std::string& module, const std::vector<std::pair<std::string, std::string>>& languages) {
  // The module name is padded with blanks on purpose: a lookup for "gui" succeeds only because the
  // loader trims names before comparing them. Bodies go in unescaped, so they may hold markup.
  std::string xml = "<?xml version=\"1.0\"?>\n<translation>\n<module name=\" " + module + " \">\n";
  for (const auto& language : languages)
    xml += "<language name=\"" + language.first + "\">" + language.second + "</language>\n";
  return xml + "</module>\n</translation>\n";
}

// The body mixes the two sources of entries: item elements and the section's own text lines. The
// leading newline starts the text on a fresh line, and "lonely" splits into one word, fewer than
// the two that an entry needs.
const char kMenuBody[] =
    "<font name=\"title\" face=\"Serif\" size=\"12\"/>"
    "<font name=\"broken\" face=\"\" size=\"9\"/>"
    "<section name=\"menu\">"
    "<item name=\"open\">Open</item>"
    "<section name=\"file\"><item name=\"save\">Save</item></section>"
    "\nquit = \"Quit now\"  # comment\n"
    "exit = Leave\n"
    "lonely\n"
    "</section>";

// Objects here are reference counted by hand. Each starts at count 0, so the fixture adds one
// count after creating it and gives that count back in the destructor.
class LanguageServicesTest : public ::testing::Test {
 protected:
  LanguageServicesTest() : m_log(new ConsoleLog) {
    m_log->AddRef();
    m_services = new LanguageServices(m_log, iotest::FrameworkRegistry());
    m_services->AddRef();
    // With no language in use GetTranslator finds nothing to load and answers false, so each test
    // starts with English unless it sets its own list.
    UseLanguages({"english"});
  }
  ~LanguageServicesTest() override {
    // A test that releases m_translator itself must also set it to null, or it would be released
    // twice here.
    if (m_translator) m_translator->Release();
    m_services->Release();
    m_log->Release();
  }

  std::string Write(const std::string& name, const std::string& content) {
    std::string path = m_dir / name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileBytes(path, content);
    return path;
  }
  int Add(const std::string& pattern, const char* entry = nullptr) {
    return m_services->AddLanguageFiles(Wide(pattern).Chars(), entry);
  }
  // Order counts: the last name's texts win, while the first name's fonts win.
  void UseLanguages(const std::vector<std::string>& names) {
    StringArray<unsigned short> list;
    for (const std::string& n : names) list.Append(Wide(n));
    EXPECT_TRUE(m_services->SetLanguageList(list));
  }
  // May be called repeatedly: GetTranslator releases the translator already in m_translator and
  // leaves null there on failure. The "english" argument is not read; the list set by UseLanguages
  // decides.
  bool Translate(const std::string& module) {
    return m_services->GetTranslator(Wide(module).Chars(), Wide("english").Chars(), &m_translator);
  }
  static std::string Text(ITranslator* t, const char* key) {
    TString<unsigned short> out;
    return Narrow(t->GetText(out, key));
  }
  bool LogHas(const std::string& text) {
    int last = 0, count = 0;
    m_log->GetLineRange(&last, &count);
    for (int n = last - count + 1; n <= last; ++n) {
      TString<unsigned short> line;
      int level = 0;
      m_log->GetLine(line, n, &level);
      // Level 6 is the level at which GetText prints its failure message.
      if (Narrow(line) == text && level == 6) return true;
    }
    return false;
  }

  ScopedTempDir m_dir;
  ConsoleLog* m_log;
  LanguageServices* m_services;
  ITranslator* m_translator = nullptr;
};

TEST_F(LanguageServicesTest, LookupsOfOneFile) {
  Write("lang/gui.xml", LanguageFile("gui", {{"english", kMenuBody}}));
  ASSERT_EQ(Add(m_dir / "lang/*.xml"), 1);
  ASSERT_TRUE(Translate("GUI"));
  struct Case {
    const char* key;
    const char* text;
  } cases[] = {
      {"menu/open", "Open"},       // an item
      {"MENU/OPEN", "Open"},       // sections and keys ignore case
      {"menu/close", "close"},     // missing entry: the last component
      {"help/open", "help/open"},  // missing section: the whole key
      {"menu/file/save", "Save"},  // a nested section
      {"menu/file/x/save", "menu/file/x/save"},
      {"menu/quit", "Quit now"},  // a text line: quotes and comment removed
      {"menu/exit", "Leave"},
      {"menu/lonely", "lonely"},  // a one-word line adds nothing
      {" menu / open ", "Open"},  // blanks around components are trimmed
      {"", ""},                   // no component
  };
  for (const Case& c : cases) EXPECT_EQ(Text(m_translator, c.key), c.text) << c.key;
  // No key in the table above is "open" alone, so the message cannot be there yet. A single
  // component asked of a root translator has no section to search, which is the one case that
  // logs.
  EXPECT_FALSE(LogHas("Translation failed, for key open"));
  EXPECT_EQ(Text(m_translator, "open"), "open");
  EXPECT_TRUE(LogHas("Translation failed, for key open"));

  TString<unsigned short> face;
  EXPECT_EQ(Narrow(m_translator->GetFontFace(face, Wide("TITLE").Chars())), "Serif");
  EXPECT_EQ(m_translator->GetFontSize(Wide("title").Chars()), 12u);
  // face still holds "Serif" from the check before, so this also shows that an unknown font clears
  // the out string.
  EXPECT_EQ(Narrow(m_translator->GetFontFace(face, Wide("broken").Chars())), "");  // empty face: ignored
  EXPECT_EQ(m_translator->GetFontSize(Wide("none").Chars()), 0u);
}

// AddEntry keeps the first text it gets for a key, so the loader walks backwards to let later ones
// win. For "k" it meets "second" first and then drops "first"; for "m" the items are added before
// the text lines.
TEST_F(LanguageServicesTest, WhichEntryWins) {
  // Two items for one key: the later element; an item and a line: the item.
  Write("a/1.xml", LanguageFile("gui", {{"english",
                                         "<section name=\"s\"><item name=\"k\">first</item>"
                                         "<item name=\"k\">second</item><item name=\"m\">element</item>\n"
                                         "m = line\nf = older</section>"}}));
  ASSERT_EQ(Add(m_dir / "a/*.xml"), 1);
  // A file added later wins over an earlier one.
  Write("b/2.xml", LanguageFile("gui", {{"english", "<section name=\"s\">f = newer</section>"}}));
  // The file list is now 1.xml, 2.xml and is loaded from the end, so "newer" is stored before
  // "older" is met.
  ASSERT_EQ(Add(m_dir / "b/*.xml"), 1);
  ASSERT_TRUE(Translate("gui"));
  struct Case {
    const char* key;
    const char* text;
  } cases[] = {{"s/k", "second"}, {"s/m", "element"}, {"s/f", "newer"}};
  for (const Case& c : cases) EXPECT_EQ(Text(m_translator, c.key), c.text) << c.key;
}

// Texts and fonts resolve in opposite directions. German is loaded first, so "de-a" is kept and
// "en-a" dropped. Fonts are all appended, DeFace then EnFace, and searched from the back, so
// EnFace is found.
TEST_F(LanguageServicesTest, LanguagesInUse) {
  Write("lang/gui.xml", LanguageFile("gui", {{"english",
                                              "<font name=\"f\" face=\"EnFace\" size=\"10\"/>"
                                              "<section name=\"s\">a = en-a\nb = en-b</section>"},
                                             {"german",
                                              "<font name=\"f\" face=\"DeFace\" size=\"11\"/>"
                                              "<section name=\"s\">a = de-a</section>"},
                                             {"french", "<section name=\"s\">a = fr-a</section>"}}));
  ASSERT_EQ(Add(m_dir / "lang/*.xml"), 1);
  UseLanguages({"English", "german"});
  ASSERT_TRUE(Translate("gui"));
  EXPECT_EQ(Text(m_translator, "s/a"), "de-a");  // the language last in the list
  EXPECT_EQ(Text(m_translator, "s/b"), "en-b");  // others fill in
  TString<unsigned short> face;
  EXPECT_EQ(Narrow(m_translator->GetFontFace(face, Wide("f").Chars())), "EnFace");  // the first one's fonts
  EXPECT_EQ(m_translator->GetFontSize(Wide("f").Chars()), 10u);

  StringArray<unsigned short> list;
  ASSERT_EQ(m_services->GetLanguageList(list), 2);
  EXPECT_EQ(Narrow(list[1]), "german");

  UseLanguages({"klingon"});
  EXPECT_FALSE(Translate("gui"));
  // The translator made above was released and cleared by the failed call.
  EXPECT_EQ(m_translator, nullptr);
  UseLanguages({"english"});
  EXPECT_FALSE(Translate("other"));
}

TEST_F(LanguageServicesTest, GetLanguagesListsEachOnce) {
  Write("lang/1.xml", LanguageFile("gui", {{"english", ""}, {"german", ""}}));
  // This file differs from the first only in case, so it must add no second English. The blank
  // language name trims to empty and is dropped, yet the file still counts as read.
  Write("lang/2.xml", LanguageFile("GUI", {{"English", ""}, {" ", ""}}));
  Write("lang/3.xml", LanguageFile("other", {{"french", ""}}));
  ASSERT_EQ(Add(m_dir / "lang/*.xml"), 3);
  StringArray<unsigned short> languages;
  // An old entry in the out array shows that GetLanguages empties it before filling it.
  languages.Append(Wide("stale"));
  ASSERT_EQ(m_services->GetLanguages(Wide("gui").Chars(), languages), 2);
  std::vector<std::string> names{Narrow(languages[0]), Narrow(languages[1])};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names[0], "english");
  EXPECT_EQ(names[1], "german");
  EXPECT_EQ(m_services->GetLanguages(Wide("none").Chars(), languages), 0);
}

TEST_F(LanguageServicesTest, AddLanguageFilesAnswers) {
  const std::string good = LanguageFile("gui", {{"english", "<section name=\"s\">k = v</section>"}});
  Write("ok/good.xml", good);
  Write("ok/nomodule.xml", "<translation/>");       // read, not kept
  Write("bad/broken.xml", "<translation><module");  // not XML
  Write("pkg/readme.txt", "");
  ASSERT_TRUE(archivefixtures::WriteZip(m_dir / "pkg/lang.zip", {{"lang.xml", good, true}}));
  struct Case {
    std::string pattern;
    const char* entry;
    int answer;
  } cases[] = {
      {m_dir / "ok/*.xml", nullptr, 2},
      {m_dir / "bad/*.xml", nullptr, kErrUnknownType},
      {m_dir / "none/*.xml", nullptr, 0},
      {m_dir / "ok/good.xml", "missing.xml", kErrNotFound},  // a file that is no package
      {m_dir / "pkg/*.zip", "lang.xml", 1},
      {m_dir / "pkg/*.txt", "lang.xml", kErrNotFound},  // no package
  };
  // The cases share one services object and their files pile up in it, but each answer counts only
  // the files read by that call.
  for (const Case& c : cases) EXPECT_EQ(Add(c.pattern, c.entry), c.answer) << c.pattern;
  EXPECT_EQ(m_services->AddLanguageFiles(nullptr, nullptr), 0);
}

TEST_F(LanguageServicesTest, FilesInsidePackagesAndRemoval) {
  const std::string package = m_dir / "lang.zip";
  ASSERT_TRUE(archivefixtures::WriteZip(
      package, {{"lang.xml", LanguageFile("gui", {{"english", "<section name=\"s\">k = packed</section>"}}), false}}));
  std::string plain =
      Write("plain/lang.xml", LanguageFile("gui", {{"english", "<section name=\"s\">k = plain</section>"}}));
  ASSERT_EQ(Add(package, "lang.xml"), 1);
  // Added after the package, so its text for "s/k" wins until it is removed.
  ASSERT_EQ(Add(plain), 1);
  ASSERT_TRUE(Translate("gui"));
  EXPECT_EQ(Text(m_translator, "s/k"), "plain");

  EXPECT_EQ(m_services->RemoveLanguageFile(nullptr, nullptr), kErrInvalidParameter);
  // A null entry is taken as the empty string, which matches only files added without an entry.
  EXPECT_EQ(m_services->RemoveLanguageFile(Wide(package).Chars(), nullptr), kErrNotFound);  // entry differs
  // The entry compares with case.
  EXPECT_EQ(m_services->RemoveLanguageFile(Wide(package).Chars(), "LANG.XML"), kErrNotFound);
  EXPECT_EQ(m_services->RemoveLanguageFile(Wide(plain).Chars(), nullptr), 0);
  EXPECT_EQ(m_services->RemoveLanguageFile(Wide(plain).Chars(), nullptr), kErrNotFound);
  // A translator made earlier keeps its texts.
  EXPECT_EQ(Text(m_translator, "s/k"), "plain");
  ASSERT_TRUE(Translate("gui"));
  EXPECT_EQ(Text(m_translator, "s/k"), "packed");
  EXPECT_EQ(m_services->RemoveLanguageFile(Wide(package).Chars(), "lang.xml"), 0);
  EXPECT_FALSE(Translate("gui"));
}

TEST_F(LanguageServicesTest, SubTranslators) {
  Write("lang/gui.xml", LanguageFile("gui", {{"english", kMenuBody}}));
  ASSERT_EQ(Add(m_dir / "lang/*.xml"), 1);
  ASSERT_TRUE(Translate("gui"));
  ITranslator* menu = nullptr;
  ASSERT_TRUE(m_translator->GetSubTranslator("menu", &menu));
  ITranslator* file = nullptr;
  EXPECT_TRUE(menu->GetSubTranslator("file", &file));
  ITranslator* partial = nullptr;
  // "menu" is found and "nothing" is not, so the answer is false, but partial still stands on
  // "menu"; the table below reads "open" through it.
  EXPECT_FALSE(m_translator->GetSubTranslator("menu/nothing/more", &partial));
  ASSERT_NE(partial, nullptr);
  // The root goes first: the sub-translators keep the shared tables alive.
  m_translator->Release();
  m_translator = nullptr;
  struct Case {
    ITranslator* translator;
    const char* key;
    const char* text;
  } cases[] = {
      {menu, "open", "Open"}, {menu, "quit", "Quit now"}, {menu, "file/save", "Save"}, {menu, "missing", "missing"},
      {file, "save", "Save"}, {partial, "open", "Open"},  {menu, "x/open", "x/open"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.translator, c.key), c.text) << c.key;
  // A sub-translator has a section of its own to search, so a missing single key gives back its
  // last component without logging.
  EXPECT_FALSE(LogHas("Translation failed, for key open"));
  TString<unsigned short> face;
  EXPECT_EQ(Narrow(menu->GetFontFace(face, Wide("title").Chars())), "Serif");
  // Starts non-null so that the null check below proves that the refused query cleared it.
  void* none = &face;
  EXPECT_EQ(menu->QueryInterface(IID_LanguageServices, &none, true, nullptr), kErrUnknownType);
  EXPECT_EQ(none, nullptr);
  // Handing out into the pointer that holds the source itself.
  EXPECT_TRUE(menu->GetSubTranslator("file", &menu));
  // menu now stands on "menu/file", so the key needs no section in front.
  EXPECT_EQ(Text(menu, "save"), "Save");
  menu->Release();
  file->Release();
  partial->Release();
}

TEST_F(LanguageServicesTest, InterfaceAndErrorSet) {
  void* out = nullptr;
  EXPECT_EQ(m_services->QueryInterface(IID_LanguageServices, &out, true, nullptr), 0);
  EXPECT_EQ(out, static_cast<ILanguageServices*>(m_services));
  // Gives back the count that the successful query added.
  m_services->Release();
  EXPECT_EQ(m_services->QueryInterface(IID_XmlDocument, &out, true, nullptr), kErrUnknownType);
  EXPECT_EQ(out, nullptr);
  ErrorSet* set = iotest::FrameworkRegistry()->FindSet("Language Services");
  ASSERT_NE(set, nullptr);
  // One row in ZB_LANGUAGE_SERVICES_ERRORS makes one entry; adding a row there changes this
  // number.
  ASSERT_EQ(set->entries.Count(), 1);
  EXPECT_STREQ(set->entries[0]->text, "no such error found in current language database");
}

}  // namespace

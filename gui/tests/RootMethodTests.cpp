// The methods of ":zimbrel" and ":app" run as scripts against the GUI object over real services
// (GuiObjectFixture.h): what they answer, what they report on the script log, and what reaches the
// status hub, the playlist and a logging xdg-open first in PATH.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "gui/IStatusListener.h"
#include "gui/app/DialogMethods.h"
#include "gui/tests/GuiObjectFixture.h"
#include "surface/IProcessorMode.h"
#include "surface/ISurface.h"
#include "testsupport/Bounded.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/TestSupport.h"
#include "testsupport/core/CoreTestSupport.h"
#include "testsupport/zml/ScriptValueText.h"
#include "zml/script/IScriptObject.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Narrow;
using testsupport::Wide;

struct Ran {
  bool ok;
  std::string value;
  std::string errors;  // the script log's error lines, each ended by "\n"
};

class RootMethodTest : public testsupport::BoundSuite, public IStatusRecordListener {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app.started);
    void* face = nullptr;
    ASSERT_EQ(kOk, app.Gui().QueryInterface(IID_StatusListener, &face, false, nullptr));
    m_hub = static_cast<IStatusListener*>(face);
    m_hub->SetListener(this, true);
  }
  void TearDown() override {
    if (m_hub) m_hub->SetListener(this, false);
  }
  void OnStatus(const StatusRecord& record, int32_t) override {
    std::lock_guard<std::mutex> guard(m_lock);
    std::string text = std::to_string(record.type) + ":" + std::to_string(record.kind) + ":" + Narrow(record.text);
    if (record.type == kStatusNamedValue) text += ":" + Narrow(record.valueText) + ":" + std::to_string(record.value);
    m_status.push_back(text);
  }
  std::vector<std::string> TakeStatus() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> out;
    out.swap(m_status);
    return out;
  }

  Ran Run(const std::string& script) {
    coretest::ConsoleCapture console;
    IScriptObject* result = nullptr;
    Ran ran;
    ran.ok = app.services.engine->Execute(Wide(script), &result, nullptr, nullptr, nullptr) == kOk;
    ran.value = result ? testsupport::ScriptValueText(result) : "";
    if (result) result->Release();
    // The methods' own lines, without the engine's account of the failed call that follows them.
    for (const auto& [level, text] : console.Lines()) {
      if (text.rfind("Error in script:", 0) == 0) break;
      if (level == 7) ran.errors += text + "\n";
    }
    return ran;
  }
  std::string Opened() const { return opener.Log(); }

  testsupport::ScopedHome home;
  guitest::GuiObjectFixture app{home.dir};
  guitest::LoggingOpener opener{home.dir};

 private:
  IStatusListener* m_hub = nullptr;
  std::mutex m_lock;
  std::vector<std::string> m_status;
};

TEST_F(RootMethodTest, LaunchUrlOpensOnlyWebAddressesWithOneArgument) {
  struct Case {
    const char* url;
    const char* answer;
  } cases[] = {
      {"ftp:x", "0"}, {"file:///etc/passwd", "0"}, {"mailto:a@127.0.0.1", "0"}, {"--help", "0"},
      {"http://127.0.0.1/", "1"}, {"HTTPS://127.0.0.1/a b", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const Ran ran = Run(std::string(":zimbrel.LaunchURL(\"") + c.url + "\")");
    EXPECT_TRUE(ran.ok) << ran.errors;
    EXPECT_EQ(c.answer, ran.value);
  }
  EXPECT_EQ("1\nhttp://127.0.0.1/\n1\nHTTPS://127.0.0.1/a b\n", Opened());
  // The user's switch refuses every address.
  QorPtr<IPrefs> misc = guitest::GuiObjectFixture::Section("misc");
  ASSERT_TRUE(misc);
  misc->SetBool(W(u"disablelaunchURL"), true);
  EXPECT_EQ("0", Run(":zimbrel.LaunchURL(\"http://127.0.0.1/\")").value);
  misc->SetBool(W(u"disablelaunchURL"), false);
  EXPECT_EQ("LaunchURL: Invalid Parameters. See Help()\n", Run(":zimbrel.LaunchURL()").errors);
}

TEST_F(RootMethodTest, LaunchHelpOpensOnlyPlainPageNamesOfTheHelpFolder) {
  for (const char* page : {"../secret.html", "a/b.html", "index.htm", "index.html;x", ".html"})
    EXPECT_EQ("0", Run(std::string(":zimbrel.LaunchHelp(\"") + page + "\")").value) << page;
  EXPECT_EQ("", Opened());
  EXPECT_EQ("1", Run(":zimbrel.LaunchHelp(\"about_2.0-b.html\")").value);
  EXPECT_EQ("1\nfile://" + Narrow(app.services.executableDirectory) + "/lang/english/about_2.0-b.html\n", Opened());
}

TEST_F(RootMethodTest, SetLanguageTakesTheValidNamesAndReportsTheOthers) {
  testsupport::WriteFileBytes(home / "deutsch.xml",
                              "<?xml version=\"1.0\"?>\n<translation>\n<module name=\"zimbrel gui\">\n"
                              "<language name=\"deutsch\">\n</language>\n</module>\n</translation>\n");
  app.services.languages->AddLanguageFiles(Wide(home / "deutsch.xml").Chars(), nullptr);
  const Ran list = Run(":zimbrel.GetLanguageList()");
  EXPECT_NE(std::string::npos, list.value.find("deutsch")) << list.value;
  EXPECT_NE(std::string::npos, list.value.find("english")) << list.value;

  Ran ran = Run(":zimbrel.SetLanguage(\"Klingon\", \"DEUTSCH\")");
  EXPECT_TRUE(ran.ok) << ran.errors;
  EXPECT_EQ("SetLanguage: (Klingon) - Not a valid language.\n", ran.errors);
  EXPECT_EQ(std::vector<std::string>{"deutsch"}, app.chosenLanguages);

  app.chosenLanguages.clear();
  ran = Run(":zimbrel.SetLanguage(\"Klingon\")");
  EXPECT_FALSE(ran.ok);
  EXPECT_EQ("SetLanguage: (Klingon) - Not a valid language.\nSetLanguage: No languages set.\n", ran.errors);
  EXPECT_TRUE(app.chosenLanguages.empty());
  EXPECT_EQ("SetLanguage: Invalid Parameters. See Help()\n", Run(":zimbrel.SetLanguage()").errors);
  EXPECT_EQ("SetLanguageIndex: Language out of range.\n", Run(":zimbrel.SetLanguageIndex(2)").errors);
}

TEST_F(RootMethodTest, StatusTextsReachTheHubWithTheirLevels) {
  struct Case {
    std::string script;
    std::string value;
    std::string status;  // type:kind:text[:value text:value]
    std::string error;
  } cases[] = {
      {":zimbrel.Status(\"hello\")", "set", "1:1:hello", ""},
      {":zimbrel.Status(\"kept\", \"FALLBACK\")", "set", "1:0:kept", ""},
      {":zimbrel.Status(\"careful\", \"warning\")", "set", "1:2:careful", ""},
      {":zimbrel.StatusProportion(\"Volume\", 0.5, \"(50%)\", \"error\")", "set", "2:3:Volume:(50%):0.500000", ""},
      {":zimbrel.Status(\"x\", \"loud\")", "", "",
       "Status: Unknown status type message text for SetStatusText. Valid types are 'fallback', 'info', 'warning' "
       "and 'error'.\n"},
      {":zimbrel.StatusProportion(\"Seek\", 0.1, \"\", \"infos\")", "", "",
       "StatusProportion: Unknown status type message text for SetStatusText. Valid types are 'fallback', 'info', "
       "'warning' and 'error'.\n"},
      {":zimbrel.Status()", "", "", "Status: Invalid Parameters. See Help()\n"},
      // The local forms need a window's script: none calls here.
      {":zimbrel.LocalStatus(\"x\")", "", "",
       "LocalStatus: You must be in the context of a window (i.e. have a 'this') to be able to set local status.\n"},
      {":zimbrel.LocalStatus(\"x\", \"info\", \"no such object\")", "", "",
       "LocalStatus: The context provided is invalid.\n"},
      {":zimbrel.LocalStatusPorportion(\"x\", 0.5, \"y\", \"info\", \"no such object\")", "", "",
       "LocalStatusPorportion: The context provided is invalid.\n"},
      {":zimbrel.LocalStatusPorportion(\"x\", 0.5, \"y\", \"shouting\")", "", "",
       "LocalStatusPorportion: Unknown status type message text for SetStatusText. Valid types are 'fallback', "
       "'info', 'warning' and 'error'.\n"},
      // A script object that is no element leads to no window.
      {":zimbrel.LocalStatus(\"x\", \"info\", :zimbrel.players.default)", "", "",
       "LocalStatus: You must be in the context of a window (i.e. have a 'this') to be able to set local status.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TakeStatus();
    const Ran ran = Run(c.script);
    EXPECT_EQ(c.error, ran.errors);
    EXPECT_EQ(c.error.empty(), ran.ok);
    if (c.error.empty()) {
      EXPECT_EQ(c.value, ran.value);
    }
    EXPECT_EQ(c.status.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.status}, TakeStatus());
  }
}

TEST_F(RootMethodTest, FilesInterfacesAndTheCoresTexts) {
  const std::string file = home / "song.wav";
  testsupport::WriteFileBytes(file, "RIFF");
  Ran ran = Run(":zimbrel.AddFile(\"" + file + "\")");
  EXPECT_TRUE(ran.ok) << ran.errors;
  ASSERT_TRUE(testsupport::WaitUntil([&] { return app.Playlist()->GetCount() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"file://" + file}, app.Urls());

  const std::string skin = home / "skin";
  guitest::WriteInterfaceFolder(skin, "teamzimbrel/script_skin/1");
  EXPECT_EQ("1 interfaces loaded", Run(":zimbrel.InstallInterface(\"" + skin + "\")").value);
  EXPECT_TRUE(Run(":zimbrel.RemoveInterface(\"teamzimbrel/script_skin/1\")").ok);
  EXPECT_EQ("RemoveInterface: Interface teamzimbrel/script_skin/1 not installed.\n",
            Run(":zimbrel.RemoveInterface(\"teamzimbrel/script_skin/1\")").errors);

  // Scripts may scramble, never unscramble (the stored proxy password is scrambled).
  ran = Run(":zimbrel.Scramble(\"secret\")");
  EXPECT_TRUE(ran.ok) << ran.errors;
  EXPECT_FALSE(ran.value.empty());
  EXPECT_NE("secret", ran.value);
  ran = Run(":zimbrel.Unscramble(\"" + ran.value + "\")");
  EXPECT_FALSE(ran.ok);
  EXPECT_EQ("", ran.value);
  EXPECT_EQ("", ran.errors);

  EXPECT_EQ("zimbrel", Run(":app.GetAppName()").value);
  TString<unsigned short> version;
  app.services.player->Core()->GetVersion(&version);
  EXPECT_EQ(Narrow(version), Run(":app.GetVersion()").value);
  EXPECT_EQ("GetBuildTime: Invalid Parameters. See Help()\n", Run(":app.GetBuildTime(1)").errors);
  EXPECT_EQ("GetKnobSensitivity: Invalid Parameters. See Help()\n", Run(":zimbrel.GetKnobSensitivity(1)").errors);
  EXPECT_EQ("EnableDithering: Invalid Parameters. See Help()\n", Run(":zimbrel.EnableDithering()").errors);
  // Windows of interfaces that are not installed; a window that cannot be opened does not stop
  // the script (there is no application state here, so none can).
  EXPECT_EQ("LaunchRemote: Interface teamzimbrel/none/1 not found.\n",
            Run(":zimbrel.LaunchRemote(\"teamzimbrel/none/1\", \"main\")").errors);
  EXPECT_EQ("LaunchWindow: Interface 12345 not found.\n",
            Run(":zimbrel.LaunchWindow(\"12345\", \"Generic\", \"main\")").errors);
  ran = Run(":zimbrel.LaunchSettingsPopup()");
  EXPECT_TRUE(ran.ok);
  EXPECT_EQ("LaunchSettingsPopup: Failed\n", ran.errors);
}

// Canned answers for the toolkit's dialogs, one command a line. Each script has a file of its own:
// the toolkit goes on in a file it has read from, and starts afresh only with another name.
class CannedDialogs {
 public:
  CannedDialogs(const std::string& folder, const std::string& script)
      : m_file(folder + "/dialogs" + std::to_string(++s_scripts) + ".txt") {
    testsupport::WriteFileBytes(m_file, script);
    setenv("ZB2_DIALOG_SCRIPT", m_file.c_str(), 1);
  }
  ~CannedDialogs() { unsetenv("ZB2_DIALOG_SCRIPT"); }

 private:
  static inline int s_scripts = 0;
  std::string m_file;
};

TEST_F(RootMethodTest, SavedPlaylistsTakeTheFiltersExtensionOnlyWhenTheirOwnNameHasNone) {
  struct Case {
    const char* path;
    const char* pattern;
    const char* saved;
  } cases[] = {
      {"/music/list", "*.m3u", "/music/list.m3u"},
      {"/music/list.txt", "*.m3u", "/music/list.txt"},
      {"/my.music/list", "*.m3u", "/my.music/list.m3u"},  // the folder's dot is not the name's
      {"C:\\my.music\\list", "*.pls", "C:\\my.music\\list.pls"},
      {"list", "*.xpl", "list.xpl"},
      {"/music/list", "*", "/music/list"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.saved, Narrow(gui::SavePathWithExtension(Wide(c.path), Wide(c.pattern)))) << c.path;

  // Through the dialog: the first filter's loader writes the playlist under the name it completed.
  const std::string folder = home / "my.lists";
  fs::create_directories(folder);
  const std::string song = home / "song.wav";
  testsupport::WriteFileBytes(song, "RIFF");
  ASSERT_TRUE(Run(":zimbrel.AddFile(\"" + song + "\")").ok);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return app.Playlist()->GetCount() == 1; }));
  CannedDialogs dialogs(home.dir, "folder " + folder + "\ntype saved\nfilter 0\nok\ncancel\n");
  Ran ran = Run(":zimbrel.SavePlaylistFile(:zimbrel.playlists.default)");
  EXPECT_TRUE(ran.ok) << ran.errors;
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(folder)) written.push_back(entry.path().filename().string());
  ASSERT_EQ(1u, written.size());
  EXPECT_EQ(0u, written[0].find("saved.")) << written[0];
  EXPECT_NE(std::string::npos, testsupport::ReadFileBytes(folder + "/" + written[0]).find("song")) << written[0];
  // Cancelled: nothing more is written.
  EXPECT_TRUE(Run(":zimbrel.SavePlaylistFile(:zimbrel.playlists.default)").ok);
  EXPECT_EQ(1u, static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator())));
  EXPECT_EQ("SavePlaylistFile: Playlist given to save was not valid.\n", Run(":zimbrel.SavePlaylistFile()").errors);
}

TEST_F(RootMethodTest, OpenFilesQueuesTheChosenFilesAndRemembersTheirFolder) {
  for (const char* name : {"a.wav", "b.wav"}) testsupport::WriteFileBytes(home / name, "RIFF");
  CannedDialogs dialogs(home.dir, "folder " + home.dir + "\nselect a.wav\nselect b.wav\nok\n");
  const Ran ran = Run(":zimbrel.OpenFiles()");
  EXPECT_TRUE(ran.ok) << ran.errors;
  ASSERT_TRUE(testsupport::WaitUntil([&] { return app.Playlist()->GetCount() == 2; }));
  EXPECT_EQ((std::vector<std::string>{"file://" + home / "a.wav", "file://" + home / "b.wav"}), app.Urls());
  QorPtr<IPrefs> section = guitest::GuiObjectFixture::Section("zimbrel/player/filedialogue");
  TString<unsigned short> folder;
  ASSERT_EQ(kOk, section->GetStringW(W(u"lastdirectory"), folder));
  EXPECT_EQ(home.dir, Narrow(folder));
}

TEST_F(RootMethodTest, OpenedAddressesAreRememberedNewestFirstWithoutCredentials) {
  struct Case {
    const char* url;
    const char* kept;
  } cases[] = {
      {"http://user:secret@127.0.0.1:8000/stream?x=a@b", "http://127.0.0.1:8000/stream?x=a@b"},
      {"http://who@127.0.0.1/", "http://127.0.0.1/"},
      {"http://127.0.0.1/a@b", "http://127.0.0.1/a@b"},
      {"not an address", "not an address"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kept, Narrow(gui::WithoutCredentials(Wide(c.url)))) << c.url;

  gui::OpenUrl(app.Gui(), Wide("http://user:secret@127.0.0.1:9/one"));
  gui::OpenUrl(app.Gui(), Wide("http://127.0.0.1:9/two"));
  gui::OpenUrl(app.Gui(), Wide("http://127.0.0.1:9/one"));  // again: to the front, not twice
  std::vector<std::string> kept;
  for (const TString<unsigned short>& url : gui::RememberedUrls()) kept.push_back(Narrow(url));
  EXPECT_EQ((std::vector<std::string>{"http://127.0.0.1:9/one", "http://127.0.0.1:9/two"}), kept);
  QorPtr<IPrefs> player = guitest::GuiObjectFixture::Section("zimbrel/player");
  uint32_t count = 0;
  ASSERT_EQ(kOk, player->GetHex(W(u"NumURLs"), count));
  EXPECT_EQ(2u, count);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return app.Playlist()->GetCount() == 3; }));
  EXPECT_EQ((std::vector<std::string>{"http://127.0.0.1:9/one", "http://127.0.0.1:9/two", "http://127.0.0.1:9/one"}),
            app.Urls());
  const std::string settings = testsupport::ReadFileBytes(home / "config/Team Zimbrel/gui_object_tests/settings.xml");
  EXPECT_EQ(std::string::npos, settings.find("secret"));
}

TEST_F(RootMethodTest, FolderAndPlaylistDialogsAndTheOpenFilesOption) {
  {
    CannedDialogs dialogs(home.dir, "folder " + home.dir + "\nok\ncancel\n");
    EXPECT_EQ(home.dir, Run(":zimbrel.BrowseForFolder(\"Pick\", \"/\")").value);
    EXPECT_EQ("", Run(":zimbrel.BrowseForFolder()").value);
  }
  // A playlist file loaded after what the playlist holds; a cancelled one changes nothing.
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) testsupport::WriteFileBytes(home / name, "RIFF");
  testsupport::WriteFileBytes(home / "list.m3u", home / "b.wav" + "\n" + home / "c.wav" + "\n");
  ASSERT_TRUE(Run(":zimbrel.AddFile(\"" + home / "a.wav" + "\")").ok);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return app.Playlist()->GetCount() == 1; }));
  {
    CannedDialogs dialogs(home.dir, "folder " + home.dir + "\nselect list.m3u\nok\ncancel\n");
    Ran ran = Run(":zimbrel.LoadPlaylistFile(:zimbrel.playlists.default, true)");
    EXPECT_TRUE(ran.ok) << ran.errors;
    EXPECT_TRUE(Run(":zimbrel.LoadPlaylistFile(:zimbrel.playlists.default)").ok);
  }
  ASSERT_TRUE(testsupport::WaitUntil([&] { return app.Playlist()->GetCount() == 3; }));
  EXPECT_EQ((std::vector<std::string>{"file://" + home / "a.wav", "file://" + home / "b.wav", "file://" + home / "c.wav"}),
            app.Urls());
  EXPECT_EQ("LoadPlaylistFile: Playlist given to add to was not valid.\n", Run(":zimbrel.LoadPlaylistFile()").errors);
  // The command line's option shows the same dialog as OpenFiles; it does not count as acting.
  {
    CannedDialogs dialogs(home.dir, "folder " + home.dir + "\nselect a.wav\nok\n");
    StringArrayW words;
    words.Append(W(u"-openfiledialog"));
    EXPECT_FALSE(app.Gui().HandleCommandLine(words, 0));
  }
  ASSERT_TRUE(testsupport::WaitUntil([&] { return app.Playlist()->GetCount() == 4; }));
}

TEST_F(RootMethodTest, SetRasterizerNamesTheModeInForce) {
  QorPtr<IProcessorMode> processor;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_SurfaceModule, IID_ProcessorMode, processor.Out(), nullptr));
  const uint64_t kept = processor->GetProcessorMode();
  ASSERT_TRUE(processor->SetProcessorMode(0, 0));
  EXPECT_EQ("rasterizer=reference\n", Run(":zimbrel.SetRasterizer()").value);
  struct Case {
    const char* mode;
    const char* answer;
  } cases[] = {{"MMX", "rasterizer=mmx\n"}, {"nonsense", "rasterizer=mmx\n"}, {"sse", "rasterizer=sse\n"},
               {"pentium", "rasterizer=pentium\n"}};
  for (const Case& c : cases)
    EXPECT_EQ(c.answer, Run(std::string(":zimbrel.SetRasterizer(\"") + c.mode + "\")").value) << c.mode;
  // Back as it was for whatever runs after.
  processor->SetProcessorMode(static_cast<uint32_t>(kept), static_cast<uint32_t>(kept >> 32));
}

}  // namespace

// GuiObjectFixture: the GUI object in the test process over real services, as the application's
// start assembles them without a window: the script engine, the console, the language services
// over the build's language files, the interface enumerator over a folder of the fixture's own,
// the player context with its core (player and playlist "default", the core's script objects
// under ":zimbrel"), and the GUI object itself, initialised. Playback goes to a file sink. The
// language switch is recorded instead of rebuilding an application's table.
//
// Threading: built and taken down on the test's thread; the GUI object's worker runs meanwhile.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/managers/IPlaylistManager.h"
#include "core/player/IPlayer.h"
#include "core/playlist/IPlaylist.h"
#include "framework/foundation/QorClient.h"
#include "gui/app/GuiServices.h"
#include "gui/app/PlayerContext.h"
#include "gui/app/QuarnGui.h"
#include "gui/packages/InterfaceEnumerator.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"
#include "ioworks/languages/ILanguageServices.h"
#include "ioworks/prefs/IPrefs.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptEngine.h"

namespace guitest {

class GuiObjectFixture {
 public:
  explicit GuiObjectFixture(const std::string& folder) : m_folder(folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder + "/interfaces");
    setenv("ZB2_AUDIO_SINK", ("file:" + folder + "/sink.raw").c_str(), 1);
    gui::GuiServices& s = services;
    s.executableDirectory = testsupport::Wide(fs::path(ZB_ZIMBREL2_EXE).parent_path().string());
    QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, s.engine.Out(), nullptr);
    QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, s.console.Out(), nullptr);
    QorClient::CreateInstance(CLSID_IoWorksModule, IID_LanguageServices, s.languages.Out(), nullptr);
    s.quarnSection = Section("zimbrel/gui/quarn");
    if (s.quarnSection)
      s.quarnSection->SetStringW(W(u"interface_path"), testsupport::Wide(folder + "/interfaces"));
    if (s.languages) {
      const std::string pattern = fs::path(ZB_ZIMBREL2_EXE).parent_path().string() + "/lang/*.xml";
      s.languages->AddLanguageFiles(testsupport::Wide(pattern).Chars(), nullptr);
      StringArrayW english;
      english.Append(W(u"English"));
      s.languages->SetLanguageList(english);
    }
    s.setLanguages = [this](const StringArrayW& names) {
      chosenLanguages.clear();
      for (int i = 0; i < names.Count(); ++i) chosenLanguages.push_back(testsupport::Narrow(names[i]));
      return true;
    };
    s.SetGui(new gui::QuarnGui(s));
    s.enumerator = std::make_unique<gui::InterfaceEnumerator>(s);
    s.player = std::make_unique<gui::PlayerContext>(s);
    StringArrayW arguments;
    arguments.Append(W(u"zimbrel2"));
    started = s.engine && s.console && s.languages && s.Gui() && s.player->Start(arguments) && s.Gui()->Init();
    if (started) s.Gui()->StartWorker();
  }
  ~GuiObjectFixture() {
    gui::GuiServices& s = services;
    if (QorPtr<gui::QuarnGui> theGui = s.Gui()) theGui->StopWorker();
    s.enumerator.reset();
    if (s.player) s.player->Stop();
    s.player.reset();
    if (QorPtr<gui::QuarnGui> theGui = s.Gui()) {
      theGui->RemoveScriptObjects();
      theGui->Shutdown();
    }
    s.SetGui(nullptr);
    if (s.quarnSection) s.quarnSection->CloseSection();
    unsetenv("ZB2_AUDIO_SINK");
  }
  GuiObjectFixture(const GuiObjectFixture&) = delete;
  GuiObjectFixture& operator=(const GuiObjectFixture&) = delete;

  gui::QuarnGui& Gui() { return *services.Gui().Get(); }
  QorPtr<IPlayer> Player() {
    QorPtr<IPlayer> player;
    services.player->GetPlayer(&player, TString<unsigned short>());
    return player;
  }
  QorPtr<IPlaylist> Playlist(const char* name = "default") {
    QorPtr<IPlaylist> playlist;
    services.player->GetPlaylist(&playlist, testsupport::Wide(name));
    return playlist;
  }
  // The playlist's entries' addresses in their order.
  std::vector<std::string> Urls(const char* name = "default") {
    std::vector<std::string> urls;
    QorPtr<IPlaylist> playlist = Playlist(name);
    PlaylistItemInfoList infos;
    uint32_t version = 0;
    // The current list gives the entries' ids; their records give the addresses.
    if (!playlist || playlist->GetCurrentInfoList(&infos, &version) < 0 || playlist->GetUIDInfos(&infos) < 0)
      return urls;
    for (int i = 0; i < infos.Count(); ++i) urls.push_back(testsupport::Narrow(infos[i].url));
    return urls;
  }
  static QorPtr<IPrefs> Section(const char* path) {
    QorPtr<IPrefs> prefs;
    if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr) != kOk || !prefs ||
        prefs->OpenSection(testsupport::Wide(path).Chars(), true) < 0)
      return QorPtr<IPrefs>();
    return prefs;
  }

  gui::GuiServices services;
  bool started = false;
  std::vector<std::string> chosenLanguages;

 private:
  std::string m_folder;
};

// An interface package as a folder: index.zml with one interface of that unique name exporting
// its main window.
inline void WriteInterfaceFolder(const std::string& folder, const std::string& uniqueName) {
  std::filesystem::create_directories(folder);
  testsupport::WriteFileBytes(folder + "/index.zml",
                              "<?zml version=\"0.5\"?>\n<zml>\n<interface unique_name=\"" + uniqueName +
                                  "\"><exports><zimbrel2_frame name=\"main\" window=\"main\"/></exports>"
                                  "<window name=\"main\" offset=\"0,0,40,30\"/></interface>\n</zml>\n");
}

// A test xdg-open first in PATH while the object lives: it writes its argument count and its
// arguments, one a line, to the log.
class LoggingOpener {
 public:
  explicit LoggingOpener(const std::string& folder) : log(folder + "/opened.log") {
    namespace fs = std::filesystem;
    fs::create_directories(folder + "/bin");
    const std::string script = folder + "/bin/xdg-open";
    testsupport::WriteFileBytes(script, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } >> '" + log +
                                            "'\nexit 0\n");
    fs::permissions(script, fs::perms::owner_all);
    const char* path = getenv("PATH");
    m_path = path ? path : "";
    setenv("PATH", (folder + "/bin:" + m_path).c_str(), 1);
  }
  ~LoggingOpener() { setenv("PATH", m_path.c_str(), 1); }
  LoggingOpener(const LoggingOpener&) = delete;
  LoggingOpener& operator=(const LoggingOpener&) = delete;
  std::string Log() const { return testsupport::ReadFileBytes(log); }
  const std::string log;

 private:
  std::string m_path;
};

}  // namespace guitest

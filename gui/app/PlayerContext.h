// PlayerContext: the user interface's link to the player core. Its start makes the media core
// and the player and playlist "default" and associates them, hangs the core's script objects under
// ":zimbrel" (the containers "playlists" and "players", the player helper "player", "prefs" and
// "files") and restores the default playlist saved at the previous exit; its stop saves that
// playlist, shuts the core down and takes the script objects down again. Other parts of the
// interface find players and playlists by name through it (an empty name means "default").
//
// The saved playlist is Zimbrel.xpl in the program's settings folder (<application-data
// folder>/Team Zimbrel/<program>/, the program being the executable's name up to its first "."),
// read and written by the core's XPL loader while "saveplaylist" of "zimbrel/PlaylistServer" is
// true (written as true when missing). A save goes to "Zimbrel.xpl.tmp" first and replaces the
// file only once it is written in full and on the disk, so a program killed while it saves leaves
// the previous file whole; a save that fails is a console line at level 7.
//
// The remote option is the exact word "-r" followed by the host as the next word, "host" or
// "host:port" (the port decimal, or hexadecimal after "0x"): so "-repeat" and other words that
// begin with "-r" start normally. A host that does not resolve is a console line and a failed
// start; one that does makes the start ask the core for its remote face, which no module serves,
// so the player runs without a core.
//
// The context listens to the core: each player event becomes status texts on the GUI object's
// status hub ("Playing", "Playback failed: ...", "Seek", "Volume" ...; PlayerStatusTexts.cpp), and
// the window title follows player "default": its entry's title and state, or the program's name.
//
// Threading: Start and Stop on the GUI thread; the look-ups from any thread (the core's managers
// guard themselves).
//
// Ownership: the core and the script objects are held from Start to Stop; look-ups count what they
// hand out.
#pragma once

#include <vector>

#include "core/mediacore/ICoreListener.h"
#include "core/mediacore/IMediaCore.h"
#include "core/player/IPlayer.h"
#include "core/playlist/IPlaylist.h"
#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"

class IPlayerHelper;

namespace gui {

struct GuiServices;

// The "-r" option of an argument list: whether it was given, its host and its port (0 when none).
struct RemoteOption {
  bool given = false;
  TString<char> host;
  uint32_t port = 0;
};
RemoteOption FindRemoteOption(const StringArrayW& arguments);

class PlayerContext final : private ICoreListener {
 public:
  explicit PlayerContext(GuiServices& services);
  ~PlayerContext();
  PlayerContext(const PlayerContext&) = delete;
  PlayerContext& operator=(const PlayerContext&) = delete;

  // True when the core, the player "default" and the playlist "default" exist and are associated.
  bool Start(const StringArrayW& arguments);
  void Stop();

  // The player or playlist of that name ("default" for an empty one): the manager's Find answer;
  // out is cleared on failure.
  int GetPlayer(QorPtr<IPlayer>* out, const TString<unsigned short>& name) const;
  int GetPlaylist(QorPtr<IPlaylist>* out, const TString<unsigned short>& name) const;
  IMediaCore* Core() const { return m_core.Get(); }
  // Where the default playlist is kept.
  const TString<unsigned short>& SavedPlaylistPath() const { return m_savedPlaylist; }

  // "<program> <core version> (<build date>)", the program being the executable's name with its
  // first letter upper-cased.
  TString<unsigned short> GetProgramText() const;
  static TString<unsigned short> ProgramName();
  // A position as the seek line shows it: "%02d:%02d" below an hour, else "%d:%02d:%02d".
  static TString<unsigned short> TimeText(double seconds);
  // The window title from player "default": "<title> / <second title> [<state>]", "<title>
  // [<state>]", the entry's address or file name with the state, or the program's name.
  TString<unsigned short> TitleText() const;
  void RefreshTitle() const;
  // What one player event shows on the status hub (also called by the core's notification thread).
  void OnPlayerEvent(int32_t code, const TString<unsigned short>& text, IPlayer* player);

 private:
  bool StartCore(const StringArrayW& arguments);
  void HangScriptObjects(const StringArrayW& arguments);
  void TakeDownScriptObjects();
  bool SavingWanted() const;
  void LoadSavedPlaylist();
  void SavePlaylist();
  void OnCoreEvent(int32_t code, const TString<unsigned short>& text, IPlayer* player) override {
    OnPlayerEvent(code, text, player);
  }

  GuiServices& m_services;
  TString<unsigned short> m_savedPlaylist;
  uint32_t m_remoteAddress = 0;
  uint32_t m_remotePort = 0;
  bool m_remote = false;
  bool m_listening = false;
  QorPtr<IMediaCore> m_core;
  IPlayerHelper* m_helper = nullptr;  // counted; its script object is attached through Init
  // The objects hung under ":zimbrel", in the order they were hung.
  std::vector<QorPtr<IQorObject>> m_scriptObjects;
};

}  // namespace gui

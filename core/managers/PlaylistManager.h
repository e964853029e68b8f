// PlaylistManager: the media core's playlists by name (IPlaylistManager.h),
// with the idle-scan settings that every new playlist receives, kept in the
// preference section "zimbrel/PlaylistServer" ("IdleScan" "quick" or
// "thorough"; "StartIdleScanImmediately", true when absent).
#pragma once

#include "core/managers/IPlaylistManager.h"
#include "core/managers/NamedRegistry.h"

class IPrefs;

class PlaylistManager final : public NamedRegistry<IPlaylistManager, IPlaylist> {
 public:
  // Reads the idle-scan settings (with create); without the preference
  // service the defaults hold (quick, start immediately).
  PlaylistManager();
  // Writes the idle-scan settings back, then releases every playlist still
  // listed.
  ~PlaylistManager();

  int SetIdleScan(bool thorough, bool startImmediately) override;

  bool Thorough() const { return m_thorough; }
  bool StartImmediately() const { return m_startImmediately; }

 private:
  int CreateEngine(IPlaylist** out, NameOrigin origin) override;
  void OnAdded(IPlaylist*) override {}
  void OnRemoved(IPlaylist*) override {}

  bool m_thorough = false;
  bool m_startImmediately = true;
  IPrefs* m_prefs = nullptr;  // open on "zimbrel/PlaylistServer"
};

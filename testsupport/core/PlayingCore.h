// PlayingCore: the process's media core with a player and a playlist made for a test, as the
// program has them, to play media made at test time through the real chain: Open makes both by
// name, Queue puts one file in the playlist and gives it to the player, Close stops the player,
// removes both and shuts the core down (before the framework lets its libraries go, so that no
// player thread outlives its library).
//
// Threading: the test's thread.
#pragma once

#include <string>

#include "core/managers/IPlayerManager.h"
#include "core/managers/IPlaylistManager.h"
#include "core/mediacore/IMediaCore.h"
#include "core/player/IPlayer.h"
#include "core/playlist/IPlaylist.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"

namespace testsupport {

struct PlayingCore {
  bool Open(const std::string& playerName, const std::string& playlistName) {
    player = playerName;
    list = playlistName;
    void* made = nullptr;
    if (QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, &made, nullptr) != kOk || !made) return false;
    core = static_cast<IMediaCore*>(made);
    return core->GetPlayerManager()->Manipulate(Wide(player), true) == kOk &&
           core->GetPlayerManager()->Find(Wide(player), &thePlayer) == kOk &&
           core->GetPlaylistManager()->Manipulate(Wide(list), true) == kOk &&
           core->GetPlaylistManager()->Find(Wide(list), &playlist) == kOk;
  }
  bool Queue(const std::string& file) {
    PlaylistItemInfo item;
    item.SetUrl(Wide("file://" + file));
    PlaylistItemInfoList items;
    items.Append(item);
    return playlist && thePlayer && playlist->AddItems(items, kAfterLast, nullptr) == kOk &&
           thePlayer->SetAssociatedPlaylist(playlist) == kOk;
  }
  void Close() {
    if (thePlayer) {
      thePlayer->Stop(PlayerCall::kWait);
      thePlayer->Release();
      core->GetPlayerManager()->Manipulate(Wide(player), false);
    }
    if (playlist) {
      playlist->Release();
      core->GetPlaylistManager()->Manipulate(Wide(list), false);
    }
    if (core) {
      core->Shutdown();
      core->Release();
    }
    thePlayer = nullptr;
    playlist = nullptr;
    core = nullptr;
  }

  std::string player, list;
  IMediaCore* core = nullptr;
  IPlayer* thePlayer = nullptr;  // counted
  IPlaylist* playlist = nullptr;  // counted
};

}  // namespace testsupport

#include "gui/app/PlayerContext.h"

#include "core/managers/IPlayerManager.h"
#include "core/managers/IPlaylistManager.h"
#include "framework/foundation/QorClient.h"

namespace gui {

namespace {

const TString<unsigned short> kDefault(W(u"default"));

const TString<unsigned short>& OrDefault(const TString<unsigned short>& name) {
  return name.IsEmpty() ? kDefault : name;
}

}  // namespace

PlayerContext::PlayerContext(const TString<unsigned short>& executableDirectory)
    : m_executableDirectory(executableDirectory) {}

PlayerContext::~PlayerContext() { Stop(); }

bool PlayerContext::Start(const StringArrayW& arguments) {
  if (m_core) return true;
  QorPtr<IMediaCore> core;
  if (QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, core.Out(), nullptr) != kOk || !core) return false;
  m_core = core;
  if (arguments.Count() > 0) m_core->SetApplicationPath(arguments[0]);
  IPlaylistManager* playlists = m_core->GetPlaylistManager();
  IPlayerManager* players = m_core->GetPlayerManager();
  if (!playlists || !players) return false;
  playlists->Manipulate(kDefault, true);
  players->Manipulate(kDefault, true);
  QorPtr<IPlayer> player;
  QorPtr<IPlaylist> playlist;
  if (GetPlayer(&player, kDefault) < 0 || GetPlaylist(&playlist, kDefault) < 0) return false;
  return player->SetAssociatedPlaylist(playlist.Get()) >= 0;
}

void PlayerContext::Stop() {
  if (!m_core) return;
  m_core->Shutdown();
  m_core.Reset();
}

int PlayerContext::GetPlayer(QorPtr<IPlayer>* out, const TString<unsigned short>& name) const {
  out->Reset();
  IPlayerManager* players = m_core ? m_core->GetPlayerManager() : nullptr;
  if (!players) return kErrNotInitialized;
  IPlayer* found = nullptr;
  const int answer = players->Find(OrDefault(name), &found);
  if (answer >= 0 && found) *out = QorPtr<IPlayer>(found);
  return answer;
}

int PlayerContext::GetPlaylist(QorPtr<IPlaylist>* out, const TString<unsigned short>& name) const {
  out->Reset();
  IPlaylistManager* playlists = m_core ? m_core->GetPlaylistManager() : nullptr;
  if (!playlists) return kErrNotInitialized;
  IPlaylist* found = nullptr;
  const int answer = playlists->Find(OrDefault(name), &found);
  if (answer >= 0 && found) *out = QorPtr<IPlaylist>(found);
  return answer;
}

}  // namespace gui

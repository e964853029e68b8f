/*
 * Carries a playlist's changes to scripts as events. Make builds the object with its method table,
 * and Attach stores the playlist and registers this object as its listener. Batches then reach
 * OnPlaylistChanged, which builds a script value for each change and fires it through m_callbacks.
 * Detach ends the listening but keeps the stored playlist.
 */
#include "core/scriptobjects/ScriptPlaylistObject.h"

#include <new>

#include "core/playlist/IPlaylist.h"
#include "core/scriptobjects/ScriptPlaylistMethods.h"
#include "core/scriptobjects/ScriptValueForms.h"
#include "zml/script/IScriptData.h"

ScriptPlaylistObject* ScriptPlaylistObject::Make(IExtensionHost* host) {
  if (!host) return nullptr;
  ScriptPlaylistObject* made = new (std::nothrow) ScriptPlaylistObject(host);
  if (!made) return nullptr;
  if (!made->Build(u"Script Playlist Object", script_playlist::kMethods, script_playlist::kMethodCount)) {
    delete made;
    return nullptr;
  }
  return made;
}

int ScriptPlaylistObject::Attach(IPlaylist* playlist, IMediaCore*) {
  if (!playlist) return kErrInvalidParameter;
  // The object is part of one playlist: attaching it again listens again.
  IPlaylist* attached = nullptr;
  // On failure the exchange loads the stored pointer into attached, so the same playlist passes
  // and a different one is refused, even after Detach.
  if (!m_playlist.compare_exchange_strong(attached, playlist) && attached != playlist) return kErrAlreadyExists;
  playlist->SetListener(this, true, true);  // kErrAlreadyExists when it listens already
  return kOk;
}

int ScriptPlaylistObject::Detach() {
  IPlaylist* playlist = m_playlist.load();
  if (!playlist) return kErrNotFound;
  // m_playlist stays set, so Attached() remains true and a second Detach also answers kOk.
  playlist->SetListener(this, false, true);
  return kOk;
}

void ScriptPlaylistObject::OnPlaylistChanged(const PlaylistChangeList* changes) {
  if (!changes) return;
  using core_script::AppendText;
  using core_script::Text;
  LockGuard guard(m_delivery);
  for (const PlaylistChange& change : *changes) {
    const char* known = PlaylistChangeTypeName(change.type);
    Text name;
    name.AssignA(*known ? known : "unknown");
    QorPtr<IScriptObject> data = core_script::NewValue();
    IScriptData* value = core_script::DataOf(data.Get());
    // A change whose value cannot be made is dropped alone; the rest of the batch still fires.
    if (!value) continue;
    switch (change.type) {
      case PlaylistChangeType::kItemsAdded:
      case PlaylistChangeType::kItemsRemoved:
      case PlaylistChangeType::kItemsUpdated:
      case PlaylistChangeType::kItemsMoved: {
        IScriptData* ids = core_script::AppendValue(value, u"ids");
        // The null name leaves each UID an unnamed element of "ids".
        for (PlaylistUID uid : change.ids) AppendText(ids, nullptr, core_script::UidText(uid));
        if (change.type == PlaylistChangeType::kItemsAdded || change.type == PlaylistChangeType::kItemsMoved)
          AppendText(value, u"IDAfter", core_script::UidText(change.idAfter));
        break;
      }
      default:
        break;
    }
    AppendText(value, u"changetype", name);
    m_callbacks.Fire(name, data.Get());
  }
}

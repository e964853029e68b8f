/*
 * Joins the two managers to the outside: a player's event enters through OnEvent, waits in
 * m_events and leaves through Relay to the core listeners. Command sinks and the application path
 * are separate state, each under its own lock.
 */
#include "core/mediacore/MediaCoreObject.h"

#include "core/mediacore/ProxyPreferences.h"
#include "core/mediacore/ProxyPassword.h"
#include "ioworks/prefs/IPrefs.h"

MediaCoreObject::MediaCoreObject() : m_players(static_cast<IMediaCore*>(this), PlayerListenerFace()) {
  // Started only once all members are built, because Relay uses m_listeners from the queue's
  // thread.
  m_events.Start();
}

MediaCoreObject::~MediaCoreObject() {
  // Must come first: Relay reads m_listeners, which is destroyed after this body.
  m_events.Stop();
  LockGuard guard(m_sinkLock);
  // Drops only the list's reference, so a sink its caller still counts outlives the core.
  for (CommandSink* sink : m_sinks) sink->Release();
  m_sinks.RemoveAll();
}

int MediaCoreObject::SetApplicationPath(const TString<unsigned short>& path) {
  LockGuard guard(m_pathLock);
  m_applicationPath = path;
  return kOk;
}

int MediaCoreObject::GetApplicationPath(TString<unsigned short>* out) {
  if (!out) return kErrInvalidParameter;
  LockGuard guard(m_pathLock);
  *out = m_applicationPath;
  return kOk;
}

int MediaCoreObject::Shutdown() {
  // Players first, each by name (it shuts down and saves its settings), then
  // the playlists they played from. A removal that fails ends the walk rather
  // than trying the same name for ever.
  TString<unsigned short> name;
  // The first name is asked for afresh after each removal, so no position goes stale; with two
  // players the third FirstName ends the loop.
  while (m_players.FirstName(&name) && m_players.Manipulate(name, false) == kOk) {
  }
  while (m_playlists.FirstName(&name) && m_playlists.Manipulate(name, false) == kOk) {
  }
  return kOk;
}

int MediaCoreObject::GetVersion(TString<unsigned short>* out) {
  if (!out) return kErrInvalidParameter;
  out->AssignA(kCoreVersion);
  return kOk;
}

int MediaCoreObject::GetBuildDate(TString<unsigned short>* out) {
  if (!out) return kErrInvalidParameter;
  out->AssignA(kCoreBuildDate);
  return kOk;
}

TString<unsigned short>* MediaCoreObject::ScrambleProxyPassword(TString<unsigned short>* out,
                                                                const TString<unsigned short>& text, bool unscramble) {
  // The :: is needed, since the plain name would find this member instead of the free function.
  if (out) *out = unscramble ? UnscrambleProxyPassword(text) : ::ScrambleProxyPassword(text);
  return out;
}

int MediaCoreObject::ApplyProxySettings(INetStream* stream) {
  if (!stream) return kErrInvalidParameter;
  void* made = nullptr;
  // Without the preference service the stream is left as it is, which counts as success.
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &made, nullptr) != kOk || !made) return kOk;
  IPrefs* prefs = static_cast<IPrefs*>(made);
  ProxySettings settings;
  // The settings are a local, so the pointer is good only during the call.
  if (ReadProxySettings(prefs, &settings)) stream->SetProxy(&settings);
  prefs->Release();
  return kOk;
}

int MediaCoreObject::CreateCommandSink(ICoreCommandSink** out, int32_t id, int32_t, int32_t, int32_t, int32_t flag) {
  if (!out || id == 0 || flag == 0) return kErrInvalidParameter;
  *out = nullptr;
  CommandSink* sink = new (std::nothrow) CommandSink(id, flag);
  if (!sink) return kErrOutOfMemory;
  sink->AddRef();  // the list's
  LockGuard guard(m_sinkLock);
  if (!m_sinks.Append(sink)) {
    // This was the only reference, so the sink goes away, and the caller's pointer stays null.
    sink->Release();
    return kErrOutOfMemory;
  }
  sink->AddRef();  // the caller's
  *out = sink;
  return kOk;
}

int MediaCoreObject::RemoveCommandSink(ICoreCommandSink* sink) {
  if (!sink) return kErrInvalidParameter;
  LockGuard guard(m_sinkLock);
  for (int i = 0; i < m_sinks.Count(); ++i) {
    if (static_cast<ICoreCommandSink*>(m_sinks[i]) != sink) continue;
    m_sinks.RemoveAt(i);
    // Undoes both references from CreateCommandSink, after the entry has left the list; a sink
    // that is not listed loses none.
    sink->Release();  // the caller's
    sink->Release();  // the list's
    return kOk;
  }
  return kErrNotFound;
}

int MediaCoreObject::SetCoreListener(ICoreListener* listener, bool add) {
  return add ? m_listeners.Add(listener) : m_listeners.Remove(listener);
}

int MediaCoreObject::OnEvent(IPlayer* player, int32_t code, const TString<unsigned short>& text) {
  // The event owns a copy of the text because delivery happens after the player's call has
  // returned.
  std::unique_ptr<CoreEvent> event(new (std::nothrow) CoreEvent{code, text, player});
  m_events.Post(std::move(event));
  return kOk;
}

void MediaCoreObject::Relay(CoreEvent& event) {
  m_listeners.ForEach([&](ICoreListener* l, bool) { l->OnCoreEvent(event.code, event.text, event.player); });
}

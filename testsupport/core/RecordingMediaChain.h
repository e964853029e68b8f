// A media chain for the player's tests: it answers every slot of
// IMediaChain, records the calls that matter to a player as text, and keeps
// the state a chain would (stopped, playing, paused), calling its owner back
// where a real chain does: Start and Play take the owner's current entry and
// announce it (OnCurrentChanged), Play makes its UID current first.
//
// Script: Fail("Start", code) makes the next calls of a slot answer code (0
// puts it back); SetStreamInfo and SetProperty fill what the getters answer;
// Hold("Stop") makes the next call of the slot wait until Unhold() (so a
// test can queue requests behind a running one); OnCall("Start", f) runs f
// inside every call of the slot, on the caller's thread.
// EndOfEntry() does what a chain does when an entry has played out: it asks
// the owner to Advance and plays the next entry, or stops and tells the
// owner that nothing is current.
//
// Threading: any thread; calls are recorded under a lock and a test can wait
// for a call to arrive. The owner is called with the lock left.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "audio/system/modulebase/MediaSystemErrors.h"
#include "core/player/IMediaChain.h"
#include "core/player/IMediaChainOwner.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorObject.h"
#include "testsupport/TestSupport.h"

namespace coretest {

class RecordingMediaChain final : public QorObject<RecordingMediaChain, IMediaChain> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IMediaChain>(IID_MediaChain)};

  // The calls recorded so far, oldest first.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }
  // Only the calls whose name starts with one of the prefixes.
  std::vector<std::string> Calls(const std::vector<std::string>& prefixes) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> out;
    for (const std::string& c : m_calls)
      for (const std::string& p : prefixes)
        if (c.rfind(p, 0) == 0) {
          out.push_back(c);
          break;
        }
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.clear();
  }
  // Waits (at most 10 s) until a call with the prefix has come; false on time-out.
  bool WaitFor(const std::string& prefix) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(10), [&] {
      for (const std::string& c : m_calls)
        if (c.rfind(prefix, 0) == 0) return true;
      return false;
    });
  }
  void Fail(const std::string& slot, int code) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_failures[slot] = code;
  }
  void SetStreamInfo(const ChainStreamInfo& info) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stream = info;
  }
  void SetProperty(const std::string& name, double value) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_properties[name] = value;
  }
  int32_t State() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_state;
  }
  void Hold(const std::string& slot) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_held = slot;
    m_holding = false;
  }
  // Waits until the held call has come (at most 10 s); false on time-out.
  bool WaitUntilHeld() {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_holding; });
  }
  void Unhold() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_held.clear();
    m_changed.notify_all();
  }
  void OnCall(const std::string& slot, std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_hooks[slot] = std::move(hook);
  }
  IMediaChainOwner* Owner() { return m_owner; }
  IPlayer* OwnerPlayer() { return m_player; }

  // The entry played out: Advance and Play(0, 0) as a chain does, else Stop
  // and OnCurrentChanged(0).
  int EndOfEntry() {
    Record("EndOfEntry()");
    int rc = m_owner ? m_owner->Advance() : kErrNotInitialized;
    if (rc >= 0) return Play(kNoUID, 0);
    Stop();
    if (m_owner) m_owner->OnCurrentChanged(kNoUID);
    return rc;
  }

  // IMediaChain
  int SetOwnerPlayer(IPlayer* player) override {
    m_player = player;
    return kOk;
  }
  TString<unsigned short>* GetFileExtensions(TString<unsigned short>* out) override {
    if (out) out->AssignA("*.mp3*.wav");
    return out;
  }
  int GetFileTypes(FileTypeList* list) override {
    if (list) list->Append({testsupport::Wide("*.mp3"), testsupport::Wide("MPEG audio")});
    return kOk;
  }
  int SetOwner(IMediaChainOwner* owner) override {
    m_owner = owner;
    return kOk;
  }
  int GetPlaybackMethod(int32_t* method, double* seconds) override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (method) *method = m_method;
    if (seconds) *seconds = m_methodSeconds;
    return Failure("GetPlaybackMethod");
  }
  int SetPlaybackMethod(int32_t method, double seconds) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_method = method;
      m_methodSeconds = seconds;
    }
    Record("SetPlaybackMethod(" + std::to_string(method) + "," + Seconds(seconds) + ")");
    return kOk;
  }
  int Start(double seconds, ChainStartMode mode) override {
    Enter("Start");
    int rc = FailureOf("Start");
    int32_t state = State();
    if (rc == kOk && state == kChainPlaying) rc = MediaSystemError(kMsAlreadyInState);
    if (rc == kOk && state == kChainStopped) {
      PlaylistItemInfo item;
      rc = m_owner ? m_owner->GetCurrentItem(&item) : kErrNotInitialized;
      Record("Start(" + Seconds(seconds) + "," + std::to_string(static_cast<int>(mode)) + ") uid " +
             std::to_string(item.uid) + " -> " + std::to_string(rc));
      if (rc < 0) return rc;
      SetState(kChainPlaying);
      m_owner->OnCurrentChanged(item.uid);
      return kOk;
    }
    Record("Start(" + Seconds(seconds) + "," + std::to_string(static_cast<int>(mode)) + ") -> " + std::to_string(rc));
    if (rc == kOk) SetState(kChainPlaying);
    return rc;
  }
  int Stop() override {
    Enter("Stop");
    int rc = FailureOf("Stop");
    if (rc == kOk && State() == kChainStopped) rc = MediaSystemError(kMsAlreadyInState);
    Record("Stop() -> " + std::to_string(rc));
    if (rc == kOk) SetState(kChainStopped);
    return rc;
  }
  int Pause() override {
    Enter("Pause");
    int rc = FailureOf("Pause");
    if (rc == kOk && State() != kChainPlaying) rc = MediaSystemError(kMsWrongState);
    Record("Pause() -> " + std::to_string(rc));
    if (rc == kOk) SetState(kChainPaused);
    return rc;
  }
  int Play(PlaylistUID uid, double seconds) override {
    Enter("Play");
    int rc = FailureOf("Play");
    if (rc == kOk && uid != kNoUID && m_owner) rc = m_owner->SetCurrentUID(uid);
    PlaylistItemInfo item;
    if (rc == kOk && State() != kChainStopped) rc = m_owner ? m_owner->GetCurrentItem(&item) : kErrNotInitialized;
    Record("Play(" + std::to_string(uid) + "," + Seconds(seconds) + ") uid " + std::to_string(item.uid) + " -> " +
           std::to_string(rc));
    if (rc < 0) return rc;
    // Stopped: only the new current entry is told; playing: what is heard.
    PlaylistUID heard = State() == kChainStopped ? uid : item.uid;
    if (m_owner && heard != kNoUID) m_owner->OnCurrentChanged(heard);
    return kOk;
  }
  int SeekTime(double seconds, int32_t flag) override {
    Enter("SeekTime");
    int rc = FailureOf("SeekTime");
    if (rc == kOk && State() == kChainStopped) rc = MediaSystemError(kMsWrongState);
    Record("SeekTime(" + Seconds(seconds) + "," + std::to_string(flag) + ") -> " + std::to_string(rc));
    return rc;
  }
  int32_t GetState() override { return State(); }
  int SetVolume(double volume) override {
    Record("SetVolume(" + Seconds(volume) + ")");
    return kOk;
  }
  int SetBalance(double balance) override {
    Record("SetBalance(" + Seconds(balance) + ")");
    return kOk;
  }
  int ScanItem(const PlaylistItemInfo& info, ScanDepth depth, int32_t maxScanCost) override {
    Record("ScanItem(" + std::to_string(info.uid) + "," + std::to_string(static_cast<int>(depth)) + "," +
           std::to_string(maxScanCost) + ")");
    return FailureOf("ScanItem");
  }
  int DropPrepared() override { return kOk; }
  int GetStreamInfo(ChainStreamInfo* out) override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (out) {
      *out = m_stream;
      out->state = m_state;
    }
    return Failure("GetStreamInfo");
  }
  int GetString(const unsigned short*, TString<unsigned short>*) override { return FailureOf("GetString"); }
  int GetInt(const unsigned short* name, int32_t* out) override {
    double v = 0;
    int rc = Property(name, &v);
    if (rc == kOk && out) *out = static_cast<int32_t>(v);
    return rc;
  }
  int GetDouble(const unsigned short* name, double* out) override {
    double v = 0;
    int rc = Property(name, &v);
    if (rc == kOk && out) *out = v;
    return rc;
  }
  int EnumProperties(PropertyList*) override { return kOk; }
  int SetString(const unsigned short* name, const unsigned short* value) override {
    Record("SetString(" + testsupport::Narrow(TString<unsigned short>(name)) + "," +
           testsupport::Narrow(TString<unsigned short>(value)) + ")");
    return kOk;
  }
  int SetInt(const unsigned short* name, int32_t value) override {
    Record("SetInt(" + testsupport::Narrow(TString<unsigned short>(name)) + "," + std::to_string(value) + ")");
    return kOk;
  }
  int SetDouble(const unsigned short* name, double value) override {
    Record("SetDouble(" + testsupport::Narrow(TString<unsigned short>(name)) + "," + Seconds(value) + ")");
    return kOk;
  }
  int SetModulePrefs(IPrefs* prefs) override {
    Record(prefs ? "SetModulePrefs(prefs)" : "SetModulePrefs(null)");
    return kOk;
  }
  int Reserved28(int32_t, int32_t) override { return kOk; }
  int SendFilterMessage(const unsigned short* text, int32_t value) override {
    Record("SendFilterMessage(" + testsupport::Narrow(TString<unsigned short>(text)) + "," + std::to_string(value) +
           ")");
    return kOk;
  }
  int GetCurrentChain(IAudioChain** out, int32_t*) override {
    if (out) *out = nullptr;
    return kErrNotFound;
  }
  int UpdateItemInfo(PlaylistItemInfo* info) override {
    Record("UpdateItemInfo(" + std::to_string(info ? info->uid : 0) + ")");
    return FailureOf("UpdateItemInfo");
  }
  int SetPendingPosition(double seconds) override {
    Record("SetPendingPosition(" + Seconds(seconds) + ")");
    return kOk;
  }
  int Open(const PlaylistItemInfo&, int32_t, IAudioChain** out, int32_t, int32_t) override {
    if (out) *out = nullptr;
    return kErrNotImplemented;
  }
  int ItemInfoFromChain(PlaylistItemInfo*, IAudioChain*) override { return kErrNotImplemented; }
  int ReleasePendingPosition() override { return kOk; }

 private:
  friend QorObject;
  ~RecordingMediaChain() = default;

  static std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
  }
  void Record(const std::string& call) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(call);
    m_changed.notify_all();
  }
  // A held slot waits here; a hook runs here.
  void Enter(const std::string& slot) {
    std::function<void()> hook;
    {
      std::unique_lock<std::mutex> guard(m_lock);
      if (m_held == slot) {
        m_holding = true;
        m_changed.notify_all();
        m_changed.wait(guard, [&] { return m_held != slot; });
        m_holding = false;
      }
      auto it = m_hooks.find(slot);
      if (it != m_hooks.end()) hook = it->second;
    }
    if (hook) hook();
  }
  // With the lock held.
  int Failure(const std::string& slot) {
    auto it = m_failures.find(slot);
    return it == m_failures.end() ? kOk : it->second;
  }
  int FailureOf(const std::string& slot) {
    std::lock_guard<std::mutex> guard(m_lock);
    return Failure(slot);
  }
  void SetState(int32_t state) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_state = state;
  }
  int Property(const unsigned short* name, double* out) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_properties.find(testsupport::Narrow(TString<unsigned short>(name)));
    if (it == m_properties.end()) return kErrNotFound;
    *out = it->second;
    return kOk;
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_calls;
  std::map<std::string, int> m_failures;
  std::map<std::string, double> m_properties;
  std::map<std::string, std::function<void()>> m_hooks;
  std::string m_held;
  bool m_holding = false;
  ChainStreamInfo m_stream = {kChainStopped, 0, 0, -1.0, 0, 0.0, 1.0, 0.0};
  int32_t m_state = kChainStopped;
  int32_t m_method = kPlaybackNormal;
  double m_methodSeconds = 0.0;
  IMediaChainOwner* m_owner = nullptr;
  IPlayer* m_player = nullptr;
};

}  // namespace coretest

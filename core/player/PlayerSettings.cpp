// A player's settings in the preference store (its section is named by the
// player below the one the caller opens, "zimbrel/gui/player"), its DSP
// controls, and the properties of its own instances of the audio modules.
//
//   "Volume"                   double   kept within 0..1
//   "PlaybackMethod"           text     "Normal", "Seamless" or "Crossfade"
//   "SeamlessTransitionTime"   double   seconds, kept within 0..60
//   "CrossfadeTransitionTime"  double   seconds, kept within 0..60
//   "Repeat"                   text     "off", "all" or "one"
//   "Shuffle"                  bool
//
// Texts are matched without regard to case; one that matches nothing changes
// nothing, and an item that cannot be read leaves the value as it was.
#include <algorithm>
#include <functional>

#include "audio/system/contract/IAudioModule.h"
#include "core/player/PlayerEngine.h"
#include "core/player/PlayerErrors.h"
#include "framework/IQorLibrary.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"

namespace {

constexpr char16_t kVolume[] = u"Volume";
constexpr char16_t kPlaybackMethod[] = u"PlaybackMethod";
constexpr char16_t kSeamlessTime[] = u"SeamlessTransitionTime";
constexpr char16_t kCrossfadeTime[] = u"CrossfadeTransitionTime";
constexpr char16_t kRepeat[] = u"Repeat";
constexpr char16_t kShuffle[] = u"Shuffle";

const char16_t* const kMethodNames[] = {u"Normal", u"Seamless", u"Crossfade"};
// By repeat mode: 0 off, 1 all, 2 one.
const char16_t* const kRepeatNames[] = {u"off", u"all", u"one"};

bool Is(const TString<unsigned short>& text, const char16_t* name) {
  return CompareTextW(text.Chars(), W(name), false) == 0;
}

// Match's answer for a text that matches no name.
constexpr int kNoMatch = -1;

// The index of the name the text matches; kNoMatch for none.
template <size_t N>
int Match(const TString<unsigned short>& text, const char16_t* const (&names)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (Is(text, names[i])) return static_cast<int>(i);
  return kNoMatch;
}

}  // namespace

IPrefs* PlayerEngine::NewPrefs() {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &made, nullptr) != kOk) return nullptr;
  return static_cast<IPrefs*>(made);
}

int PlayerEngine::LoadSettings(IPrefs* prefs) {
  if (!prefs || !m_prefs) return kErrInvalidParameter;
  TString<unsigned short> name;
  GetName(&name);
  m_prefs->CopyFrom(prefs);
  int rc = m_prefs->OpenSection(name.Chars(), true);
  if (rc < 0) return rc;
  LoadDspControls();
  if (m_chain) m_chain->SetModulePrefs(m_prefs);

  double volume = 0;
  if (m_prefs->GetDouble(W(kVolume), volume) == kOk) {
    volume = std::clamp(volume, 0.0, 1.0);
    {
      LockGuard guard(m_playlistLock);
      m_volume = volume;
    }
    if (m_chain) m_chain->SetVolume(volume);
  }
  double seconds = 0;
  if (m_prefs->GetDouble(W(kSeamlessTime), seconds) == kOk)
    m_seamlessSeconds = std::clamp(seconds, 0.0, kMaxTransitionSeconds);
  if (m_prefs->GetDouble(W(kCrossfadeTime), seconds) == kOk)
    m_crossfadeSeconds = std::clamp(seconds, 0.0, kMaxTransitionSeconds);

  TString<unsigned short> text;
  m_prefs->EnsureStringW(W(kPlaybackMethod), TString<unsigned short>(W(kMethodNames[kPlaybackNormal])));
  m_prefs->GetStringW(W(kPlaybackMethod), text);
  const int method = Match(text, kMethodNames);
  if (m_chain && method == kPlaybackNormal) m_chain->SetPlaybackMethod(kPlaybackNormal, -1);
  if (m_chain && method == kPlaybackSeamless) m_chain->SetPlaybackMethod(kPlaybackSeamless, m_seamlessSeconds);
  if (m_chain && method == kPlaybackCrossfade) m_chain->SetPlaybackMethod(kPlaybackCrossfade, m_crossfadeSeconds);

  m_prefs->EnsureStringW(W(kRepeat), TString<unsigned short>(W(kRepeatNames[kRepeatOff])));
  m_prefs->GetStringW(W(kRepeat), text);
  const int repeat = Match(text, kRepeatNames);
  if (repeat != kNoMatch) SetRepeat(repeat);

  bool shuffle = false;
  m_prefs->GetBool(W(kShuffle), shuffle);
  SetShuffle(shuffle);
  return kOk;
}

int PlayerEngine::SaveSettings(IPrefs* prefs) {
  if (!prefs) return kErrInvalidParameter;
  IPrefs* section = NewPrefs();
  if (!section) return kErrNotInitialized;
  TString<unsigned short> name;
  GetName(&name);
  section->CopyFrom(prefs);
  int rc = section->OpenSection(name.Chars(), true);
  if (rc < 0) {
    section->Release();
    return rc;
  }
  double volume;
  bool shuffle;
  int32_t repeat;
  {
    LockGuard guard(m_playlistLock);
    volume = m_volume;
    shuffle = m_shuffle;
    repeat = m_repeat;
  }
  section->SetDouble(W(kVolume), volume);
  int32_t method = kPlaybackNormal;
  double methodSeconds = 0;
  if (m_chain && m_chain->GetPlaybackMethod(&method, &methodSeconds) >= 0) {
    section->SetDouble(W(kSeamlessTime), m_seamlessSeconds);
    section->SetDouble(W(kCrossfadeTime), m_crossfadeSeconds);
    const int named = method == kPlaybackSeamless || method == kPlaybackCrossfade ? method : kPlaybackNormal;
    section->SetStringW(W(kPlaybackMethod), TString<unsigned short>(W(kMethodNames[named])));
  }
  if (repeat >= kRepeatOff && repeat <= kRepeatOne)
    section->SetStringW(W(kRepeat), TString<unsigned short>(W(kRepeatNames[repeat])));
  section->SetBool(W(kShuffle), shuffle);
  section->Release();
  return kOk;
}

// DSP controls ----------------------------------------------------------------

// Every member of the DSP-controls category that takes the player's section.
// A second load drops the controls of the first (each is detached) before
// it makes new ones.
void PlayerEngine::LoadDspControls() {
  DropDspControls();
  IQorLibrary* library = nullptr;
  if (!QorClient::GetLibrary(&library)) return;
  int count = 0;
  if (library->GetAnalogCount(CATID_DspControls, &count) == kOk) {
    for (int i = 0; i < count; ++i) {
      Guid clsid = kNullGuid;
      if (library->GetAnalog(CATID_DspControls, i, &clsid, nullptr) != kOk) continue;
      void* made = nullptr;
      if (QorClient::CreateInstance(clsid, IID_DspControl, &made, nullptr) != kOk || !made) continue;
      IDspControl* control = static_cast<IDspControl*>(made);
      if (control->LoadSettings(m_prefs) >= 0) {
        LockGuard guard(m_dspLock);
        if (m_dspControls.Append(control)) continue;
      }
      control->Release();
    }
  }
  library->Release();
}

void PlayerEngine::DropDspControls() {
  TArray<IDspControl*> gone;
  {
    LockGuard guard(m_dspLock);
    gone.Swap(m_dspControls);
  }
  for (IDspControl* c : gone) {
    c->Detach();
    c->Release();
  }
}

int PlayerEngine::DspControlCount() {
  LockGuard guard(m_dspLock);
  return m_dspControls.Count();
}

int PlayerEngine::QueryDspControl(const Guid& iid, void** out) {
  LockGuard guard(m_dspLock);
  for (IDspControl* c : m_dspControls)
    if (c->QueryInterface(iid, out, false, nullptr) == kOk) return kOk;
  if (out) *out = nullptr;
  return kErrNotFound;
}

int PlayerEngine::AttachSettings(IScriptObject* parent) {
  LockGuard guard(m_dspLock);
  int rc = kOk;
  for (IDspControl* c : m_dspControls) rc = c->AttachToScriptObject(parent);
  return rc;
}

// Module properties -----------------------------------------------------------

int PlayerEngine::GetModuleNames(StringArray<unsigned short>* out) {
  return m_owner ? m_owner->GetModuleNames(out) : kErrNotFound;
}

int PlayerEngine::SetModuleListener(IModuleListListener* listener, bool add) {
  return m_owner ? m_owner->SetModuleListListener(listener, add) : kErrNotFound;
}

// The player's own instance of the module (made with the settings of its
// section below the player's, and kept in the manager's cache under the
// player's name), handed with that section to use.
int PlayerEngine::WithModule(const unsigned short* module, const std::function<int(IModuleSettings*, IPrefs*)>& use) {
  if (!m_owner || !module) return kErrNotFound;
  IPrefs* section = NewPrefs();
  if (!section) return kErrNotInitialized;
  if (m_prefs) section->CopyFrom(m_prefs);
  int rc = section->OpenSection(module, true);
  TString<unsigned short> key;
  GetName(&key);
  IQorObject* instance = nullptr;
  if (rc >= 0) rc = m_owner->GetModule(TString<unsigned short>(module), key, section, &instance);
  IModuleSettings* settings = nullptr;
  if (rc >= 0 && instance->QueryInterface(IID_ModuleSettings, reinterpret_cast<void**>(&settings), false, nullptr) < 0)
    rc = kErrNotFound;
  if (rc >= 0) rc = use(settings, section);
  if (instance) instance->Release();
  section->Release();
  return rc;
}

int PlayerEngine::GetModuleString(const unsigned short* module, const unsigned short* property,
                                  TString<unsigned short>* out) {
  return WithModule(module, [&](IModuleSettings* s, IPrefs*) { return s->GetString(property, out); });
}

int PlayerEngine::GetModuleDouble(const unsigned short* module, const unsigned short* property, double* out) {
  return WithModule(module, [&](IModuleSettings* s, IPrefs*) { return s->GetDouble(property, out); });
}

int PlayerEngine::GetModuleInt(const unsigned short* module, const unsigned short* property, int32_t* out) {
  return WithModule(module, [&](IModuleSettings* s, IPrefs*) { return s->GetInt(property, out); });
}

// A set is saved with the module's settings and, when both succeed, goes to
// every chain of the player at once.
int PlayerEngine::SetModuleString(const unsigned short* module, const unsigned short* property,
                                  const unsigned short* value) {
  return WithModule(module, [&](IModuleSettings* s, IPrefs* section) {
    int rc = s->SetString(property, value);
    if (rc >= 0) rc = s->SaveSettings(section);
    if (rc >= 0 && m_chain) m_chain->SetString(property, value);
    return rc;
  });
}

int PlayerEngine::SetModuleDouble(const unsigned short* module, const unsigned short* property, double value) {
  return WithModule(module, [&](IModuleSettings* s, IPrefs* section) {
    int rc = s->SetDouble(property, value);
    if (rc >= 0) rc = s->SaveSettings(section);
    if (rc >= 0 && m_chain) m_chain->SetDouble(property, value);
    return rc;
  });
}

int PlayerEngine::SetModuleInt(const unsigned short* module, const unsigned short* property, int32_t value) {
  return WithModule(module, [&](IModuleSettings* s, IPrefs* section) {
    int rc = s->SetInt(property, value);
    if (rc >= 0) rc = s->SaveSettings(section);
    if (rc >= 0 && m_chain) m_chain->SetInt(property, value);
    return rc;
  });
}

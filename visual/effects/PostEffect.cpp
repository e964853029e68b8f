/*
 * Runs up to four picture effects (fade, blur, smoke and zoom) over a surface, steered by values
 * that can be set by name, loaded from stored settings or reloaded on a text message. Each of
 * these routes changes the same m_values under m_lock, and Apply takes a copy of it per call, so a
 * change shows from the next call on. Stored reals are clamped into range while SetDouble refuses
 * those outside it, which keeps fade within 0 to 1 and zoom within -1 to 1.
 */
#include "visual/effects/PostEffect.h"

#include <algorithm>
#include <cmath>

#include "audio/system/modulebase/PropertyTable.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "surface/ISurface.h"
#include "surface/ISurfaceEffects.h"

namespace visual {

namespace {

struct Row {
  uint32_t flags;
  const char16_t* name;
  const char16_t* help;
};
// Only EnumProperties reads this table. The getters and setters compare names themselves, so a new
// property needs a row here and a branch there.
constexpr Row kRows[] = {
    {0x31, u"modulename", u"the name of this visual component"},
    {0x31, u"moduledescription", u"the human readable name of this visual component"},
    {0x31, u"modulecopyright", u"the owner of the copyright of this visual component"},
    {0x33, u"moduleversion", u"the revision number of this visual component"},
    {0x32, u"iscumulative",
     u"whether this effect expects the visual to be writing over the previously used buffer (true) or a fresh black "
     u"buffer (false)"},
    {0x43, u"fade", u"a floating point value between 0 to 1; determines how fast the contents of the buffer fades"},
    {0x42, u"blur", u"a boolean value; when true, the visual buffer is blurred"},
    {0x42, u"smoke", u"a boolean value; when true, the visual buffer is blurred vertically away from the centre-line"},
    {0x43, u"zoom",
     u"a floating point value between -1 and 1; 0 means no effect, -1 means zoom inwards fast, 1 means zoom outwards "
     u"fast"},
};

// The fade's strength: (1 - fade) x 7 truncated, at least 1. Exact for the sevenths the settings
// page sets (4/7 gives 3.0 in binary too).
uint32_t FadeStrength(double fade) { return uint32_t(std::max(1.0, std::trunc((1.0 - fade) * 7.0))); }

// A stored real read into value, clamped into [low, high]; a missing or unreadable one (not a
// number included) keeps value.
void ReadReal(IPrefs* prefs, const char16_t* key, double low, double high, double* value) {
  double stored = 0;
  // The explicit test is needed because std::clamp hands back not a number unchanged: both its
  // comparisons are false.
  if (prefs->GetDouble(W(key), stored) != kOk || std::isnan(stored)) return;
  *value = std::clamp(stored, low, high);
}

void ReadFlag(IPrefs* prefs, const char16_t* key, bool* value) {
  bool stored = false;
  if (prefs->GetBool(W(key), stored) == kOk) *value = stored;
}

}  // namespace

// When the instance cannot be made the object still works: LoadSettings then skips its copy and
// the reload message changes nothing.
PostEffect::PostEffect() {
  void* prefs = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &prefs, nullptr) >= 0)
    m_prefs = static_cast<IPrefs*>(prefs);
}

PostEffect::~PostEffect() {
  if (m_prefs) m_prefs->Release();
}

// Takes no lock, since the texts are constants and m_values is not touched.
int PostEffect::GetString(const unsigned short* name, TString<unsigned short>* out) {
  if (!out) return kErrInvalidParameter;
  const char16_t* text = nullptr;
  if (NameIs(name, u"modulename")) text = u"Zimbrel1VisPostEffect";
  if (NameIs(name, u"moduledescription")) text = u"Zimbrel1-style visual post-effects";
  if (NameIs(name, u"modulecopyright")) text = u"Copyright (c) 2002 Team Zimbrel";
  if (!text) return kErrNotFound;
  return out->Assign(W(text)) ? kOk : kErrOutOfMemory;
}

int PostEffect::GetBool(const unsigned short* name, int32_t* out) {
  if (!out) return kErrInvalidParameter;
  LockGuard guard(m_lock);
  if (NameIs(name, u"iscumulative"))
    *out = 1;
  else if (NameIs(name, u"blur"))
    *out = m_values.blur ? 1 : 0;
  else if (NameIs(name, u"smoke"))
    *out = m_values.smoke ? 1 : 0;
  else
    return kErrNotFound;
  return kOk;
}

int PostEffect::GetDouble(const unsigned short* name, double* out) {
  if (!out) return kErrInvalidParameter;
  LockGuard guard(m_lock);
  if (NameIs(name, u"moduleversion"))
    *out = 1.0;
  else if (NameIs(name, u"fade"))
    *out = m_values.fade;
  else if (NameIs(name, u"zoom"))
    *out = m_values.zoom;
  else
    return kErrNotFound;
  return kOk;
}

int PostEffect::EnumProperties(PropertyList* list) {
  if (!list) return kErrInvalidParameter;
  for (const Row& row : kRows) {
    const int rc = AppendProperty(list, row.flags, row.name, row.help);
    if (rc < 0) return rc;
  }
  return kOk;
}

int PostEffect::SetString(const unsigned short*, const unsigned short*) { return kErrNotFound; }

// The name iscumulative can be read through GetBool but has no branch here, so setting it answers
// kErrNotFound.
int PostEffect::SetBool(const unsigned short* name, int32_t value) {
  LockGuard guard(m_lock);
  if (NameIs(name, u"blur"))
    m_values.blur = value != 0;
  else if (NameIs(name, u"smoke"))
    m_values.smoke = value != 0;
  else
    return kErrNotFound;
  return kOk;
}

// The lower bound depends on the name: -0.5 is taken for zoom but answers kErrOutOfRange for fade,
// and the old value stays.
int PostEffect::SetDouble(const unsigned short* name, double value) {
  LockGuard guard(m_lock);
  double* target = nullptr;
  double low = 0;
  if (NameIs(name, u"fade")) target = &m_values.fade;
  if (NameIs(name, u"zoom")) {
    target = &m_values.zoom;
    low = -1;
  }
  if (!target) return kErrNotFound;
  if (!(value >= low && value <= 1.0)) return kErrOutOfRange;  // not a number too
  *target = value;
  return kOk;
}

// Both callers hold m_lock. A key that cannot be read keeps its current value, so a partial set of
// settings is merged into the present ones.
void PostEffect::ReadFrom(IPrefs* prefs) {
  ReadReal(prefs, u"Fade", 0.0, 1.0, &m_values.fade);
  ReadFlag(prefs, u"Blur", &m_values.blur);
  ReadFlag(prefs, u"Smoke", &m_values.smoke);
  ReadReal(prefs, u"Zoom", -1.0, 1.0, &m_values.zoom);
}

int PostEffect::LoadSettings(IPrefs* prefs) {
  if (!prefs) return kErrInvalidParameter;
  LockGuard guard(m_lock);
  // m_prefs gets the settings too because the reload message reads from there, not from the
  // caller's object.
  if (m_prefs) m_prefs->CopyFrom(prefs);
  ReadFrom(prefs);
  return kOk;
}

// The key names must stay those ReadFrom uses, or saved values are not found again.
int PostEffect::SaveSettings(IPrefs* prefs) {
  if (!prefs) return kErrInvalidParameter;
  LockGuard guard(m_lock);
  prefs->SetDouble(W(u"Fade"), m_values.fade);
  prefs->SetBool(W(u"Blur"), m_values.blur);
  prefs->SetBool(W(u"Smoke"), m_values.smoke);
  prefs->SetDouble(W(u"Zoom"), m_values.zoom);
  return kOk;
}

// Answers kOk for unknown messages as well.
int PostEffect::SendFilterMessage(const unsigned short* text, int32_t) {
  if (!NameIs(text, u"reloadzb1vissettings")) return kOk;
  LockGuard guard(m_lock);
  if (m_prefs) ReadFrom(m_prefs);
  return kOk;
}

bool PostEffect::Apply(ISurface* surface) {
  if (!surface) return false;
  Values v;
  {
    // The lock covers only the copy, so setters need not wait while the effects run.
    LockGuard guard(m_lock);
    v = m_values;
  }
  TRect clip{};
  surface->GetClip(&clip);
  // The clip's size moved to the origin: a clip from 10 to 110 across gives 0 to 100.
  const TRect area{0, 0, clip.right - clip.left, clip.bottom - clip.top};
  // The |= below evaluates its right side every time, so a later effect still runs after an
  // earlier one succeeded; || would skip it.
  bool ran = false;
  // A fade of 0.5 gives strength 3 (3.5 truncated), and a fade of 1 gives 0, raised to 1.
  if (v.fade != 0)
    ran |= surface->ApplyEffect(&area, nullptr, kEffectFade, EffectValue(FadeStrength(v.fade)), 0, nullptr);
  if (v.blur) ran |= surface->ApplyEffect(&area, nullptr, kEffectBoxBlur, EffectValue(3), 0, nullptr);
  if (v.smoke) {
    // The halves meet at middle without a gap: a height of 101 gives 50 rows above and 51 below.
    const int32_t middle = (area.top + area.bottom) / 2;
    const TRect upper{area.left, area.top, area.right, middle};
    const TRect lower{area.left, middle, area.right, area.bottom};
    ran |= surface->ApplyEffect(&upper, &upper, kEffectRise, nullptr, 0, nullptr);
    ran |= surface->ApplyEffect(&lower, &lower, kEffectFall, nullptr, 0, nullptr);
  }
  // Every zoom but 0 zooms, those between 0 and 1 (the default among them) too.
  if (v.zoom != 0) {
    // Scales the range to -32 to 32; the default-sized fractions survive, as 0.25 becomes 8.0.
    ZoomParams zoom{v.zoom * 32.0};
    ran |= surface->ApplyEffect(&area, &area, kEffectZoom, &zoom, 0, nullptr);
  }
  return ran;
}

}  // namespace visual

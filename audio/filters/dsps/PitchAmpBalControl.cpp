/*
 * Keeps three playback values in an array behind one lock and connects them to the preference
 * store and to scripts. LoadSettings opens the section and fills the array; after that, a Set
 * changes the array and the section together under the lock and notifies once it is released.
 * Script calls arrive through two handlers shared by the method table: the table's selector picks
 * the value, and the handlers use the same interface as native callers.
 */
#include "audio/filters/dsps/PitchAmpBalControl.h"

#include <iterator>

#include "audio/filters/dsps/DspControlScript.h"
#include "audio/filters/dsps/DspControlTexts.h"
#include "framework/foundation/ScriptArguments.h"
#include "ioworks/prefs/IPrefs.h"

namespace {

using Value = PitchAmpBalControl::Value;

constexpr char16_t kSection[] = u"pitchampbal";
// The stored names, by value.
constexpr const char16_t* kNames[] = {u"pitch", u"amplification", u"balance"};
// Indexed by Value like the names and ranges, so a new value needs an entry in each table. The
// member initialisers in the header repeat these numbers for a control that was never loaded.
constexpr double kDefaults[] = {1.0, 1.0, 0.0};
// What the script setters accept, by value (inclusive).
struct Range {
  double low, high;
};
constexpr Range kScriptRanges[] = {{0.125, 8.0}, {0.125, 8.0}, {-1.0, 1.0}};

// Both handlers test this before they use the selector, which indexes kScriptRanges.
bool IsValue(int32_t selector) { return selector >= 0 && selector < PitchAmpBalControl::kValueCount; }

QorPtr<IPitchAmpBalControl> Control(ScriptCallContext* context) {
  return dsp_script::Called<IPitchAmpBalControl>(context, IID_PitchAmpBalControl);
}

// GetPitch, GetAmplification, GetBalance by selector.
int GetMethod(ScriptCallContext* context) {
  if (dsp_script::ArgumentCount(context) > 0 || !IsValue(context->selector)) return kScriptBadArguments;
  QorPtr<IPitchAmpBalControl> control = Control(context);
  if (!control) return kScriptReported;
  double value = 0;
  switch (context->selector) {
    case PitchAmpBalControl::kPitch:
      control->GetPitch(&value);
      break;
    case PitchAmpBalControl::kAmplification:
      control->GetAmplification(&value);
      break;
    // IsValue has already limited the selector to three values, so only kBalance gets here.
    default:
      control->GetBalance(&value);
      break;
  }
  dsp_script::SetResult(context, dsp_script::GeneralText(value));
  return kOk;
}

// SetPitch, SetAmplification, SetBalance by selector.
int SetMethod(ScriptCallContext* context) {
  double value = 0;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("D"), &value) < 1 || !IsValue(context->selector))
    return kScriptBadArguments;
  QorPtr<IPitchAmpBalControl> control = Control(context);
  if (!control) return kScriptReported;
  const Range& range = kScriptRanges[context->selector];
  // Negated so that NaN is refused too, since both comparisons are false for it. For pitch, 8.0
  // passes and 8.01 is reported.
  if (!(value >= range.low && value <= range.high)) {
    dsp_script::Report(context, dsp_texts::kOutOfRange);
    return kScriptReported;
  }
  switch (context->selector) {
    case PitchAmpBalControl::kPitch:
      control->SetPitch(value);
      break;
    case PitchAmpBalControl::kAmplification:
      control->SetAmplification(value);
      break;
    default:
      control->SetBalance(value);
      break;
  }
  dsp_script::SetResult(context, dsp_texts::kSet);
  return kOk;
}

// The help keys as they are stored (one of them misspelt).
constexpr DspScriptMethod kMethods[] = {
    {u"GetPitch", u"/zimbrel/help/pab/GetPitch", &GetMethod, PitchAmpBalControl::kPitch},
    {u"SetPitch", u"/zimbrel/help/pab/SetPitch", &SetMethod, PitchAmpBalControl::kPitch},
    {u"GetAmplification", u"/zimbrel/help/pab/GetAmplification", &GetMethod, PitchAmpBalControl::kAmplification},
    {u"SetAmplification", u"/zimbrel/help/pab/SetAmplfication", &SetMethod, PitchAmpBalControl::kAmplification},
    {u"GetBalance", u"/zimbrel/help/pab/GetBalance", &GetMethod, PitchAmpBalControl::kBalance},
    {u"SetBalance", u"/zimbrel/help/pab/SetBalance", &SetMethod, PitchAmpBalControl::kBalance},
    {u"RegisterChangeCallback", u"/zimbrel/help/pab/RegisterChangeCallback", &dsp_script::ChangeCallbackMethod,
     dsp_script::kRegister},
    {u"UnregisterChangeCallback", u"/zimbrel/help/pab/UnregisterChangeCallback", &dsp_script::ChangeCallbackMethod,
     dsp_script::kUnregister},
};

}  // namespace

bool PitchAmpBalControl::Init() {
  return m_parts.Init(this, u"PitchAmpBal", u"Pitch/Amplification/Balance Control Object", kMethods,
                      int(std::size(kMethods)));
}

// A missing value keeps its default; stored values are taken as they are
// (the filter checks the ranges when it reads them).
int PitchAmpBalControl::LoadSettings(IPrefs* prefs) {
  LockGuard guard(m_valueLock);
  const int rc = m_parts.OpenSection(prefs, kSection);
  // On failure the values and m_loaded stay as they were.
  if (rc < 0) return rc;
  for (int i = 0; i < kValueCount; ++i) {
    double stored = 0;
    // The fallback is the default, not the current member, so loading again also resets a value
    // that the section lacks.
    m_values[i] = m_parts.Prefs()->GetDouble(W(kNames[i]), stored) == kOk ? stored : kDefaults[i];
  }
  m_loaded = true;
  return kOk;
}

int PitchAmpBalControl::Get(Value which, double* out) {
  LockGuard guard(m_valueLock);
  // A null out is accepted and still answers kOk.
  if (out) *out = m_values[which];
  return kOk;
}

int PitchAmpBalControl::Set(Value which, double value) {
  {
    LockGuard guard(m_valueLock);
    m_values[which] = value;
    // Before the first successful load there is no section to write to, so the value lives in
    // memory only and a later load replaces it.
    if (m_loaded) m_parts.Prefs()->SetDouble(W(kNames[which]), value);
  }
  // Called after the block has released the lock, so a listener can read the control, even from
  // another thread, without blocking.
  Tell(dsp_texts::kValChanged, nullptr);
  return kOk;
}

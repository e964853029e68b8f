/*
 * Keeps an editable copy of the equalizer's bands and exposes it to scripts and native callers. A
 * script call enters through kMethods, has its arguments checked, fetches the peer interface and
 * ends in one of the EqualizerControl methods below. A change there is validated, applied to
 * m_bands under m_bandLock, written to the preference section once settings were loaded, and
 * announced only after the lock is left. The script functions hold no state of their own, so
 * native callers meet the same range checks as scripts.
 */
#include "audio/filters/dsps/EqualizerControl.h"

#include <charconv>
#include <iterator>

#include "audio/filters/dsps/DspControlScript.h"
#include "audio/filters/dsps/DspControlTexts.h"
#include "audio/filters/dsps/EqualizerBands.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "ioworks/prefs/IPrefs.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptObject.h"

namespace {

using dsp_script::Text;

constexpr char16_t kSection[] = u"equalizer";
constexpr char16_t kNumBands[] = u"NumBands";
constexpr char16_t kBandWidth[] = u"BandWidth";
constexpr char16_t kFrequency[] = u"Frequency";
constexpr char16_t kGain[] = u"Gain";
// The members of one band of GetEQData and SetEQData, in this order.
constexpr char16_t kFrequencyMember[] = u"frequency";
constexpr char16_t kBandwidthMember[] = u"bandwidth";
constexpr char16_t kGainMember[] = u"gain";

bool Within(double v, double low, double high) { return v >= low && v <= high; }  // false for NaN

// Both ends of each range are allowed. A width of 0 therefore passes, and ComputeCoefficients
// leaves such a band inactive.
bool IsValidBand(const EqualizerBandParams& b) {
  return Within(b.frequency, 0.0, kMaxBandHz) && Within(b.width, 0.0, kMaxBandHz) && Within(b.gain, -1.0, 1.0);
}

bool IsValidCount(int32_t n) { return n >= kMinControlBands && n <= kMaxControlBands; }

// Drops coefficients and histories: the control stores only what the preference section holds.
std::vector<EqualizerBandParams> ParamsOf(const BandList& bands) {
  std::vector<EqualizerBandParams> out;
  out.reserve(bands.size());
  for (const EqualizerBand& b : bands) out.push_back({b.frequency, b.width, b.gain});
  return out;
}

// Values stay in band order, so entry i of each written list describes the same band; ReadList
// relies on that when it pairs them again.
TArray<double> Column(const std::vector<EqualizerBandParams>& bands, double EqualizerBandParams::*field) {
  TArray<double> values;
  for (const EqualizerBandParams& b : bands) values.Append(b.*field);
  return values;
}

// The shortest decimal text that reads back as exactly this double, so a
// band handed out by GetEQData and given back to SetEQData is the same band
// (and the running filter, finding the same centre and width, keeps its
// history). Integral values have no point: 16537.5, 11025, 0. Six significant
// digits ("%g") would not do: 12403.125 would read back as 12403.1, and every
// round trip through a script would move the band and restart its filter.
Text ExactText(double v) {
  // The shortest form of a double takes at most 24 characters, so 32 are enough. to_chars writes
  // no terminator, which is why the length is passed on; a failed conversion gives an empty text.
  char buffer[32];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
  Text text;
  text.AssignA(buffer, r.ec == std::errc() ? int(r.ptr - buffer) : 0);
  return text;
}

// Null in gives null out, so callers can wrap a lookup or AddElement directly and test only the
// result.
IScriptData* DataOf(IScriptObject* object) {
  return object ? static_cast<IScriptData*>(object->QueryScriptInterface(IID_ScriptData)) : nullptr;
}

// Script methods ---------------------------------------------------------------

QorPtr<IDspControlPeer> Peer(ScriptCallContext* context) {
  // The script methods answer a null peer with kScriptReported and add no report of their own.
  return dsp_script::Called<IDspControlPeer>(context, IID_DspControlPeer);
}

int GetNumBandsMethod(ScriptCallContext* context) {
  if (dsp_script::ArgumentCount(context) > 0) return kScriptBadArguments;
  QorPtr<IDspControlPeer> eq = Peer(context);
  if (!eq) return kScriptReported;
  Text text;
  text.Format(W(u"%d"), eq->GetNumBands());
  dsp_script::SetResult(context, text);
  return kOk;
}

int SetNumBandsMethod(ScriptCallContext* context) {
  uint32_t count = 0;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("U"), &count) < 1) return kScriptBadArguments;
  QorPtr<IDspControlPeer> eq = Peer(context);
  if (!eq) return kScriptReported;
  // The upper limit is tested while count is still unsigned, so 4294967295 never reaches the cast
  // to a signed value. The lower limit is left to EqualizerControl::SetNumBands.
  if (count > uint32_t(kMaxControlBands) || eq->SetNumBands(int32_t(count)) < 0) {
    dsp_script::Report(context, dsp_texts::kBadBandCount);
    return kScriptReported;
  }
  dsp_script::SetResult(context, dsp_texts::kSet);
  return kOk;
}

// One member of a band: the text of a scalar.
IScriptData* AddMember(IScriptData* band, const char16_t* name, double value) {
  // The element is named and filled only once its data interface is known to exist; null tells
  // GetEQDataMethod to give up on the whole result.
  IScriptObject* member = band->AddElement();
  IScriptData* data = DataOf(member);
  if (!data) return nullptr;
  member->SetName(Text(W(name)));
  data->SetText(ExactText(value));
  return data;
}

int GetEQDataMethod(ScriptCallContext* context) {
  if (dsp_script::ArgumentCount(context) > 0) return kScriptBadArguments;
  QorPtr<IDspControlPeer> eq = Peer(context);
  if (!eq) return kScriptReported;
  EqualizerBandArray bands;
  // Works on a copy, so the band lock is not held while the script objects are built.
  eq->GetBands(bands);
  IScriptData* result = DataOf(context->result);
  if (!result) return kScriptReported;
  for (const EqualizerBandParams& b : bands) {
    // Each band becomes one element with three named scalars, the form ReadBand takes back. Their
    // order matters only to a reader of the result, since ReadBand looks members up by name.
    IScriptData* band = DataOf(result->AddElement());
    if (!band || !AddMember(band, kFrequencyMember, b.frequency) || !AddMember(band, kBandwidthMember, b.width) ||
        !AddMember(band, kGainMember, b.gain))
      return kScriptReported;
  }
  return kOk;
}

// A member of a band of the GetEQData form: a scalar whose text begins with a
// number.
bool ReadMember(IScriptData* band, const char16_t* name, double* out) {
  IScriptData* member = DataOf(band->GetMemberByName(Text(W(name)), false, false));
  // A missing member and a nested array are refused alike, which makes the whole SetEQData call
  // fail.
  if (!member || member->IsArray()) return false;
  Text text;
  member->GetText(text);
  return ReadTextDouble(text, out) > 0;
}

bool ReadBand(IScriptObject* element, EqualizerBandParams* out) {
  // Stops at the first bad member, so out may be partly filled when this returns false; the caller
  // then drops it.
  IScriptData* band = DataOf(element);
  return band && band->IsArray() && ReadMember(band, kFrequencyMember, &out->frequency) &&
         ReadMember(band, kBandwidthMember, &out->width) && ReadMember(band, kGainMember, &out->gain);
}

// Failures are reported and answered 0: the call itself went as asked.
int SetEQDataMethod(ScriptCallContext* context) {
  IScriptData* arguments = dsp_script::Arguments(context);
  // Exactly one argument is taken, and it must be an array of bands; anything else is an argument
  // error, unlike the content failures below.
  IScriptData* data = arguments && arguments->GetCount() == 1 ? DataOf(arguments->GetElement(0)) : nullptr;
  if (!data || !data->IsArray()) return kScriptBadArguments;
  QorPtr<IDspControlPeer> eq = Peer(context);
  if (!eq) return kScriptReported;
  const int count = data->GetCount();
  // Checked before any element is read, so an oversized array is turned away without being
  // converted.
  if (!IsValidCount(count)) {
    dsp_script::Report(context, dsp_texts::kBadEqDataCount);
    return kOk;
  }
  // Bands are gathered here first. If the fifth of ten is malformed, SetBands is never called and
  // the control keeps its old list.
  EqualizerBandArray bands;
  for (int i = 0; i < count; ++i) {
    EqualizerBandParams band{};
    if (!ReadBand(data->GetElement(i), &band) || !bands.Append(band)) {
      dsp_script::Report(context, dsp_texts::kBadEqData);
      return kOk;
    }
  }
  // Only the form has been checked so far; the value ranges are checked by SetBands, whose error
  // code goes into the report.
  const int rc = eq->SetBands(bands);
  if (rc < 0) {
    dsp_script::ReportWithError(context, dsp_texts::kSetEqDataFailed, rc);
    return kOk;
  }
  dsp_script::SetResult(context, dsp_texts::kSet);
  return kOk;
}

int GetBandGainMethod(ScriptCallContext* context) {
  uint32_t index = 0;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("U"), &index) < 1) return kScriptBadArguments;
  QorPtr<IDspControlPeer> eq = Peer(context);
  if (!eq) return kScriptReported;
  double gain = 0;
  // Indexes count from 0. One above INT32_MAX would change its value in the cast, so it is refused
  // before the call.
  if (index > uint32_t(INT32_MAX) || eq->GetBandGain(int32_t(index), &gain) < 0) {
    dsp_script::Report(context, dsp_texts::kGetGainFailed);
    return kScriptReported;
  }
  dsp_script::SetResult(context, dsp_script::GeneralText(gain));
  return kOk;
}

int SetBandGainMethod(ScriptCallContext* context) {
  uint32_t index = 0;
  double gain = 0;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("UD"), &index, &gain) < 2) return kScriptBadArguments;
  QorPtr<IDspControlPeer> eq = Peer(context);
  if (!eq) return kScriptReported;
  // An index too large for the cast gets the same code that SetBandGain returns for a missing
  // band, so both are reported alike.
  const int rc = index > uint32_t(INT32_MAX) ? int(kErrOutOfRange) : eq->SetBandGain(int32_t(index), gain);
  if (rc < 0) {
    dsp_script::ReportWithError(context, dsp_texts::kSetGainFailed, rc);
    return kScriptReported;
  }
  dsp_script::SetResult(context, dsp_texts::kSet);
  return kOk;
}

int ResetMethod(ScriptCallContext* context) {
  if (dsp_script::ArgumentCount(context) > 0) return kScriptBadArguments;
  QorPtr<IDspControlPeer> eq = Peer(context);
  if (!eq) return kScriptReported;
  eq->Reset();
  dsp_script::SetResult(context, dsp_texts::kReset);
  return kOk;
}

// The last two rows share one handler and are told apart by the value in the last column.
constexpr DspScriptMethod kMethods[] = {
    {u"GetNumBands", u"/zimbrel/help/eq/GetNumBands", &GetNumBandsMethod, 0},
    {u"SetNumBands", u"/zimbrel/help/eq/SetNumBands", &SetNumBandsMethod, 0},
    {u"GetEQData", u"/zimbrel/help/eq/GetEQData", &GetEQDataMethod, 0},
    {u"SetEQData", u"/zimbrel/help/eq/SetEQData", &SetEQDataMethod, 0},
    {u"GetBandGain", u"/zimbrel/help/eq/GetBandGain", &GetBandGainMethod, 0},
    {u"SetBandGain", u"/zimbrel/help/eq/SetBandGain", &SetBandGainMethod, 0},
    {u"Reset", u"/zimbrel/help/eq/Reset", &ResetMethod, 0},
    {u"RegisterChangeCallback", u"/zimbrel/help/eq/RegisterChangeCallback", &dsp_script::ChangeCallbackMethod,
     dsp_script::kRegister},
    {u"UnregisterChangeCallback", u"/zimbrel/help/eq/UnregisterChangeCallback", &dsp_script::ChangeCallbackMethod,
     dsp_script::kUnregister},
};

}  // namespace

EqualizerControl::EqualizerControl() = default;

EqualizerControl::~EqualizerControl() {
  LockGuard guard(m_bandLock);
  // m_loaded becomes true only after OpenSection has succeeded, so a control that never loaded
  // settings does not write its empty list over a stored one.
  if (m_loaded) WriteLocked();
}

bool EqualizerControl::Init() {
  return m_parts.Init(this, u"equalizer", u"Equalizer Control Object", kMethods, int(std::size(kMethods)));
}

int EqualizerControl::LoadSettings(IPrefs* prefs) {
  LockGuard guard(m_bandLock);
  // A failure here leaves the bands and m_loaded as they were.
  const int rc = m_parts.OpenSection(prefs, kSection);
  if (rc < 0) return rc;
  // Replaces changes made before loading, which existed in memory only. A section without usable
  // lists yields a default layout, and the next write stores that layout.
  m_bands = ParamsOf(ReadBandSettings(m_parts.Prefs()));
  m_loaded = true;
  return kOk;
}

// Needs m_bandLock held and m_loaded true. The count and all three lists are written together
// because ReadBandSettings falls back to a default layout as soon as one list's length differs
// from the count.
void EqualizerControl::WriteLocked() {
  IPrefs* prefs = m_parts.Prefs();
  prefs->SetLong(W(kNumBands), int32_t(m_bands.size()));
  prefs->SetDoubleList(W(kBandWidth), Column(m_bands, &EqualizerBandParams::width));
  prefs->SetDoubleList(W(kFrequency), Column(m_bands, &EqualizerBandParams::frequency));
  prefs->SetDoubleList(W(kGain), Column(m_bands, &EqualizerBandParams::gain));
}

void EqualizerControl::TellChanged(bool layoutChanged) {
  const Text argument(W(layoutChanged ? dsp_texts::kLayoutChanged : dsp_texts::kGainsChanged));
  Tell(dsp_texts::kEqChanged, &argument);
}

int EqualizerControl::GetNumBands() {
  LockGuard guard(m_bandLock);
  return int(m_bands.size());
}

// Written at once, like every other change: a reload of the running filter
// that follows "eqchanged" reads the new layout.
int EqualizerControl::SetNumBands(int32_t count) {
  if (!IsValidCount(count)) return kErrOutOfRange;
  {
    LockGuard guard(m_bandLock);
    // The new layout starts with all gains at 0; nothing is carried over from the old bands, even
    // when the count is unchanged.
    m_bands = ParamsOf(DefaultLayout(count, kDefaultTopEdge));
    if (m_loaded) WriteLocked();
  }
  TellChanged(true);
  return kOk;
}

int EqualizerControl::GetBands(EqualizerBandArray& out) {
  LockGuard guard(m_bandLock);
  out.RemoveAll();
  // When memory runs out, out holds the bands copied so far, so a caller must look at the return
  // code before using it.
  for (const EqualizerBandParams& b : m_bands)
    if (!out.Append(b)) return kErrOutOfMemory;
  return kOk;
}

int EqualizerControl::SetBands(const EqualizerBandArray& bands) {
  if (!IsValidCount(bands.Count())) return kErrOutOfRange;
  // All bands are checked before the lock is taken and anything is stored: a gain of 1.5 in the
  // last band rejects the whole list.
  for (const EqualizerBandParams& b : bands)
    if (!IsValidBand(b)) return kErrInvalidParameter;
  {
    LockGuard guard(m_bandLock);
    m_bands.assign(bands.begin(), bands.end());
    if (m_loaded) WriteLocked();
  }
  // The old and new lists are not compared, so listeners are told of a layout change even when
  // only gains differ.
  TellChanged(true);
  return kOk;
}

int EqualizerControl::GetBandGain(int32_t index, double* gain) {
  LockGuard guard(m_bandLock);
  if (index < 0 || size_t(index) >= m_bands.size()) return kErrOutOfRange;
  // A null gain is allowed and turns the call into a check of the index.
  if (gain) *gain = m_bands[size_t(index)].gain;
  return kOk;
}

int EqualizerControl::SetBandGain(int32_t index, double gain) {
  {
    LockGuard guard(m_bandLock);
    // Tested under the lock, since another thread may shorten the list through SetNumBands. The
    // index is judged first: a bad index with a gain of 2 returns kErrOutOfRange.
    if (index < 0 || size_t(index) >= m_bands.size()) return kErrOutOfRange;
    if (!Within(gain, -1.0, 1.0)) return kErrInvalidParameter;
    m_bands[size_t(index)].gain = gain;
    if (m_loaded) WriteLocked();
  }
  // Centres and widths are untouched, so this counts as a gain change.
  TellChanged(false);
  return kOk;
}

int EqualizerControl::Reset() {
  {
    LockGuard guard(m_bandLock);
    // Clears gains only and keeps the layout. A gain of 0 lies below kActivityThreshold, so a
    // filter that reloads these settings has no active band.
    for (EqualizerBandParams& b : m_bands) b.gain = 0;
    if (m_loaded) WriteLocked();
  }
  TellChanged(false);
  return kOk;
}

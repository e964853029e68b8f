/*
 * Equalizes PCM packets in place as they are pulled through, and offers the bands as named
 * properties. OutputGetPacket fetches a packet from upstream, FollowFormat adopts its format,
 * CollectActive picks the bands that matter and EqualizeInPlace processes the samples. Settings
 * may arrive before any packet; coefficients are then computed when the first one shows the
 * format. The packet path and the methods that load, reload or set bands by name share the band
 * list under m_core.lock.
 */
#include "audio/filters/dsps/Equalizer.h"

#include <cmath>
#include <iterator>
#include <new>

#include "audio/filters/dsps/DspFilterPins.h"
#include "framework/foundation/FormatW.h"
#include "framework/foundation/TextCompare.h"

namespace {

const ModuleInfo kInfo = {u"Equalizer", u"Zimbrel Built-in Equalizer", u"Copyright (c) Team Zimbrel", 1.0};

struct BandRow {
  const char16_t* prefix;  // the name is the prefix and the band index from 0
  const char16_t* help;    // with %d for the index
};
// FindBand casts a row's position to BandField, so the rows must stay in the order of that enum:
// frequency, width, gain.
const BandRow kBandRows[] = {
    {u"bandfreq_", u"the frequency that band %d is centred around"},
    {u"bandwidth_", u"the width of the frequency band that band %d is centred around"},
    {u"bandgain_", u"the gain for band %d, -1.0 to 1.0"},
};
constexpr uint32_t kBandRowFlags = kPropSettable | kPropDouble;

// BandIndex's answer for a name that names no band.
constexpr int kNoBand = -1;

// The index after prefix in name (decimal digits to the end), or kNoBand.
int BandIndex(const unsigned short* name, const char16_t* prefix) {
  if (!name) return kNoBand;
  int i = 0;
  // The prefix matches without regard to case, and a name shorter than the prefix fails at its
  // terminator.
  for (; prefix[i]; ++i)
    if (!name[i] || FoldTextCase(name[i]) != FoldTextCase(prefix[i])) return kNoBand;
  // A bare prefix such as "bandgain_" carries no index and names no band.
  if (!name[i]) return kNoBand;
  int64_t index = 0;
  for (; name[i]; ++i) {
    if (name[i] < '0' || name[i] > '9') return kNoBand;
    index = index * 10 + (name[i] - '0');
    // Checked after each digit, so a long run of digits is refused before the number can overflow.
    // For "bandgain_12" the index goes 1, then 12; leading zeros are accepted, so "bandgain_007"
    // means band 7.
    if (index >= kMaxBands) return kNoBand;
  }
  return int(index);
}

}  // namespace

const PropertyRow<Equalizer> Equalizer::kRows[] = {
    ZB_MODULE_INFO_ROWS(Equalizer, kModuleInfoHelp),
    {kPropSettable | kPropInt, u"numbands", u"the number of bands that the equalizer is currently configured for",
     [](Equalizer& e, PropertyValue& v) -> int {
       v.integer = int32_t(e.m_bands.size());
       return kOk;
     },
     [](Equalizer& e, const PropertyValue& v) { return e.SetNumBands(v.integer); }},
};

const PropertyTable<Equalizer> Equalizer::kProperties{kRows};

// atan2(1, 1) is a quarter of pi, so four times it gives pi in double precision.
Equalizer::Equalizer(EqualizerFastPath path)
    : AudioModule(kInfo, kHasInput | kHasOutput), m_path(path), m_pi(4.0 * std::atan2(1.0, 1.0)) {}

Equalizer::~Equalizer() {
  if (m_prefs) m_prefs->Release();
}

IAudioModule* CreateEqualizer() { return new (std::nothrow) Equalizer; }

// Hands out a copy made under the lock; changing it does not affect the filter.
BandList Equalizer::Bands() {
  LockGuard guard(m_core.lock);
  return m_bands;
}

// Pins ------------------------------------------------------------------------

int Equalizer::InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) {
  return FilterCanHandle(m_core.state, upstream, s1, s2, &IsAcceptableFormat);
}

int Equalizer::InputConnect(IAudioOutputPin* upstream) {
  LockGuard guard(m_core.lock);
  m_upstream = upstream;
  return kOk;
}

int Equalizer::OutputGetFormats(AudioFormatList* list) {
  return AcceptableFormats(m_upstream, list, &IsAcceptableFormat);
}

int Equalizer::OutputSetFormat(AudioFormat* format) {
  return m_upstream ? m_upstream->SetFormat(format) : kErrNotInitialized;
}

int Equalizer::OutputConnect(IAudioInputPin* downstream) {
  LockGuard guard(m_core.lock);
  m_downstream = downstream;
  return kOk;
}

// The packet stays in the caller's holder whatever happens; a packet the
// filter cannot process answers the format error there.
int Equalizer::OutputGetPacket(AudioPacket** holder) {
  if (!m_upstream) return kErrNotInitialized;
  int rc = m_upstream->GetPacket(holder);
  if (rc < 0) return rc;
  AudioPacket* packet = *holder;
  if (!packet || !packet->format || !packet->format->IsPcm()) return MediaSystemError(kMsIncompatibleFormat);
  // Taken only after the upstream has delivered, so waiting for a packet does not block a settings
  // call. From here to the return, the bands, the format and the active list must stay in step.
  LockGuard guard(m_core.lock);
  if (!FollowFormat(*packet->format)) return MediaSystemError(kMsIncompatibleFormat);
  CollectActive();
  EqualizeInPlace(packet->data, packet->dataSize, m_format, m_active, m_path, m_lanes);
  return kOk;
}

// A packet of another format than the last one recomputes every band with
// cleared histories. False for a format the filter does not process.
bool Equalizer::FollowFormat(const AudioFormatFields& format) {
  if (!IsAcceptableFormat(format)) return false;
  // An unchanged format keeps the coefficients and histories, so the filters run on smoothly from
  // one packet to the next.
  if (m_hasFormat && m_format.SameAs(format)) return true;
  m_format = format;
  m_format.type = FORMAT_PcmAudio;
  m_hasFormat = true;
  ComputeAll(m_bands);
  return true;
}

// Reads m_format, so it may run only once a format is known; the callers check m_hasFormat or have
// just set it.
void Equalizer::ComputeAll(BandList& bands) {
  for (EqualizerBand& band : bands) ComputeCoefficients(band, m_format, m_pi);
}

// m_active holds pointers into m_bands, which go stale when the list is replaced or resized. It is
// therefore rebuilt for every packet, under the same lock as the processing.
void Equalizer::CollectActive() {
  m_active.count = 0;
  for (EqualizerBand& band : m_bands)
    if (band.IsActive() && m_active.count < kMaxBands) m_active.band[m_active.count++] = &band;
}

// The target position does not matter here: after a jump the histories belong to other samples, so
// they are only cleared.
int Equalizer::Seek(double, int32_t, bool) { return Flush(); }

int Equalizer::Flush() {
  LockGuard guard(m_core.lock);
  for (EqualizerBand& band : m_bands) band.ClearHistory();
  return kOk;
}

// Settings --------------------------------------------------------------------

int Equalizer::SetNumBands(int32_t n) {
  if (n < kMinBands || n > kMaxBands) return kErrOutOfRange;
  // Without a sample rate there is nothing to spread a layout over, so the bands get their default
  // values. The first packet later computes their coefficients but does not lay them out anew.
  if (!m_hasFormat) {
    m_bands.assign(size_t(n), EqualizerBand());
    return kOk;
  }
  // The layout is bounded by half the sample rate, the highest frequency the samples can carry:
  // 22050 for 44100 Hz.
  m_bands = DefaultLayout(n, double(m_format.sampleRate) / 2.0);
  ComputeAll(m_bands);
  return kOk;
}

int Equalizer::LoadSettings(IPrefs* prefs) {
  if (!prefs) return kErrInvalidParameter;
  LockGuard guard(m_core.lock);
  m_bands = ReadBandSettings(prefs);
  if (m_hasFormat) ComputeAll(m_bands);
  IPrefs* kept = nullptr;
  // The new reference is taken before the old one is released, so loading from the object already
  // kept does not end it. If the query fails, m_prefs becomes null and Reload does nothing.
  if (prefs->QueryInterface(IID_Prefs, reinterpret_cast<void**>(&kept), true, nullptr) < 0) kept = nullptr;
  if (m_prefs) m_prefs->Release();
  m_prefs = kept;
  return kOk;
}

// The bands are written by the equalizer's control object, not here.
int Equalizer::SaveSettings(IPrefs*) { return kOk; }

// Texts other than the reload message are ignored and still answer kOk.
int Equalizer::SendMessage(const unsigned short* text, int32_t) {
  if (NameIs(text, kEqualizerReloadSettings)) Reload();
  return kOk;
}

void Equalizer::Reload() {
  LockGuard guard(m_core.lock);
  if (!m_prefs) return;
  BandList old;
  old.swap(m_bands);
  m_bands = ReadBandSettings(m_prefs);
  // Without a format no packet has been processed, so there are no histories to carry over.
  if (!m_hasFormat) return;
  ComputeAll(m_bands);
  // Has to follow ComputeAll, which clears the histories; in the other order the inherited ones
  // would be lost.
  InheritHistories(m_bands, old);
}

// The result points into m_bands, so it is valid only while the caller holds the lock and leaves
// the list's size alone.
bool Equalizer::FindBand(const unsigned short* name, BandName* found) {
  for (size_t r = 0; r < std::size(kBandRows); ++r) {
    int index = BandIndex(name, kBandRows[r].prefix);
    // A well-formed index must also exist: with 10 bands "bandgain_9" is found, while
    // "bandgain_10" goes on to the property table.
    if (index == kNoBand || size_t(index) >= m_bands.size()) continue;
    *found = {&m_bands[size_t(index)], BandField(r)};
    return true;
  }
  return false;
}

int Equalizer::GetDouble(const unsigned short* name, double* out) {
  if (!out) return kErrInvalidParameter;
  LockGuard guard(m_core.lock);
  BandName found;
  if (!FindBand(name, &found)) return kProperties.GetDouble(*this, name, out);
  const EqualizerBand& band = *found.band;
  *out = found.field == BandField::Frequency ? band.frequency
         : found.field == BandField::Width   ? band.width
                                             : band.gain;
  return kOk;
}

// A gain outside -1 .. 1, a negative centre or a width that is not positive
// answers kErrOutOfRange. A new centre or width recomputes the band (its
// history starts afresh) while a format is known; a new gain only mixes it in
// differently.
int Equalizer::SetDouble(const unsigned short* name, double value) {
  LockGuard guard(m_core.lock);
  BandName found;
  if (!FindBand(name, &found)) return kProperties.SetDouble(*this, name, value);
  EqualizerBand& band = *found.band;
  // Tested ahead of the ranges because every ordered comparison with NaN is false, so NaN would
  // pass all of them.
  if (!std::isfinite(value)) return kErrOutOfRange;
  switch (found.field) {
    case BandField::Gain:
      if (value < -1.0 || value > 1.0) return kErrOutOfRange;
      band.SetGain(value);
      return kOk;
    case BandField::Frequency:
      if (value < 0.0) return kErrOutOfRange;
      band.frequency = value;
      break;
    case BandField::Width:
      if (value <= 0.0) return kErrOutOfRange;
      band.width = value;
      break;
  }
  // Only a new centre or width gets here, since a gain has already returned.
  if (m_hasFormat) ComputeCoefficients(band, m_format, m_pi);
  return kOk;
}

int Equalizer::EnumProperties(PropertyList* list) {
  LockGuard guard(m_core.lock);
  int rc = kProperties.Enumerate(list);
  if (rc < 0) return rc;
  // The bands follow the table's own rows, grouped by band: two bands add bandfreq_0, bandwidth_0,
  // bandgain_0, then the same three names ending in 1.
  for (size_t i = 0; i < m_bands.size(); ++i) {
    for (const BandRow& row : kBandRows) {
      PropertyInfo* info = list->AppendNew();
      // Entries appended so far stay in the caller's list when memory runs out.
      if (!info) return kErrOutOfMemory;
      info->flags = kBandRowFlags;
      info->name.Format(W(u"%s%d"), W(row.prefix), int(i));
      info->help.Format(W(row.help), int(i));
    }
  }
  return kOk;
}

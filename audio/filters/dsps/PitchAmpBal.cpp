/*
 * Pulls packets from the upstream pin on request and hands each on unchanged, scaled in place or
 * resampled into a new packet. The pitch, amplification and balance come from the property rows or
 * a preference section, and OutputGetPacket works on a copy of them taken under the lock.
 * FollowFormat has to accept a packet's format before anything is computed from m_format. The
 * upstream pin must be connected before formats are set or packets pulled, and the reload message
 * has an effect once LoadSettings has kept a section.
 */
#include "audio/filters/dsps/PitchAmpBal.h"

#include <new>

#include "audio/filters/dsps/DspFilterPins.h"
#include "audio/filters/dsps/EqualizerBands.h"

namespace {

const ModuleInfo kInfo = {u"PitchAmpBal", u"Zimbrel Built-in Pitch/Amplification/Balance Adjuster",
                          u"Copyright (c) Team Zimbrel", 1.0};

constexpr double kMinFactor = 0.125;
constexpr double kMaxFactor = 8.0;
constexpr double kLeftOnly = -1.0;
constexpr double kRightOnly = 1.0;
constexpr uint32_t kValueRow = kPropSettable | kPropDouble | kPropStored;

// NaN fails both comparisons and so counts as out of range.
bool InRange(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

bool IsPitchAmpBalFormat(const AudioFormatFields& format) { return IsAcceptableFormat(format); }

// The setters go through SetRanged with the same limits ReadValues applies, so a value accepted
// here is also accepted when read back from the preferences.
const PropertyRow<PitchAmpBal> PitchAmpBal::kRows[] = {
    ZB_MODULE_INFO_ROWS(PitchAmpBal, kModuleInfoHelp),
    {kValueRow, u"pitch", u"the pitch adjustment parameter currently set (0.125 to 8.0)",
     &GetMember<&PitchAmpBal::m_pitch>,
     [](PitchAmpBal& p, const PropertyValue& v) { return SetRanged(&p.m_pitch, v.real, kMinFactor, kMaxFactor); }},
    {kValueRow, u"amplification", u"the amplification adjustment parameter currently set (0.125 to 8.0)",
     &GetMember<&PitchAmpBal::m_amplification>,
     [](PitchAmpBal& p, const PropertyValue& v) {
       return SetRanged(&p.m_amplification, v.real, kMinFactor, kMaxFactor);
     }},
    {kValueRow, u"balance", u"the balance adjustment parameter currently set (-1.0 <left> to 1.0 <right>)",
     &GetMember<&PitchAmpBal::m_balance>,
     [](PitchAmpBal& p, const PropertyValue& v) { return SetRanged(&p.m_balance, v.real, kLeftOnly, kRightOnly); }},
};

const PropertyTable<PitchAmpBal> PitchAmpBal::kProperties{kRows};

PitchAmpBal::PitchAmpBal() : AudioModule(kInfo, kHasInput | kHasOutput | kMakesPackets) {}

PitchAmpBal::~PitchAmpBal() {
  if (m_prefs) m_prefs->Release();
}

IAudioModule* CreatePitchAmpBal() { return new (std::nothrow) PitchAmpBal; }

// A refused value leaves the field alone: setting pitch to 9.0 returns kErrOutOfRange and the old
// pitch stays in force.
int PitchAmpBal::SetRanged(double* field, double value, double lo, double hi) {
  if (!InRange(value, lo, hi)) return kErrOutOfRange;
  *field = value;
  return kOk;
}

// Settings --------------------------------------------------------------------

void PitchAmpBal::ReadValues(IPrefs* prefs) {
  // Starting from the neutral values means a missing or refused entry does not keep its earlier
  // setting: a stored pitch of 9.0 ends as 1.0. Both callers hold m_core.lock, so CurrentValues
  // cannot see the values half read.
  m_pitch = 1.0;
  m_amplification = 1.0;
  m_balance = 0.0;
  double v = 0;
  if (prefs->GetDouble(W(u"pitch"), v) == kOk && InRange(v, kMinFactor, kMaxFactor)) m_pitch = v;
  if (prefs->GetDouble(W(u"amplification"), v) == kOk && InRange(v, kMinFactor, kMaxFactor)) m_amplification = v;
  if (prefs->GetDouble(W(u"balance"), v) == kOk && InRange(v, kLeftOnly, kRightOnly)) m_balance = v;
}

int PitchAmpBal::LoadSettings(IPrefs* prefs) {
  if (!prefs) return kErrInvalidParameter;
  LockGuard guard(m_core.lock);
  ReadValues(prefs);
  IPrefs* kept = nullptr;
  // When the section does not answer this query, its values still apply, but later reload messages
  // change nothing.
  if (prefs->QueryInterface(IID_Prefs, reinterpret_cast<void**>(&kept), true, nullptr) < 0) kept = nullptr;
  // The old section is released after the new one has been obtained, so loading the same object
  // twice cannot drop its last count in between.
  if (m_prefs) m_prefs->Release();
  m_prefs = kept;
  return kOk;
}

int PitchAmpBal::SendMessage(const unsigned short* text, int32_t) {
  // Other messages are answered with success and ignored.
  if (!NameIs(text, kPitchAmpBalReloadSettings)) return kOk;
  LockGuard guard(m_core.lock);
  if (m_prefs) ReadValues(m_prefs);
  return kOk;
}

// One lock covers all three reads, so a packet never mixes values from before and after a reload.
PitchAmpBal::Values PitchAmpBal::CurrentValues() {
  LockGuard guard(m_core.lock);
  return {m_pitch, m_amplification, m_balance};
}

// Pins ------------------------------------------------------------------------

int PitchAmpBal::InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) {
  return FilterCanHandle(m_core.state, upstream, s1, s2, &IsPitchAmpBalFormat);
}

int PitchAmpBal::InputConnect(IAudioOutputPin* upstream) {
  LockGuard guard(m_core.lock);
  // A null pin is stored as well; OutputSetFormat and OutputGetPacket then answer
  // kErrNotInitialized.
  m_upstream = upstream;
  return kOk;
}

int PitchAmpBal::OutputGetFormats(AudioFormatList* list) {
  return AcceptableFormats(m_upstream, list, &IsPitchAmpBalFormat);
}

int PitchAmpBal::OutputSetFormat(AudioFormat* format) {
  return m_upstream ? m_upstream->SetFormat(format) : kErrNotInitialized;
}

int PitchAmpBal::OutputConnect(IAudioInputPin* downstream) {
  LockGuard guard(m_core.lock);
  m_downstream = downstream;
  return kOk;
}

// Another format than the last starts the resampler afresh (the kept frame
// is silence). False for a format the filter does not process.
bool PitchAmpBal::FollowFormat(const AudioFormatFields& format) {
  if (!m_hasFormat || !m_format.SameAs(format)) {
    m_resampler.Clear();
    // Cleared before the format check, so after an unsupported format even a return to the earlier
    // one starts the resampler afresh.
    m_hasFormat = false;
  }
  if (!IsPitchAmpBalFormat(format)) return false;
  m_format = format;
  m_format.type = FORMAT_PcmAudio;
  m_hasFormat = true;
  return true;
}

int PitchAmpBal::OutputGetPacket(AudioPacket** holder) {
  if (!holder) return kErrInvalidParameter;
  if (!m_upstream) return kErrNotInitialized;
  AudioPacket* got = nullptr;
  int rc = m_upstream->GetPacket(&got);
  QorPtr<AudioPacket> in(got);  // released unless handed on
  if (rc < 0) return rc;
  if (!got || !got->format || !got->format->IsPcm() || !FollowFormat(*got->format))
    return MediaSystemError(kMsIncompatibleFormat);
  // Read after the upstream call, so a change made while upstream was producing this packet
  // already applies to it.
  const Values values = CurrentValues();
  const ChannelGains gains = GainsOf(values.amplification, values.balance);
  const uint32_t frameBytes = uint32_t(BytesPerFrame(m_format));
  const uint32_t frames = got->dataSize / frameBytes;
  // The comparisons are exact: a pitch of 1.001 already takes the resampling path.
  const bool neutral = values.pitch == 1.0 && gains.left == 1.0 && gains.right == 1.0;
  if (m_format.channels > 2 || frames == 0 || neutral) {
    StorePacket(holder, got);
    return kOk;
  }
  if (values.pitch == 1.0) {
    ApplyGains(got->data, frames, m_format, gains);
    StorePacket(holder, got);
    return kOk;
  }
  return ResampleInto(holder, got, values.pitch, gains);
}

int PitchAmpBal::ResampleInto(AudioPacket** holder, AudioPacket* in, double pitch, ChannelGains gains) {
  if (!m_core.allocator) return kErrOutOfMemory;
  const uint32_t frameBytes = uint32_t(BytesPerFrame(m_format));
  const uint32_t inFrames = in->dataSize / frameBytes;
  const uint64_t step = PitchStep(pitch);
  // The size is worked out from the same phase and step that Resample receives next, so nothing
  // may change m_resampler between the two calls.
  const uint32_t outFrames = ResampledFrames(inFrames, m_resampler.phase, step);
  AudioPacket* out = nullptr;
  int rc = m_core.allocator->AllocateLike(&out, outFrames * frameBytes, in);
  // A call that succeeds without delivering a packet is reported as out of memory.
  if (rc < 0 || !out) return rc < 0 ? rc : kErrOutOfMemory;
  Resample(in->data, inFrames, out->data, outFrames, m_format, gains, step, m_resampler);
  // The holder's former packet is released last, after the new one is in place; the failures above
  // return with the holder unchanged.
  AudioPacket* old = *holder;
  *holder = out;  // the allocation's count is the holder's
  if (old) old->Release();
  return kOk;
}

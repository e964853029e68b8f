/*
 * Ends an audio chain by agreeing on a PCM format and then consuming nothing. InputCanHandle and
 * InputConnect both choose through FirstPcmFormat, so the format that was scored is picked by the
 * same rule when the pin is connected. InputConnect copies the accepted fields into m_format, from
 * which the property getters derive channels, rates and times. Volume and balance are only stored
 * and read back under the module's lock. The output byte count is a constant 0, so both time
 * properties stay at 0.0.
 */
#include "audio/system/DummyOutput.h"

#include <new>

namespace {

const ModuleInfo kDummyInfo = {u"DummyOutput", u"Dummy Output", u"Copyright (c) Team Zimbrel", 1.0};

}  // namespace

IAudioModule* CreateDummyOutput() { return new (std::nothrow) DummyOutput; }

DummyOutput::DummyOutput() : AudioModule(kDummyInfo, kHasInput) {}

DummyOutput::~DummyOutput() = default;

int DummyOutput::Seek(double, int32_t, bool flush) {
  LockGuard guard(m_core.lock);
  // Only a flushing seek leaves a trace, and a later seek without flush does not clear it.
  if (flush) m_seekFlag = true;
  return 0;
}

// The listed formats arrive counted, so the loop runs on after a match. Given a byte stream, PCM A
// and PCM B, it returns A with its count and releases the other two.
AudioFormat* DummyOutput::FirstPcmFormat(IAudioOutputPin* upstream, int* rc) {
  AudioFormatList formats;
  *rc = upstream->GetFormats(&formats);
  AudioFormat* pcm = nullptr;
  for (AudioFormat* f : formats) {
    if (f && !pcm && f->type == FORMAT_PcmAudio) {
      pcm = f;
      continue;  // handed to the caller with the list's count
    }
    if (f) f->Release();
  }
  // A failed listing may still have filled in entries; giving the match back keeps the rule that a
  // negative *rc comes with null.
  if (*rc < 0 && pcm) {
    pcm->Release();
    pcm = nullptr;
  }
  return pcm;
}

int DummyOutput::InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) {
  LockGuard guard(m_core.lock);
  *s1 = *s2 = 0;
  if (!upstream) return kErrInvalidParameter;
  int rc = 0;
  AudioFormat* pcm = FirstPcmFormat(upstream, &rc);
  if (rc < 0) return rc;
  // Without a PCM format both scores stay 0 and the answer is still success: not fitting is no
  // error.
  if (pcm) {
    *s1 = 100;
    *s2 = 1;
    pcm->Release();
  }
  return 0;
}

int DummyOutput::InputConnect(IAudioOutputPin* upstream) {
  LockGuard guard(m_core.lock);
  m_upstream = upstream;
  if (!upstream) return 0;
  int rc = 0;
  AudioFormat* pcm = FirstPcmFormat(upstream, &rc);
  if (rc < 0) return rc;
  if (!pcm) return MediaSystemError(kMsIncompatibleFormat);
  rc = upstream->SetFormat(pcm);
  // Copies only the plain fields, so the counted format can be released right after.
  m_format = *pcm;
  pcm->Release();
  return rc < 0 ? rc : 0;
}

int DummyOutput::SetVolume(double volume) {
  if (!IsVolume(volume)) return kErrInvalidParameter;
  LockGuard guard(m_core.lock);
  m_volume = volume;
  return 0;
}

int DummyOutput::GetVolume(double* volume) {
  if (!volume) return kErrInvalidParameter;
  LockGuard guard(m_core.lock);
  *volume = m_volume;
  return 0;
}

int DummyOutput::SetBalance(double balance) {
  if (!IsBalance(balance)) return kErrInvalidParameter;
  LockGuard guard(m_core.lock);
  m_balance = balance;
  return 0;
}

int DummyOutput::GetBalance(double* balance) {
  if (!balance) return kErrInvalidParameter;
  LockGuard guard(m_core.lock);
  *balance = m_balance;
  return 0;
}

int DummyOutput::Fade(double from, double to, double seconds) {
  if (!IsFade(from, to, seconds)) return kErrInvalidParameter;
  LockGuard guard(m_core.lock);
  // GetVolume reports the target immediately; from and seconds are only checked.
  m_volume = to;  // no device: the fade is over at once
  return 0;
}

// Properties -------------------------------------------------------------------

namespace {

// The value is a template argument, so each constant gets a plain function whose address fits in a
// row.
template <int32_t Value>
int Constant(DummyOutput&, PropertyValue& v) {
  v.integer = Value;
  return kOk;
}

}  // namespace

const PropertyRow<DummyOutput> DummyOutput::kRows[] = {
    ZB_MODULE_INFO_ROWS(DummyOutput, kModuleInfoUnlisted),
    {kPropSettable | kPropDouble, u"bufferlength",
     u"the time in seconds of audio data that fits in the buffer",
     [](DummyOutput&, PropertyValue& v) -> int {
       v.real = 0.1;
       return kOk;
     }},
    {kPropStream | kPropInt | kPropWhilePlaying, u"channels", u"the number of channels in the current audio format",
     [](DummyOutput& d, PropertyValue& v) -> int {
       v.integer = d.m_format.channels;
       return kOk;
     }},
    {kPropStream | kPropInt | kPropWhilePlaying, u"samplerate", u"the sample rate of the current audio format",
     [](DummyOutput& d, PropertyValue& v) -> int {
       v.integer = d.m_format.sampleRate;
       return kOk;
     }},
    {kPropPlaybackOnly | kPropBuffer | kPropInt, u"buffersize",
     u"the size in bytes of the audio buffer currently being used - available only during playback", &Constant<4096>},
    {kPropPlaybackOnly | kPropDouble, u"bufferlevel",
     u"the proportion of the audio buffer that is currently filled - available only during playback",
     [](DummyOutput&, PropertyValue& v) -> int {
       // Reads as full because IAudioChain::Prebuffer waits for this property to reach its level,
       // and no data ever arrives here to raise a lower value.
       v.real = 1.0;
       return kOk;
     }},
    {kPropPlaybackOnly | kPropDouble, u"throughtime",
     u"the length of audio data that has been output by the output module so far - available only during playback",
     [](DummyOutput& d, PropertyValue& v) -> int {
       v.real = d.OutputTime();
       return kOk;
     }},
    {kPropPlaybackOnly | kPropInt, u"throughbytes",
     u"the amount of audio data that has been output by the output module so far - available only during playback",
     &GetMember<&DummyOutput::m_outputBytes>},
    {kPropPlaybackOnly | kPropDouble, u"streamtime",
     u"the time in the currently decoded file that is currently being heard - available only during playback",
     [](DummyOutput& d, PropertyValue& v) -> int {
       v.real = d.OutputTime();
       return kOk;
     }},
    {kPropPlaybackOnly | kPropInt, u"currentstreamid",
     u"the stream ID of the data that is currently being heard - available only during playback",
     &GetMember<&DummyOutput::m_streamId>},
    // Answered, not listed.
    {kPropInt | kPropWhilePlaying, u"currentinstanceid", nullptr, &GetMember<&DummyOutput::m_instanceId>},
    {kPropInt | kPropWhilePlaying, u"heardbytes", nullptr, &GetMember<&DummyOutput::m_outputBytes>},
    {kPropInt, u"bytespersecond", nullptr,
     [](DummyOutput& d, PropertyValue& v) -> int {
       // Multiplies before dividing: 44100 x 2 x 16 / 8 = 176400. It is 0 until a format has been
       // accepted.
       v.integer = d.m_format.sampleRate * d.m_format.channels * d.m_format.bitsPerSample / 8;
       return kOk;
     }},
};

// Must stay below kRows: statics in one source file are initialised in order of definition, and
// the header declares kRows without its length.
const PropertyTable<DummyOutput> DummyOutput::kProperties{kRows};

double DummyOutput::OutputTime() const {
  // bytes / (bytes per sample, rounded up to whole bytes, x channels x rate)
  const double perSecond =
      double((m_format.bitsPerSample + 7) / 8) * double(m_format.channels) * double(m_format.sampleRate);
  // The zero fields of an unconnected module make perSecond 0, and the test avoids dividing by it.
  // For 20-bit stereo at 48000 Hz, (20 + 7) / 8 gives 3 bytes, so perSecond is 288000.
  return perSecond > 0.0 ? double(m_outputBytes) / perSecond : 0.0;
}

#include "audio/system/DummyOutput.h"

#include <new>

namespace {

const ModuleInfo kDummyInfo = {u"DummyOutput", u"Dummy Output", u"Copyright (c) Team Zimbrel", 1.0};

}  // namespace

IAudioModule* CreateDummyOutput() { return new (std::nothrow) DummyOutput; }

DummyOutput::DummyOutput() : AudioModule<IAudioModule>(kDummyInfo, true, false) {}

DummyOutput::~DummyOutput() = default;

void* DummyOutput::Face(const Guid& iid) {
  if (iid == IID_VolumeControl) return static_cast<IVolumeControl*>(this);
  if (iid == IID_CallbackSource) return static_cast<ICallbackSource*>(this);
  if (iid == IID_TimedEvents) return static_cast<ITimedEvents*>(this);
  if (iid == IID_ModuleProperties) return static_cast<IModuleProperties*>(this);
  return AudioModule<IAudioModule>::Face(iid);
}

int DummyOutput::Seek(double, int32_t, bool flush) {
  LockGuard guard(m_core.lock);
  if (flush) m_seekFlag = true;
  return 0;
}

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
  if (*rc < 0 && pcm) {
    pcm->Release();
    pcm = nullptr;
  }
  return pcm;
}

int DummyOutput::InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) {
  LockGuard guard(m_core.lock);
  *s1 = *s2 = 0;
  if (!upstream) return -9;
  int rc = 0;
  AudioFormat* pcm = FirstPcmFormat(upstream, &rc);
  if (rc < 0) return rc;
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
  m_format = *pcm;
  pcm->Release();
  return rc < 0 ? rc : 0;
}

int DummyOutput::SetVolume(double volume) {
  if (!(volume >= 0.0 && volume <= 1.0)) return -9;
  LockGuard guard(m_core.lock);
  m_volume = volume;
  return 0;
}

int DummyOutput::GetVolume(double* volume) {
  if (!volume) return -9;
  LockGuard guard(m_core.lock);
  *volume = m_volume;
  return 0;
}

int DummyOutput::SetBalance(double balance) {
  if (!(balance >= -1.0 && balance <= 1.0)) return -9;
  LockGuard guard(m_core.lock);
  m_balance = balance;
  return 0;
}

int DummyOutput::GetBalance(double* balance) {
  if (!balance) return -9;
  LockGuard guard(m_core.lock);
  *balance = m_balance;
  return 0;
}

int DummyOutput::Fade(double from, double to, double seconds) {
  if (!(from >= 0.0 && from <= 1.0) || !(to >= 0.0 && to <= 1.0) || !(seconds > 0.0 && seconds <= 60.0)) return -9;
  LockGuard guard(m_core.lock);
  m_volume = to;  // no device: the fade is over at once
  return 0;
}

int DummyOutput::RegisterCallback(ICallbackSink* sink, intptr_t context) {
  LockGuard guard(m_core.lock);
  return m_callbacks.Register(sink, context);
}

int DummyOutput::UnregisterCallback(ICallbackSink* sink, intptr_t context) {
  LockGuard guard(m_core.lock);
  return m_callbacks.Unregister(sink, context);
}

int DummyOutput::AddTimedEvent(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) {
  LockGuard guard(m_core.lock);
  return m_timedEvents.Add(sink, instanceId, time, context);
}

int DummyOutput::RemoveTimedEvent(ICallbackSink* sink, uint32_t, double, intptr_t context) {
  LockGuard guard(m_core.lock);
  return m_timedEvents.Remove(sink, context);
}

int DummyOutput::GetString(const unsigned short* name, TString<unsigned short>* out) { return InfoString(name, out); }

int DummyOutput::GetInt(const unsigned short* name, int32_t* out) {
  if (!out) return -9;
  LockGuard guard(m_core.lock);
  if (NameIs(name, u"bytespersecond")) {
    *out = m_format.sampleRate * m_format.channels * m_format.bitsPerSample / 8;
    return 0;
  }
  int32_t value;
  if (NameIs(name, u"buffersize"))
    value = 4096;
  else if (NameIs(name, u"currentstreamid"))
    value = int32_t(m_streamId);
  else if (NameIs(name, u"currentinstanceid"))
    value = int32_t(m_instanceId);
  else if (NameIs(name, u"throughbytes") || NameIs(name, u"heardbytes"))
    value = int32_t(m_outputBytes);
  else if (NameIs(name, u"channels"))
    value = m_format.channels;
  else if (NameIs(name, u"samplerate"))
    value = m_format.sampleRate;
  else
    return -5;
  if (m_core.state == kStateStopped) return MediaSystemError(kMsWrongState);
  *out = value;
  return 0;
}

int DummyOutput::GetDouble(const unsigned short* name, double* out) {
  if (!out) return -9;
  if (InfoDouble(name, out) == 0) return 0;
  LockGuard guard(m_core.lock);
  if (NameIs(name, u"bufferlength")) {
    *out = 0.1;
    return 0;
  }
  double value;
  if (NameIs(name, u"bufferlevel")) {
    value = 1.0;
  } else if (NameIs(name, u"throughtime") || NameIs(name, u"streamtime")) {
    // bytes / (bytes per sample, rounded up to whole bytes, x channels x rate)
    const double perSecond =
        double((m_format.bitsPerSample + 7) / 8) * double(m_format.channels) * double(m_format.sampleRate);
    value = perSecond > 0.0 ? double(m_outputBytes) / perSecond : 0.0;
  } else {
    return -5;
  }
  if (m_core.state == kStateStopped) return MediaSystemError(kMsWrongState);
  *out = value;
  return 0;
}

int DummyOutput::EnumProperties(PropertyList* list) {
  struct Row {
    uint32_t flags;
    const char16_t* name;
    const char16_t* help;
  };
  static const Row kRows[] = {
      {67, u"bufferlength", u"the time in seconds of audio data that fits in the buffer"},
      {18, u"channels", u"the number of channels in the current audio format"},
      {18, u"samplerate", u"the sample rate of the current audio format"},
      {162, u"buffersize", u"the size in bytes of the audio buffer currently being used - available only during playback"},
      {131, u"bufferlevel",
       u"the proportion of the audio buffer that is currently filled - available only during playback"},
      {131, u"throughtime",
       u"the length of audio data that has been output by the output module so far - available only during playback"},
      {130, u"throughbytes",
       u"the amount of audio data that has been output by the output module so far - available only during playback"},
      {131, u"streamtime",
       u"the time in the currently decoded file that is currently being heard - available only during playback"},
      {130, u"currentstreamid",
       u"the stream ID of the data that is currently being heard - available only during playback"},
  };
  for (const Row& r : kRows) {
    int rc = AppendProperty(list, r.flags, r.name, r.help);
    if (rc < 0) return rc;
  }
  return 0;
}

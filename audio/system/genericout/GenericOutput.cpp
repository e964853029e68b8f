#include "audio/system/genericout/GenericOutput.h"

#include <climits>
#include <new>

#include "framework/foundation/Export.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/Wait.h"

namespace {

const ModuleInfo kInfo = {u"Generic Output", u"Generic audio output", u"Copyright (c) 2002 Team Zimbrel", 1.0};

constexpr uint32_t kSkipUntil = kPacketAfterSeek | kPacketFirst | kPacketLast;

// The playback thread's priority for a device's DevicePriority; real time only
// for time-critical when the setting asks for it.
platform::ThreadPriority ThreadPriorityOf(int32_t devicePriority) {
  switch (devicePriority) {
    case kPriorityTimeCritical: return platform::ThreadPriority::TimeCritical;
    case kPriorityHighest: return platform::ThreadPriority::Highest;
    case kPriorityAboveNormal: return platform::ThreadPriority::AboveNormal;
    case kPriorityBelowNormal: return platform::ThreadPriority::BelowNormal;
    case kPriorityLowest: return platform::ThreadPriority::Lowest;
    default: return platform::ThreadPriority::Normal;
  }
}

// 32-bit properties of 64-bit counters saturate instead of wrapping.
int32_t Saturate(uint64_t v) { return v > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(v); }

struct ListedRow {
  uint32_t flags;
  const char16_t* name;
  const char16_t* help;
};

const ListedRow kRows[] = {
    {0x43, u"bufferlength", u"the time in seconds of audio data that fits in the buffer"},
    {0x42, u"realtimepriority", u"boolean option; if true, the audio playback thread will run at realtime priority"},
    {0x12, u"channels", u"the number of channels in the current audio format"},
    {0x12, u"samplerate", u"the sample rate of the current audio format"},
    {0xA2, u"buffersize",
     u"the size in bytes of the audio buffer currently being used - available only during playback"},
    {0x83, u"bufferlevel",
     u"the proportion of the audio buffer that is currently filled - available only during playback"},
    {0x83, u"maxbufferlag",
     u"the largest proportion of the audio buffer that has become empty during this playback session - available "
     u"only during playback"},
    {0x83, u"throughtime",
     u"the length of audio data that has been output by the output module so far - available only during playback"},
    {0x82, u"throughbytes",
     u"the amount of audio data that has been output by the output module so far - available only during playback"},
    {0x83, u"streamtime",
     u"the time in the currently decoded file that is currently being heard - available only during playback"},
    {0x82, u"currentstreamid",
     u"the stream ID of the data that is currently being heard - available only during playback"},
    {0x42, u"repeat",
     u"repeat flag; when set, at the end of playback, the stream will automatically seek back to the beginning. Set "
     u"it with a non-0 value; this will become the instance ID upon repeat."},
};

}  // namespace

GenericOutput::GenericOutput() : AudioModule(kInfo, kHasInput), m_stateLock(m_core.lock) {}

GenericOutput::~GenericOutput() {
  StateChange(kStateStopped);
  // A thread that ended the stream by itself may still be in its final steps.
  if (m_thread && m_thread->Id() != platform::CurrentThreadId()) m_thread->Join();
  if (m_device) m_device->Release();
  if (m_format) m_format->Release();
}

GenericOutput* CreateGenericOutput() { return new (std::nothrow) GenericOutput(); }

int GenericOutput::SetDevice(IOutputDevice* device) {
  LockGuard guard(m_stateLock);
  if (device) device->AddRef();
  if (m_device) m_device->Release();
  m_device = device;
  return 0;
}

// Input pin ------------------------------------------------------------------

int GenericOutput::InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) {
  *s1 = *s2 = 0;
  LockGuard guard(m_stateLock);
  if (!upstream) return -9;
  AudioFormatList formats;
  int rc = upstream->GetFormats(&formats);
  bool handled = false;
  for (AudioFormat* f : formats) {
    if (rc >= 0 && !handled && m_device) {
      int answer = m_device->CanHandle(f);
      if (answer < 0) rc = answer;
      handled = answer > 0;
    }
    if (f) f->Release();
  }
  if (rc < 0) return rc;
  if (handled) {
    *s1 = 100;
    *s2 = 50;
  }
  return 0;
}

int GenericOutput::InputConnect(IAudioOutputPin* upstream) {
  LockGuard guard(m_stateLock);
  m_upstream = upstream;
  if (!upstream) {
    StoreFormat(&m_format, nullptr);
    return 0;
  }
  AudioFormatList formats;
  int rc = upstream->GetFormats(&formats);
  AudioFormat* best = nullptr;
  int32_t bestRate = 0;
  for (AudioFormat* f : formats) {
    if (rc >= 0 && f && m_device && m_device->CanHandle(f) > 0) {
      // Strictly higher replaces: the earliest of equal ratings stays.
      int32_t rate = m_device->RateFormat(f);
      if (!best || rate > bestRate) {
        best = f;
        bestRate = rate;
      }
    }
  }
  if (rc >= 0 && !best) rc = MediaSystemError(kMsIncompatibleFormat);
  if (rc >= 0) {
    StoreFormat(&m_format, best);
    rc = upstream->SetFormat(best);
  }
  for (AudioFormat* f : formats)
    if (f) f->Release();
  return rc;
}

// State ------------------------------------------------------------------------

int GenericOutput::StateChange(int32_t state) {
  LockGuard guard(m_stateLock);
  const int32_t current = m_core.state;
  // An unknown state, current or asked for, is refused before anything moves.
  if (current < kStateStopped || current > kStatePlaying || state < kStateStopped || state > kStatePlaying)
    return MediaSystemError(kMsUnknownState);
  const int deviceFailed = MediaSystemError(kMsDeviceFailed);
  int rc = 0;
  auto resume = [&] {
    m_pauseRequest = false;
    m_resumeEvent.Set();
  };
  auto pause = [&](bool whilePlaying) {
    m_pausedWhilePlaying = whilePlaying;
    m_pauseRequest = true;
    // The thread parks at its next pass; it may take the state lock before
    // that (events, timed events), and it may end the stream instead.
    m_stateLock.Leave();
    platform::Waitable* handles[] = {&m_pausedEvent, m_thread.get()};
    if (m_thread) platform::WaitAny(handles, 2, platform::kInfinite);
    m_stateLock.Enter();
  };
  switch (current) {
    case kStateStopped:
    case kStateFormatDetection:
      if (state == kStatePrebuffering) {
        rc = StartThread();
      } else if (state == kStatePlaying) {
        rc = StartThread();
        if (rc == 0 && !StartDevice()) {
          StopThread();
          rc = deviceFailed;
        }
      }
      break;
    case kStatePrebuffering:
      if (state == kStatePlaying) {
        if (!StartDevice()) {
          StopThread();
          rc = deviceFailed;
        }
      } else if (state == kStatePaused) {
        pause(false);
      } else if (state == kStateStopped) {
        StopThread();
      }
      break;
    case kStatePlaying:
      if (state == kStateStopped) {
        if (!PauseDevice()) return deviceFailed;
        StopThread();
      } else if (state == kStatePrebuffering) {
        if (!PauseDevice()) return deviceFailed;
      } else if (state == kStatePaused) {
        pause(true);
      }
      break;
    case kStatePaused:
      if (state == kStateStopped) {
        resume();
        if (!PauseDevice()) return deviceFailed;
        StopThread();
      } else if (state == kStatePrebuffering) {
        if (m_pausedWhilePlaying && !PauseDevice()) return deviceFailed;
        resume();
      } else if (state == kStatePlaying) {
        if (!m_pausedWhilePlaying && !StartDevice()) return deviceFailed;
        resume();
      }
      break;
  }
  if (rc != 0) return rc;
  if (current != state) m_repeat = false;
  m_core.state = state;
  return 0;
}

int GenericOutput::StartThread() {
  if (m_thread) {
    // An earlier thread that ended the stream by itself: its final steps take
    // the state lock, so it is joined without it.
    m_stateLock.Leave();
    m_thread->Join();
    m_stateLock.Enter();
    m_thread.reset();
  }
  {
    LockGuard guard(m_positionLock);
    m_heardStreamId = 0;
    m_heardInstanceId = 0;
  }
  m_thread = platform::Thread::Start(&GenericOutput::ThreadMain, this, platform::ThreadPriority::Normal);
  if (!m_thread) return -4;
  m_readyEvent.Wait(platform::kInfinite);
  return m_readyResult;
}

void GenericOutput::StopThread() {
  m_stateLock.Leave();
  // The stop event first, then the flush: the flush hands every queued block
  // back, which frees a write waiting on the paused device, and the thread
  // then sees the stop before it writes again. Flushing first let it refill
  // the whole ring of the paused device and wait on it for ever.
  m_stopEvent.Set();
  if (m_device) m_device->Flush();
  if (m_thread && m_thread->Id() != platform::CurrentThreadId()) m_thread->Join();
  m_stopEvent.Wait(0);
  m_stateLock.Enter();
}

bool GenericOutput::StartDevice() {
  LockGuard guard(m_deviceLock);
  while (m_draining) {
    m_deviceLock.Leave();
    platform::SleepMs(1);
    m_deviceLock.Enter();
  }
  // A flushed device is restarted by the playback thread at its next write.
  if (m_flushed) return true;
  m_started = true;
  return m_device && m_device->Play();
}

bool GenericOutput::PauseDevice() {
  LockGuard guard(m_deviceLock);
  if (m_draining) return true;
  if (m_flushed) {
    m_flushed = false;
    return true;
  }
  m_started = false;
  return m_device && m_device->Pause();
}

int GenericOutput::Seek(double time, int32_t, bool flush) {
  LockGuard guard(m_stateLock);
  int32_t s = m_core.state;
  if (s == kStateStopped || s == kStateFormatDetection) return MediaSystemError(kMsWrongState);
  if (flush && !m_flushPending) {
    m_seekTime = time;
    m_flushPending = true;
  }
  return 0;
}

int GenericOutput::Flush() {
  LockGuard guard(m_deviceLock);
  if (m_device) m_device->Flush();
  m_flushed = true;
  return 0;
}

// Playback thread --------------------------------------------------------------

unsigned GenericOutput::ThreadMain(void* self) {
  static_cast<GenericOutput*>(self)->Run();
  return 0;
}

bool GenericOutput::OpenDevice() {
  // The starter holds the state lock and waits for the ready event: nothing
  // here may take it. What is read below was written by the starter before
  // the thread began.
  int32_t ms;
  {
    LockGuard guard(m_settingsLock);
    ms = m_bufferLengthMs;
  }
  if (!m_device || !m_format || !m_device->Open(m_core.chain, m_format, ms * 0.001)) {
    m_readyResult = MediaSystemError(kMsIncompatibleFormat);
    m_readyEvent.Set();
    return false;
  }
  if (!m_device->SetVolume(m_fadeGain * m_volume) || !m_device->SetBalance(m_balance)) {
    m_device->Close();
    m_readyResult = MediaSystemError(kMsDeviceFailed);
    m_readyEvent.Set();
    return false;
  }
  {
    LockGuard guard(m_positionLock);
    m_bufferSize = m_device->GetBufferSize();
    m_writtenBytes = 0;
    m_mostFreeSeen = 0;
    m_records.RemoveAll();
    m_heardStartTime = 0.0;
    m_heardStartByte = 0;
    m_heardBytesPerSecond = 0.0;
    m_ratePending = true;
  }
  m_flushPending = false;
  {
    LockGuard guard(m_deviceLock);
    m_flushed = false;
  }
  m_endReached = false;
  m_fadeActive = false;
  m_readyResult = 0;
  m_readyEvent.Set();
  return true;
}

void GenericOutput::Run() {
  if (!OpenDevice()) return;
  AudioPacket* packet = nullptr;
  uint32_t consumed = 0;
  uint32_t free = m_bufferSize / 4;
  const bool nonBlocking = !m_device->WriteBlocks();
  bool lastStarted = false;
  bool heardTaken = false;  // the first heard record of this run raises event 11

  for (;;) {
    // a. A device whose Write does not wait paces the thread by 1 ms rounds
    // while less than a quarter of its buffer is free.
    const uint32_t waitMs = (free < m_bufferSize / 4 && nonBlocking) ? 1 : 0;
    if (m_stopEvent.Wait(waitMs)) break;

    // b. Priority follows the device's started state and the setting.
    bool started;
    {
      LockGuard guard(m_deviceLock);
      started = m_started;
    }
    const bool priorityChanged = m_priorityChanged.exchange(false);
    if (started != lastStarted || priorityChanged) {
      lastStarted = started;
      if (started) {
        bool realTime;
        {
          LockGuard guard(m_settingsLock);
          realTime = m_realTimePriority;
        }
        int32_t p = m_device->GetRealTimePriority(realTime);
        platform::SetCurrentThreadPriority(ThreadPriorityOf(p), realTime && p == kPriorityTimeCritical);
      } else {
        platform::SetCurrentThreadPriority(platform::ThreadPriority::Normal);
      }
    }

    // c. Fade.
    if (m_core.state == kStatePlaying && m_fadeActive) RunFade();

    // d. A flushing seek: skip to the first packet after the seek.
    if (m_flushPending.exchange(false)) {
      consumed = 0;
      bool failed = false;
      while (packet && !(packet->flags & kSkipUntil)) {
        if (!m_upstream || m_upstream->GetPacket(&packet) < 0) {
          StorePacket(&packet, nullptr);
          failed = true;
        }
      }
      if (failed) {
        // The stream ended while skipping: nothing more will come, so the
        // thread ends as at every other end of the stream.
        EndOfStream();
        break;
      }
      double seekTime;
      {
        LockGuard guard(m_stateLock);
        seekTime = m_seekTime;
      }
      {
        LockGuard guard(m_positionLock);
        m_records.RemoveAll();
        m_heardStartTime = seekTime;
        m_heardStartByte = m_writtenBytes;
        m_ratePending = true;
        // The packet the skip stopped at is written from its start: it needs
        // its own record, or its bytes would be heard as the next packet's.
        if (packet)
          m_records.Append({packet->start, packet->start + packet->length, m_writtenBytes,
                            m_writtenBytes + packet->dataSize, packet->streamId, packet->instanceId});
      }
      Notify(kNotifyFlushed, 0);
      LockGuard guard(m_deviceLock);
      m_device->Flush();
      m_flushed = true;
    }

    // e. The next packet.
    if (!packet) {
      int rc = m_upstream ? m_upstream->GetPacket(&packet) : MediaSystemError(kMsNoMorePackets);
      if (rc < 0) {
        StorePacket(&packet, nullptr);
        LockGuard guard(m_stateLock);
        m_core.state = kStateStopped;
        m_device->Pause();
        m_device->Close();
        Notify(kNotifyReadFailed, rc);
        break;
      }
      {
        LockGuard guard(m_positionLock);
        m_records.Append({packet->start, packet->start + packet->length, m_writtenBytes,
                          m_writtenBytes + packet->dataSize, packet->streamId, packet->instanceId});
      }
      consumed = 0;
      if (packet->format && m_device->FormatDiffers(packet->format)) {
        LockGuard guard(m_stateLock);
        if (!m_device->ChangeFormat(packet->format)) {
          m_core.state = kStateStopped;
          m_device->Pause();
          m_device->Close();
          Notify(kNotifyFormatRefused, 0);
          break;
        }
        // The buffer follows the format (a block count of the new byte rate).
        LockGuard position(m_positionLock);
        m_bufferSize = m_device->GetBufferSize();
        Notify(kNotifyFormatChanged, 0);
      }
    }

    // f. A first rate for the stream time until a record is heard.
    {
      LockGuard guard(m_positionLock);
      if (m_ratePending && packet->dataSize != 0 && packet->length > 0) {
        m_ratePending = false;
        m_heardBytesPerSecond = double(uint64_t(packet->dataSize / packet->length));
      }
    }

    // g. Room in the device.
    free = m_device->GetFreeSpace();
    if (m_core.state == kStatePlaying && free > m_mostFreeSeen) m_mostFreeSeen = free;

    // h. Write.
    if (consumed < packet->dataSize && (free > 512 || m_bufferSize == 0)) {
      uint32_t n = packet->dataSize - consumed;
      if (m_bufferSize != 0) {
        const AudioFormat* f = packet->format ? packet->format : m_format;
        uint32_t frame = f ? uint32_t(f->bitsPerSample * f->channels / 8) : 0;
        uint32_t room = free > frame ? free - frame : 0;
        if (n > room) n = room;
      }
      if (n > 0) {
        const uint32_t freeBefore = free;
        m_device->Write(packet->data + consumed, n, packet);
        {
          LockGuard guard(m_deviceLock);
          if (m_flushed && m_bufferSize - freeBefore < m_bufferSize / 16) {
            m_device->Play();
            m_started = true;
            m_flushed = false;
          }
        }
        consumed += n;
        bool firstAudio = false, streamChanged = false, instanceChanged = false;
        {
          LockGuard guard(m_positionLock);
          m_writtenBytes += n;
          free = free > n ? free - n : 0;
          const int64_t heardSigned = int64_t(m_writtenBytes) - int64_t(m_bufferSize) + int64_t(free);
          const uint64_t heard = heardSigned > 0 ? uint64_t(heardSigned) : 0;
          while (m_records.Count() && heard > m_records[0].endByte) m_records.RemoveAt(0);
          if (m_records.Count()) {
            const PositionRecord& r = m_records[0];
            firstAudio = !heardTaken && m_heardInstanceId == 0;
            streamChanged = m_heardStreamId != 0 && m_heardStreamId != r.streamId;
            instanceChanged = m_heardInstanceId != 0 && m_heardInstanceId != r.instanceId;
            heardTaken = true;
            m_heardStartTime = r.startTime;
            m_heardStreamId = r.streamId;
            m_heardInstanceId = r.instanceId;
            m_heardStartByte = r.startByte;
            if (r.endByte != r.startByte && r.endTime > r.startTime)
              m_heardBytesPerSecond = double(r.endByte - r.startByte) / (r.endTime - r.startTime);
            m_ratePending = false;
          }
        }
        if (firstAudio) Notify(kNotifyFirstAudio, 0);
        if (streamChanged) Notify(kNotifyStreamIdChanged, 0);
        if (instanceChanged) Notify(kNotifyInstanceIdChanged, 0);
      }
    }

    // i. The whole packet is in the device.
    if (consumed == packet->dataSize) {
      if (packet->flags & kPacketLast) {
        bool armed = false;
        int32_t instanceId = 0;
        {
          LockGuard guard(m_stateLock);
          armed = m_repeat;
          instanceId = m_repeatInstanceId;
          m_repeat = false;
        }
        IAudioChain* chain = m_core.chain;
        IModuleSettings* merged = chain ? chain->GetMergedSettings() : nullptr;
        if (armed && chain && merged && chain->Seek(0.0, 1, false) >= 0 &&
            merged->SetInt(W(u"instanceid"), instanceId) >= 0) {
          Notify(kNotifyRepeated, 0);
          StorePacket(&packet, nullptr);
          continue;
        }
        EndOfStream();
        break;
      }
      StorePacket(&packet, nullptr);
    }

    // j. Pause handshake; a stop ends the wait too.
    bool stopped = false;
    while (m_pauseRequest && !stopped) {
      m_pausedEvent.Set();
      platform::Waitable* handles[] = {&m_resumeEvent, &m_stopEvent};
      stopped = platform::WaitAny(handles, 2, platform::kInfinite) != 0;
    }
    if (stopped) break;

    // k. Timed events.
    if (m_core.state == kStatePlaying) RunTimedEvents();
  }

  // Final steps.
  StorePacket(&packet, nullptr);
  LockGuard guard(m_stateLock);
  m_core.state = kStateStopped;
  m_device->Close();
  LockGuard device(m_deviceLock);
  m_flushed = false;
  m_started = false;
}

void GenericOutput::EndOfStream() {
  m_endReached = true;
  Notify(kNotifyLastWritten, 0);
  bool drain;
  {
    LockGuard guard(m_deviceLock);
    drain = m_started;
    if (drain) m_draining = true;
  }
  if (drain) m_device->Drain(&m_stopEvent);
  LockGuard guard(m_stateLock);
  {
    LockGuard device(m_deviceLock);
    m_draining = false;
    m_core.state = kStateStopped;
  }
  m_timedEvents.FireAll(m_core.chain);
  Notify(kNotifyEnded, 0);
}

void GenericOutput::RunFade() {
  LockGuard guard(m_stateLock);
  if (!m_fadeActive) return;
  double t = StreamTime();
  if (t >= m_fadeEnd) {
    m_fadeActive = false;
    t = m_fadeEnd;
  }
  // Linear in stream time: from at the start, to at the end (end > start,
  // since a fade lasts more than 0 seconds).
  double elapsed = t - m_fadeStart;
  if (elapsed < 0) elapsed = 0;
  ApplyGain(m_fadeFrom + elapsed * (m_fadeTo - m_fadeFrom) / (m_fadeEnd - m_fadeStart));
}

void GenericOutput::RunTimedEvents() {
  LockGuard guard(m_stateLock);
  const TArray<TimedEventEntry> events = m_timedEvents.Entries();
  if (!events.Count()) return;
  const double heard = StreamTime();
  uint32_t instanceId;
  {
    LockGuard position(m_positionLock);
    instanceId = m_heardInstanceId;
  }
  bool haveTotal = false;
  double total = 0.0;
  for (const TimedEventEntry& e : events) {
    if (e.instanceId != instanceId) continue;
    double due = e.time;
    if (e.time < 0) {
      if (!haveTotal) {
        haveTotal = true;
        IAudioChain* chain = m_core.chain;
        IModuleSettings* merged = chain ? chain->GetMergedSettings() : nullptr;
        if (!merged || merged->GetDouble(W(u"totaltime"), &total) < 0) total = 0.0;
      }
      if (total < 0) break;
      due = total + e.time;
    }
    if (heard >= due) m_timedEvents.Fire(m_core.chain, e.sink, e.context);
  }
}

void GenericOutput::Notify(int32_t code, int32_t value) {
  LockGuard guard(m_stateLock);
  m_callbacks.NotifyAll(m_core.chain, code, value);
}

double GenericOutput::StreamTime() {
  LockGuard guard(m_positionLock);
  const uint32_t free = m_device ? m_device->GetFreeSpace() : 0;
  int64_t offset = int64_t(free) + int64_t(m_writtenBytes) - int64_t(m_bufferSize) - int64_t(m_heardStartByte);
  if (offset < 1) offset = 0;
  // Without a byte rate the time stands at the start of what is heard.
  if (m_heardBytesPerSecond <= 0) return m_heardStartTime;
  return m_heardStartTime + double(offset) / m_heardBytesPerSecond;
}

// Volume -----------------------------------------------------------------------

int GenericOutput::ApplyGain(double fadeGain) {
  LockGuard guard(m_stateLock);
  m_fadeGain = fadeGain;
  if (m_core.state != kStateStopped && m_device && !m_device->SetVolume(m_fadeGain * m_volume))
    return MediaSystemError(kMsDeviceFailed);
  return 0;
}

int GenericOutput::SetVolume(double volume) {
  if (!(volume >= 0.0 && volume <= 1.0)) return -9;
  LockGuard guard(m_stateLock);
  m_volume = volume;
  return ApplyGain(m_fadeGain);
}

int GenericOutput::GetVolume(double* volume) {
  if (!volume) return -9;
  LockGuard guard(m_stateLock);
  *volume = m_volume;
  return 0;
}

int GenericOutput::SetBalance(double balance) {
  if (!(balance >= -1.0 && balance <= 1.0)) return -9;
  LockGuard guard(m_stateLock);
  m_balance = balance;
  if (m_core.state != kStateStopped && m_device && !m_device->SetBalance(balance))
    return MediaSystemError(kMsDeviceFailed);
  return 0;
}

int GenericOutput::GetBalance(double* balance) {
  if (!balance) return -9;
  LockGuard guard(m_stateLock);
  *balance = m_balance;
  return 0;
}

int GenericOutput::Fade(double from, double to, double seconds) {
  if (!(from >= 0.0 && from <= 1.0) || !(to >= 0.0 && to <= 1.0) || !(seconds > 0.0 && seconds <= 60.0)) return -9;
  LockGuard guard(m_stateLock);
  if (m_core.state == kStateStopped) return MediaSystemError(kMsWrongState);
  m_fadeStart = StreamTime();
  m_fadeEnd = m_fadeStart + seconds;
  m_fadeFrom = from;
  m_fadeTo = to;
  m_fadeActive = true;
  return ApplyGain(from);
}

// Registrations ----------------------------------------------------------------

int GenericOutput::RegisterCallback(ICallbackSink* sink, intptr_t context) {
  LockGuard guard(m_stateLock);
  return m_callbacks.Register(sink, context);
}

int GenericOutput::UnregisterCallback(ICallbackSink* sink, intptr_t context) {
  LockGuard guard(m_stateLock);
  return m_callbacks.Unregister(sink, context);
}

int GenericOutput::AddTimedEvent(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) {
  LockGuard guard(m_stateLock);
  return m_timedEvents.Add(sink, instanceId, time, context);
}

int GenericOutput::RemoveTimedEvent(ICallbackSink* sink, uint32_t, double, intptr_t context) {
  LockGuard guard(m_stateLock);
  return m_timedEvents.Remove(sink, context);
}

// Properties -------------------------------------------------------------------

int GenericOutput::GetString(const unsigned short* name, TString<unsigned short>* out) {
  LockGuard guard(m_stateLock);
  return m_device ? m_device->GetString(name, out) : -5;
}

int GenericOutput::GetInt(const unsigned short* name, int32_t* out) {
  if (!out) return -9;
  LockGuard guard(m_stateLock);
  if (NameIs(name, u"realtimepriority")) {
    LockGuard settings(m_settingsLock);
    *out = m_realTimePriority ? 1 : 0;
    return 0;
  }
  if (NameIs(name, u"repeat")) {
    *out = m_repeat ? 1 : 0;
    return 0;
  }
  if (NameIs(name, u"bytespersecond")) {
    *out = m_device ? m_device->GetBytesPerSecond() : 0;
    return 0;
  }
  const bool known = NameIs(name, u"channels") || NameIs(name, u"samplerate") || NameIs(name, u"buffersize") ||
                     NameIs(name, u"throughbytes") || NameIs(name, u"heardbytes") ||
                     NameIs(name, u"currentstreamid") || NameIs(name, u"currentinstanceid");
  if (!known) return m_device ? m_device->GetInt(name, out) : -5;
  if (Stopped() || !m_device) return MediaSystemError(kMsWrongState);
  LockGuard position(m_positionLock);
  if (NameIs(name, u"channels")) *out = m_device->GetChannels();
  else if (NameIs(name, u"samplerate")) *out = m_device->GetSampleRate();
  else if (NameIs(name, u"buffersize")) *out = Saturate(m_bufferSize);
  else if (NameIs(name, u"throughbytes")) *out = Saturate(m_writtenBytes);
  else if (NameIs(name, u"currentstreamid")) *out = int32_t(m_heardStreamId);
  else if (NameIs(name, u"currentinstanceid")) *out = int32_t(m_heardInstanceId);
  else {
    const int64_t heard = int64_t(m_writtenBytes) - int64_t(m_bufferSize) + int64_t(m_device->GetFreeSpace());
    *out = Saturate(heard > 0 ? uint64_t(heard) : 0);
  }
  return 0;
}

int GenericOutput::GetDouble(const unsigned short* name, double* out) {
  if (!out) return -9;
  LockGuard guard(m_stateLock);
  if (NameIs(name, u"bufferlength")) {
    LockGuard settings(m_settingsLock);
    *out = m_bufferLengthMs * 0.001;
    return 0;
  }
  const bool known = NameIs(name, u"bufferlevel") || NameIs(name, u"maxbufferlag") ||
                     NameIs(name, u"throughtime") || NameIs(name, u"streamtime");
  if (!known) return m_device ? m_device->GetDouble(name, out) : -5;
  if (Stopped() || !m_device) return MediaSystemError(kMsWrongState);
  if (NameIs(name, u"streamtime")) {
    *out = StreamTime();
    return 0;
  }
  LockGuard position(m_positionLock);
  if (NameIs(name, u"bufferlevel")) {
    *out = (m_endReached || m_bufferSize == 0) ? 1.0 : 1.0 - double(m_device->GetFreeSpace()) / m_bufferSize;
  } else if (NameIs(name, u"maxbufferlag")) {
    *out = m_bufferSize == 0 ? 0.0 : double(m_mostFreeSeen) / m_bufferSize;
  } else {
    // throughtime: heard bytes over the device's byte rate (0 without a rate).
    const int64_t heard = int64_t(m_writtenBytes) - int64_t(m_bufferSize) + int64_t(m_device->GetFreeSpace());
    const int32_t rate = m_device->GetBytesPerSecond();
    *out = rate > 0 && heard > 0 ? double(heard) / rate : 0.0;
  }
  return 0;
}

int GenericOutput::EnumProperties(PropertyList* list) {
  if (!list) return -9;
  LockGuard guard(m_stateLock);
  if (m_device) {
    int rc = m_device->EnumProperties(list);
    if (rc < 0) return rc;
  }
  for (const ListedRow& row : kRows) {
    int rc = AppendProperty(list, row.flags, row.name, row.help);
    if (rc < 0) return rc;
  }
  return 0;
}

int GenericOutput::SetString(const unsigned short* name, const unsigned short* value) {
  LockGuard guard(m_stateLock);
  return m_device ? m_device->SetString(name, value) : -5;
}

int GenericOutput::SetInt(const unsigned short* name, int32_t value) {
  LockGuard guard(m_stateLock);
  if (NameIs(name, u"realtimepriority")) {
    LockGuard settings(m_settingsLock);
    m_realTimePriority = value != 0;
    m_priorityChanged = true;
    return 0;
  }
  if (NameIs(name, u"repeat")) {
    m_repeat = value != 0;
    m_repeatInstanceId = value;
    return 0;
  }
  return m_device ? m_device->SetInt(name, value) : -5;
}

int GenericOutput::SetDouble(const unsigned short* name, double value) {
  LockGuard guard(m_stateLock);
  if (NameIs(name, u"bufferlength")) {
    if (!(value >= 0.025 && value <= 10.0)) return -21;
    LockGuard settings(m_settingsLock);
    // Whole milliseconds; the small bias keeps 0.025 from becoming 24.
    m_bufferLengthMs = int32_t(value * 1000.0 + 1e-9);
    return 0;
  }
  return m_device ? m_device->SetDouble(name, value) : -5;
}

int GenericOutput::LoadSettings(IPrefs* prefs) {
  if (!prefs) return -9;
  double seconds = 0.0;
  if (prefs->GetDouble(W(u"bufferlength"), seconds) == 0) {
    SetDouble(W(u"bufferlength"), seconds);
  } else {
    LockGuard settings(m_settingsLock);
    prefs->SetDouble(W(u"bufferlength"), m_bufferLengthMs * 0.001);
  }
  bool realTime = false;
  if (prefs->GetBool(W(u"realtimepriority"), realTime) != 0) realTime = false;
  {
    LockGuard settings(m_settingsLock);
    m_realTimePriority = realTime;
  }
  LockGuard guard(m_stateLock);
  return m_device ? m_device->LoadSettings(prefs) : 0;
}

int GenericOutput::SaveSettings(IPrefs* prefs) {
  if (!prefs) return -9;
  {
    LockGuard settings(m_settingsLock);
    prefs->SetDouble(W(u"bufferlength"), m_bufferLengthMs * 0.001);
    prefs->SetBool(W(u"realtimepriority"), m_realTimePriority);
  }
  LockGuard guard(m_stateLock);
  return m_device ? m_device->SaveSettings(prefs) : 0;
}

int GenericOutput::SendMessage(const unsigned short* text, int32_t value) {
  LockGuard guard(m_stateLock);
  return m_device ? m_device->SendMessage(text, value) : 0;
}

#include "audio/system/genericout/GenericOutput.h"

#include <climits>
#include <new>
#include <type_traits>

#include "ioworks/prefs/IPrefs.h"
#include "platform/Wait.h"

namespace {

const ModuleInfo kInfo = {u"Generic Output", u"Generic audio output", u"Copyright (c) 2002 Team Zimbrel", 1.0};

// A flushing seek drops packets until one of these starts something new.
constexpr uint32_t kSkipUntil = kPacketAfterSeek | kPacketFirst | kPacketLast;
// Free bytes of the device below which a pass writes nothing (unless the
// device reports no buffer size at all).
constexpr uint32_t kLeastWrite = 512;
// The seek mode every caller of a chain's Seek passes.
constexpr int32_t kSeekMode = 1;
// How often a fade moves on while the device drains (the passes that move it
// otherwise are over by then): 5 ms is 0.25 % of a 2 s fade's range.
constexpr uint32_t kDrainFadeStepMs = 5;

// The playback thread's priority for a device's DevicePriority; real time only
// for time-critical when the setting asks for it.
platform::ThreadPriority ThreadPriorityOf(int32_t devicePriority) {
  switch (devicePriority) {
    case kPriorityTimeCritical:
      return platform::ThreadPriority::TimeCritical;
    case kPriorityHighest:
      return platform::ThreadPriority::Highest;
    case kPriorityAboveNormal:
      return platform::ThreadPriority::AboveNormal;
    case kPriorityBelowNormal:
      return platform::ThreadPriority::BelowNormal;
    case kPriorityLowest:
      return platform::ThreadPriority::Lowest;
    default:
      return platform::ThreadPriority::Normal;
  }
}

// 32-bit properties of 64-bit counters saturate instead of wrapping.
int32_t Saturate(uint64_t v) { return v > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(v); }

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
  return kOk;
}

// Input pin ------------------------------------------------------------------

int GenericOutput::InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) {
  *s1 = *s2 = 0;
  if (!upstream) return kErrInvalidParameter;
  // The upstream formats are asked before the state lock is taken: it is
  // never held across a call upstream (the lock order, IGenericOutput.h).
  AudioFormatList formats;
  int rc = upstream->GetFormats(&formats);
  bool handled = false;
  {
    LockGuard guard(m_stateLock);
    for (AudioFormat* f : formats) {
      if (rc >= 0 && !handled && m_device) {
        int answer = m_device->CanHandle(f);
        if (answer < 0) rc = answer;
        handled = answer > 0;
      }
      if (f) f->Release();
    }
  }
  if (rc < 0) return rc;
  if (handled) {
    *s1 = 100;
    *s2 = 50;
  }
  return kOk;
}

int GenericOutput::InputConnect(IAudioOutputPin* upstream) {
  if (!upstream) {
    LockGuard guard(m_stateLock);
    m_upstream = nullptr;
    StoreFormat(&m_format, nullptr);
    return kOk;
  }
  // The upstream pin is asked outside the state lock, as in InputCanHandle.
  AudioFormatList formats;
  int rc = upstream->GetFormats(&formats);
  AudioFormat* best = nullptr;
  {
    LockGuard guard(m_stateLock);
    m_upstream = upstream;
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
    if (rc >= 0) StoreFormat(&m_format, best);
  }
  if (rc >= 0) rc = upstream->SetFormat(best);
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
  // A stream that played out by itself has nothing more to give until the
  // chain stops it (and seeks it, for a repeat): a start before that, from a
  // chain whose start came after the end (all of it written while it
  // buffered), would run a new thread past the end into a read failure. It
  // stays stopped; its end has been told.
  if (state == kStateStopped) m_playedOut = false;
  if (m_playedOut && current == kStateStopped && (state == kStatePrebuffering || state == kStatePlaying)) return kOk;
  int rc = kOk;
  switch (current) {
    case kStateStopped:
    case kStateFormatDetection:
      if (state == kStatePrebuffering) {
        rc = StartThread();
      } else if (state == kStatePlaying) {
        rc = StartThread();
        if (rc == kOk && !StartDevice()) {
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
        PauseThread(PausedFrom::kPrebuffering);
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
        PauseThread(PausedFrom::kPlaying);
      }
      break;
    case kStatePaused:
      if (state == kStateStopped) {
        ResumeThread();
        if (!PauseDevice()) return deviceFailed;
        StopThread();
      } else if (state == kStatePrebuffering) {
        if (m_pausedWhilePlaying && !PauseDevice()) return deviceFailed;
        ResumeThread();
      } else if (state == kStatePlaying) {
        if (!m_pausedWhilePlaying && !StartDevice()) return deviceFailed;
        ResumeThread();
      }
      break;
  }
  if (rc != kOk) return rc;
  if (current != state) m_repeat = false;
  m_core.state = state;
  return kOk;
}

int GenericOutput::StartThread() {
  if (m_thread) {
    // An earlier thread that ended the stream by itself: its final steps take
    // the state lock, so it is joined without it.
    {
      ScopedUnlock unlocked(m_stateLock);
      m_thread->Join();
    }
    m_thread.reset();
  }
  {
    // A stream that played out and runs again keeps what was heard last, so
    // the new run's first packet shows whether its stream (event 2) or its
    // instance (event 9) differs: a playlist entry repeated in the same chain.
    LockGuard guard(m_positionLock);
    if (!m_endReached) {
      m_heardStreamId = 0;
      m_heardInstanceId = 0;
    }
  }
  m_thread = platform::Thread::Start(&GenericOutput::ThreadMain, this, platform::ThreadPriority::Normal);
  if (!m_thread) return kErrOutOfResources;
  m_readyEvent.Wait(platform::kInfinite);
  return m_readyResult;
}

void GenericOutput::StopThread() {
  ScopedUnlock unlocked(m_stateLock);
  // The stop event first, then the flush: the flush hands every queued block
  // back, which frees a write waiting on the paused device, and the thread
  // then sees the stop before it writes again. Flushing first let it refill
  // the whole ring of the paused device and wait on it for ever.
  m_stopEvent.Set();
  if (m_device) m_device->Flush();
  if (m_thread && m_thread->Id() != platform::CurrentThreadId()) m_thread->Join();
  m_stopEvent.Wait(0);
}

void GenericOutput::PauseThread(PausedFrom from) {
  m_pausedWhilePlaying = from == PausedFrom::kPlaying;
  m_pauseRequest = true;
  // The thread parks at its next pass; it may take the state lock before
  // that (events, timed events), and it may end the stream instead.
  ScopedUnlock unlocked(m_stateLock);
  platform::Waitable* handles[] = {&m_pausedEvent, m_thread.get()};
  if (m_thread) platform::WaitAny(handles, 2, platform::kInfinite);
}

void GenericOutput::ResumeThread() {
  m_pauseRequest = false;
  m_resumeEvent.Set();
}

bool GenericOutput::StartDevice() {
  LockGuard guard(m_deviceLock);
  while (m_draining) {
    ScopedUnlock unlocked(m_deviceLock);
    platform::SleepMs(1);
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
  return kOk;
}

int GenericOutput::Flush() {
  LockGuard guard(m_deviceLock);
  if (m_device) m_device->Flush();
  m_flushed = true;
  return kOk;
}

// Playback thread --------------------------------------------------------------

unsigned GenericOutput::ThreadMain(void* self) {
  static_cast<GenericOutput*>(self)->Run();
  return 0;
}

bool GenericOutput::RefuseStart(int code) {
  m_readyResult = code;
  m_readyEvent.Set();
  return false;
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
  if (!m_device || !m_format || !m_device->Open(m_core.chain, m_format, ms * 0.001))
    return RefuseStart(MediaSystemError(kMsIncompatibleFormat));
  if (!m_device->SetVolume(m_fadeGain * m_volume) || !m_device->SetBalance(m_balance)) {
    m_device->Close();
    return RefuseStart(MediaSystemError(kMsDeviceFailed));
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
  m_readyResult = kOk;
  m_readyEvent.Set();
  return true;
}

void GenericOutput::Run() {
  if (!OpenDevice()) return;
  Pass pass;
  pass.free = m_bufferSize / 4;
  pass.nonBlocking = !m_device->WriteBlocks();
  bool more = true;
  while (more) more = RunPass(pass);
  CloseAfterRun(pass);
}

bool GenericOutput::RunPass(Pass& pass) {
  static constexpr Flow (GenericOutput::*kSteps[])(Pass&) = {
      &GenericOutput::PaceAndWatchStop, &GenericOutput::FollowPriority, &GenericOutput::AdvanceFade,
      &GenericOutput::SkipAfterFlush,   &GenericOutput::TakePacket,     &GenericOutput::LearnFirstRate,
      &GenericOutput::MeasureRoom,      &GenericOutput::WriteSome,      &GenericOutput::FinishPacket,
      &GenericOutput::HoldWhilePaused,  &GenericOutput::FireDueEvents,
  };
  for (Flow (GenericOutput::*step)(Pass&) : kSteps) {
    const Flow flow = (this->*step)(pass);
    if (flow != Flow::kOn) return flow == Flow::kNextPass;
  }
  return true;
}

GenericOutput::Flow GenericOutput::PaceAndWatchStop(Pass& pass) {
  // A device whose Write does not wait paces the thread by 1 ms rounds while
  // less than a quarter of its buffer is free; any device does while it is
  // too full to take a write (WriteSome skips it then, and the thread would
  // otherwise spin until the device frees a block).
  const bool full = pass.packet && pass.consumed < pass.packet->dataSize && m_bufferSize != 0 &&
                    pass.free <= kLeastWrite;
  const uint32_t waitMs = ((pass.free < m_bufferSize / 4 && pass.nonBlocking) || full) ? 1 : 0;
  return m_stopEvent.Wait(waitMs) ? Flow::kEnd : Flow::kOn;
}

GenericOutput::Flow GenericOutput::FollowPriority(Pass& pass) {
  // The priority follows the device's started state and the setting.
  bool started;
  {
    LockGuard guard(m_deviceLock);
    started = m_started;
  }
  const bool priorityChanged = m_priorityChanged.exchange(false);
  if (started == pass.lastStarted && !priorityChanged) return Flow::kOn;
  pass.lastStarted = started;
  if (!started) {
    platform::SetCurrentThreadPriority(platform::ThreadPriority::Normal);
    return Flow::kOn;
  }
  bool realTime;
  {
    LockGuard guard(m_settingsLock);
    realTime = m_realTimePriority;
  }
  const int32_t p = m_device->GetRealTimePriority(realTime);
  platform::SetCurrentThreadPriority(ThreadPriorityOf(p), realTime && p == kPriorityTimeCritical);
  return Flow::kOn;
}

GenericOutput::Flow GenericOutput::AdvanceFade(Pass&) {
  if (m_fadeActive) RunFade();
  return Flow::kOn;
}

GenericOutput::Flow GenericOutput::SkipAfterFlush(Pass& pass) {
  if (!m_flushPending.exchange(false)) return Flow::kOn;
  pass.consumed = 0;
  if (!SkipToSeekPoint(pass)) {
    // The stream ended while skipping: nothing more will come, so the thread
    // ends as at every other end of the stream.
    EndOfStream();
    return Flow::kEnd;
  }
  double seekTime;
  {
    LockGuard guard(m_stateLock);
    seekTime = m_seekTime;
  }
  RestartPositionAt(seekTime, pass.packet);
  Notify(kNotifyFlushed, 0);
  LockGuard guard(m_deviceLock);
  m_device->Flush();
  m_flushed = true;
  return Flow::kOn;
}

bool GenericOutput::SkipToSeekPoint(Pass& pass) {
  // The first packet after the seek is the first that starts something new.
  while (pass.packet && !(pass.packet->flags & kSkipUntil)) {
    if (!m_upstream || m_upstream->GetPacket(&pass.packet) < 0) {
      StorePacket(&pass.packet, nullptr);
      return false;
    }
  }
  return true;
}

void GenericOutput::RestartPositionAt(double seekTime, const AudioPacket* packet) {
  LockGuard guard(m_positionLock);
  m_records.RemoveAll();
  m_heardStartTime = seekTime;
  m_heardStartByte = m_writtenBytes;
  m_ratePending = true;
  // The packet the skip stopped at is written from its start: it needs its
  // own record, or its bytes would be heard as the next packet's.
  if (packet) RecordPacket(packet);
}

GenericOutput::Flow GenericOutput::TakePacket(Pass& pass) {
  if (pass.packet) return Flow::kOn;
  const int rc = m_upstream ? m_upstream->GetPacket(&pass.packet) : MediaSystemError(kMsNoMorePackets);
  if (rc < 0) {
    StorePacket(&pass.packet, nullptr);
    LockGuard guard(m_stateLock);
    StopOnFailure(kNotifyReadFailed, rc);
    return Flow::kEnd;
  }
  {
    LockGuard guard(m_positionLock);
    RecordPacket(pass.packet);
  }
  pass.consumed = 0;
  return FollowFormat(pass);
}

GenericOutput::Flow GenericOutput::FollowFormat(Pass& pass) {
  AudioFormat* format = pass.packet->format;
  if (!format || !m_device->FormatDiffers(format)) return Flow::kOn;
  LockGuard guard(m_stateLock);
  if (!ChangeDeviceFormat(format)) {
    StopOnFailure(kNotifyFormatRefused, 0);
    return Flow::kEnd;
  }
  // The buffer follows the format (a block count of the new byte rate).
  LockGuard position(m_positionLock);
  m_bufferSize = m_device->GetBufferSize();
  Notify(kNotifyFormatChanged, 0);
  return Flow::kOn;
}

bool GenericOutput::ChangeDeviceFormat(AudioFormat* format) {
  // A device may play out what it holds before it reopens for the new format,
  // and it may come back stopped, as after Open. The started state is this
  // output's: a device that was sounding is started again (or the stream would
  // stall at the link with a full buffer), and one that was not (prebuffering)
  // sounds only while it plays out the old format's bytes, which would
  // otherwise wait for ever in a device that never plays. The state lock held
  // here keeps the Play and Pause decisions of other threads out meanwhile.
  bool started;
  {
    LockGuard device(m_deviceLock);
    started = m_started;
    if (!started) m_device->Play();
  }
  if (!m_device->ChangeFormat(format)) return false;
  LockGuard device(m_deviceLock);
  return started ? m_device->Play() : m_device->Pause();
}

void GenericOutput::StopOnFailure(int32_t code, int32_t value) {
  m_core.state = kStateStopped;
  m_device->Pause();
  m_device->Close();
  Notify(code, value);
}

GenericOutput::Flow GenericOutput::LearnFirstRate(Pass& pass) {
  // A first rate for the stream time until a record is heard.
  const AudioPacket* p = pass.packet;
  LockGuard guard(m_positionLock);
  if (m_ratePending && p->dataSize != 0 && p->length > 0) {
    m_ratePending = false;
    m_heardBytesPerSecond = double(uint64_t(p->dataSize / p->length));
  }
  return Flow::kOn;
}

GenericOutput::Flow GenericOutput::MeasureRoom(Pass& pass) {
  pass.free = m_device->GetFreeSpace();
  if (m_core.state == kStatePlaying) {
    LockGuard guard(m_positionLock);
    if (pass.free > m_mostFreeSeen) m_mostFreeSeen = pass.free;
  }
  return Flow::kOn;
}

GenericOutput::Flow GenericOutput::WriteSome(Pass& pass) {
  AudioPacket* packet = pass.packet;
  if (pass.consumed >= packet->dataSize || (pass.free <= kLeastWrite && m_bufferSize != 0)) return Flow::kOn;
  const uint32_t n = WriteLength(pass);
  if (n == 0) return Flow::kOn;
  const uint32_t freeBefore = pass.free;
  m_device->Write(packet->data + pass.consumed, n, packet);
  RestartFlushedDevice(freeBefore);
  pass.consumed += n;
  const HeardChange heard = AdvanceHeard(pass, n);
  if (heard.firstAudio) Notify(kNotifyFirstAudio, 0);
  if (heard.streamChanged) Notify(kNotifyStreamIdChanged, 0);
  if (heard.instanceChanged) Notify(kNotifyInstanceIdChanged, 0);
  return Flow::kOn;
}

uint32_t GenericOutput::WriteLength(const Pass& pass) const {
  const AudioPacket* packet = pass.packet;
  uint32_t n = packet->dataSize - pass.consumed;
  if (m_bufferSize == 0) return n;
  // A frame short of the free space, so the device is never written full.
  const AudioFormat* f = packet->format ? packet->format : m_format;
  const uint32_t frame = f ? uint32_t(f->bitsPerSample * f->channels / 8) : 0;
  const uint32_t room = pass.free > frame ? pass.free - frame : 0;
  return n > room ? room : n;
}

void GenericOutput::RestartFlushedDevice(uint32_t freeBefore) {
  // A flushed device sounds again once a write lands in its (nearly) empty
  // buffer: less than a sixteenth of it was queued before.
  LockGuard guard(m_deviceLock);
  if (m_flushed && m_bufferSize - freeBefore < m_bufferSize / 16) {
    m_device->Play();
    m_started = true;
    m_flushed = false;
  }
}

GenericOutput::HeardChange GenericOutput::AdvanceHeard(Pass& pass, uint32_t written) {
  HeardChange change;
  LockGuard guard(m_positionLock);
  m_writtenBytes += written;
  pass.free = pass.free > written ? pass.free - written : 0;
  const uint64_t heard = HeardBytes(pass.free);
  while (m_records.Count() && heard > m_records[0].endByte) m_records.RemoveAt(0);
  if (!m_records.Count()) return change;
  const PositionRecord& r = m_records[0];
  change.firstAudio = !pass.heardTaken;
  change.streamChanged = m_heardStreamId != 0 && m_heardStreamId != r.streamId;
  change.instanceChanged = m_heardInstanceId != 0 && m_heardInstanceId != r.instanceId;
  pass.heardTaken = true;
  m_heardStartTime = r.startTime;
  m_heardStreamId = r.streamId;
  m_heardInstanceId = r.instanceId;
  m_heardStartByte = r.startByte;
  if (r.endByte != r.startByte && r.endTime > r.startTime)
    m_heardBytesPerSecond = double(r.endByte - r.startByte) / (r.endTime - r.startTime);
  m_ratePending = false;
  return change;
}

GenericOutput::Flow GenericOutput::FinishPacket(Pass& pass) {
  if (pass.consumed != pass.packet->dataSize) return Flow::kOn;
  if (!(pass.packet->flags & kPacketLast)) {
    StorePacket(&pass.packet, nullptr);
    return Flow::kOn;
  }
  if (RepeatFromStart()) {
    Notify(kNotifyRepeated, 0);
    StorePacket(&pass.packet, nullptr);
    return Flow::kNextPass;
  }
  EndOfStream();
  return Flow::kEnd;
}

bool GenericOutput::RepeatFromStart() {
  // One shot: the setting is used up whether or not the seek succeeds.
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
  return armed && chain && merged && chain->Seek(0.0, kSeekMode, false) >= 0 &&
         merged->SetInt(W(u"instanceid"), instanceId) >= 0;
}

GenericOutput::Flow GenericOutput::HoldWhilePaused(Pass&) {
  // The pause handshake; a stop ends the wait too.
  bool stopped = false;
  while (m_pauseRequest && !stopped) {
    m_pausedEvent.Set();
    platform::Waitable* handles[] = {&m_resumeEvent, &m_stopEvent};
    stopped = platform::WaitAny(handles, 2, platform::kInfinite) != 0;
  }
  return stopped ? Flow::kEnd : Flow::kOn;
}

GenericOutput::Flow GenericOutput::FireDueEvents(Pass&) {
  if (m_core.state == kStatePlaying) RunTimedEvents();
  return Flow::kOn;
}

void GenericOutput::CloseAfterRun(Pass& pass) {
  StorePacket(&pass.packet, nullptr);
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
  if (StartDrain()) DrainDevice();
  LockGuard guard(m_stateLock);
  m_core.state = kStateStopped;
  m_playedOut = true;
  m_timedEvents.FireAll(m_core.chain);
  Notify(kNotifyEnded, 0);
}

bool GenericOutput::StartDrain() {
  LockGuard guard(m_deviceLock);
  // Every byte written is heard. A stream that ends before the device was
  // started (one shorter than the part the chain prebuffers) starts it here:
  // closing the device unstarted would drop all of it, and the chain's start
  // that follows the full buffer level would find the thread gone.
  if (!m_started) {
    m_started = m_device->Play();
    m_flushed = false;
  }
  m_draining = m_started;
  return m_draining;
}

// The device plays out what it holds: up to a whole buffer (1.2 s by
// default), which is the last part of a crossfade's fade-out. A fade frozen
// for that long would hold its level and then cut to silence, so while a fade
// runs a keeper thread moves it on every kDrainFadeStepMs until the drain is
// over. The keeper takes the state lock; the drain's end is marked before the
// keeper is joined, so a StartDevice that holds the state lock while it waits
// for that mark lets the keeper go on.
void GenericOutput::DrainDevice() {
  FadeKeeper keeper(*this);
  m_device->Drain(&m_stopEvent);
  LockGuard device(m_deviceLock);
  m_draining = false;
}

GenericOutput::FadeKeeper::FadeKeeper(GenericOutput& output) : m_output(output) {
  if (m_output.m_fadeActive)
    m_thread = platform::Thread::Start(&FadeKeeper::Main, this, platform::ThreadPriority::Normal);
}

GenericOutput::FadeKeeper::~FadeKeeper() {
  if (!m_thread) return;
  m_over.Set();
  m_thread->Join();
  // The last step, at the position the drain ended at (all of it heard).
  m_output.RunFade();
}

unsigned GenericOutput::FadeKeeper::Main(void* self) {
  FadeKeeper* keeper = static_cast<FadeKeeper*>(self);
  while (keeper->m_output.m_fadeActive && !keeper->m_over.Wait(kDrainFadeStepMs)) keeper->m_output.RunFade();
  return 0;
}

void GenericOutput::RunFade() {
  LockGuard guard(m_stateLock);
  // A fade moves only while the device sounds.
  if (!m_fadeActive || m_core.state != kStatePlaying) return;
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

void GenericOutput::RecordPacket(const AudioPacket* p) {
  m_records.Append(
      {p->start, p->start + p->length, m_writtenBytes, m_writtenBytes + p->dataSize, p->streamId, p->instanceId});
}

uint64_t GenericOutput::HeardBytes(uint32_t free) const {
  // What the device still holds is its buffer less its free space; the rest
  // of what was written has been heard (nothing before the buffer first fills
  // that far).
  const int64_t heard = int64_t(m_writtenBytes) - int64_t(m_bufferSize) + int64_t(free);
  return heard > 0 ? uint64_t(heard) : 0;
}

double GenericOutput::StreamTime() {
  LockGuard guard(m_positionLock);
  const uint32_t free = m_device ? m_device->GetFreeSpace() : 0;
  const int64_t offset = int64_t(HeardBytes(free)) - int64_t(m_heardStartByte);
  // Without a byte rate the time stands at the start of what is heard.
  if (m_heardBytesPerSecond <= 0) return m_heardStartTime;
  return m_heardStartTime + double(offset < 1 ? 0 : offset) / m_heardBytesPerSecond;
}

// Volume -----------------------------------------------------------------------

int GenericOutput::ApplyGain(double fadeGain) {
  LockGuard guard(m_stateLock);
  m_fadeGain = fadeGain;
  if (m_core.state != kStateStopped && m_device && !m_device->SetVolume(m_fadeGain * m_volume))
    return MediaSystemError(kMsDeviceFailed);
  return kOk;
}

int GenericOutput::SetVolume(double volume) {
  if (!IsVolume(volume)) return kErrInvalidParameter;
  LockGuard guard(m_stateLock);
  m_volume = volume;
  return ApplyGain(m_fadeGain);
}

int GenericOutput::GetVolume(double* volume) {
  if (!volume) return kErrInvalidParameter;
  LockGuard guard(m_stateLock);
  *volume = m_volume;
  return kOk;
}

int GenericOutput::SetBalance(double balance) {
  if (!IsBalance(balance)) return kErrInvalidParameter;
  LockGuard guard(m_stateLock);
  m_balance = balance;
  if (m_core.state != kStateStopped && m_device && !m_device->SetBalance(balance))
    return MediaSystemError(kMsDeviceFailed);
  return kOk;
}

int GenericOutput::GetBalance(double* balance) {
  if (!balance) return kErrInvalidParameter;
  LockGuard guard(m_stateLock);
  *balance = m_balance;
  return kOk;
}

int GenericOutput::Fade(double from, double to, double seconds) {
  if (!IsFade(from, to, seconds)) return kErrInvalidParameter;
  LockGuard guard(m_stateLock);
  if (m_core.state == kStateStopped) return MediaSystemError(kMsWrongState);
  m_fadeStart = StreamTime();
  m_fadeEnd = m_fadeStart + seconds;
  m_fadeFrom = from;
  m_fadeTo = to;
  m_fadeActive = true;
  return ApplyGain(from);
}

// Properties -------------------------------------------------------------------
// The output's own rows answer first; every other name is the device's. Every
// slot runs under the state lock; the getters take the settings or position
// lock they need.

// Readings of the rows that describe what is playing: the caller holds the
// position lock, and a device is set (the table answers these rows only then).

int32_t GenericOutput::ChannelsNow() const { return m_device->GetChannels(); }
int32_t GenericOutput::SampleRateNow() const { return m_device->GetSampleRate(); }
int32_t GenericOutput::BufferBytes() const { return Saturate(m_bufferSize); }
double GenericOutput::BufferLevel() const {
  return (m_endReached || m_bufferSize == 0) ? 1.0 : 1.0 - double(m_device->GetFreeSpace()) / m_bufferSize;
}
double GenericOutput::MaxBufferLag() const { return m_bufferSize == 0 ? 0.0 : double(m_mostFreeSeen) / m_bufferSize; }
double GenericOutput::ThroughTime() const {
  // The heard bytes over the device's byte rate (0 without a rate).
  const uint64_t heard = HeardBytes(m_device->GetFreeSpace());
  const int32_t rate = m_device->GetBytesPerSecond();
  return rate > 0 && heard > 0 ? double(heard) / rate : 0.0;
}
int32_t GenericOutput::ThroughBytes() const { return Saturate(m_writtenBytes); }
int32_t GenericOutput::HeardBytesNow() const { return Saturate(HeardBytes(m_device->GetFreeSpace())); }
double GenericOutput::ThroughBytesReal() const { return double(m_writtenBytes); }
double GenericOutput::HeardBytesReal() const { return double(HeardBytes(m_device->GetFreeSpace())); }
int32_t GenericOutput::HeardStreamId() const { return int32_t(m_heardStreamId); }
int32_t GenericOutput::HeardInstanceId() const { return int32_t(m_heardInstanceId); }

template <auto Read>
int GenericOutput::AtPosition(GenericOutput& o, PropertyValue& v) {
  LockGuard position(o.m_positionLock);
  const auto value = (o.*Read)();
  if constexpr (std::is_floating_point<decltype(value)>::value)
    v.real = value;
  else
    v.integer = value;
  return kOk;
}

const PropertyRow<GenericOutput> GenericOutput::kRows[] = {
    {kPropSettable | kPropDouble | kPropStored, u"bufferlength",
     u"the time in seconds of audio data that fits in the buffer",
     [](GenericOutput& o, PropertyValue& v) -> int {
       LockGuard settings(o.m_settingsLock);
       v.real = o.m_bufferLengthMs * 0.001;
       return kOk;
     },
     [](GenericOutput& o, const PropertyValue& v) { return o.SetBufferLength(v.real); }},
    {kPropSettable | kPropInt, u"realtimepriority",
     u"boolean option; if true, the audio playback thread will run at realtime priority",
     [](GenericOutput& o, PropertyValue& v) -> int {
       LockGuard settings(o.m_settingsLock);
       v.integer = o.m_realTimePriority ? 1 : 0;
       return kOk;
     },
     [](GenericOutput& o, const PropertyValue& v) -> int {
       LockGuard settings(o.m_settingsLock);
       o.m_realTimePriority = v.integer != 0;
       o.m_priorityChanged = true;
       return kOk;
     }},
    {kPropStream | kPropInt | kPropWhilePlaying, u"channels", u"the number of channels in the current audio format",
     &AtPosition<&GenericOutput::ChannelsNow>},
    {kPropStream | kPropInt | kPropWhilePlaying, u"samplerate", u"the sample rate of the current audio format",
     &AtPosition<&GenericOutput::SampleRateNow>},
    {kPropPlaybackOnly | kPropBuffer | kPropInt, u"buffersize",
     u"the size in bytes of the audio buffer currently being used - available only during playback",
     &AtPosition<&GenericOutput::BufferBytes>},
    {kPropPlaybackOnly | kPropDouble, u"bufferlevel",
     u"the proportion of the audio buffer that is currently filled - available only during playback",
     &AtPosition<&GenericOutput::BufferLevel>},
    {kPropPlaybackOnly | kPropDouble, u"maxbufferlag",
     u"the largest proportion of the audio buffer that has become empty during this playback session - available "
     u"only during playback",
     &AtPosition<&GenericOutput::MaxBufferLag>},
    {kPropPlaybackOnly | kPropDouble, u"throughtime",
     u"the length of audio data that has been output by the output module so far - available only during playback",
     &AtPosition<&GenericOutput::ThroughTime>},
    {kPropPlaybackOnly | kPropInt, u"throughbytes",
     u"the amount of audio data that has been output by the output module so far - available only during playback",
     &AtPosition<&GenericOutput::ThroughBytes>},
    {kPropPlaybackOnly | kPropDouble, u"streamtime",
     u"the time in the currently decoded file that is currently being heard - available only during playback",
     [](GenericOutput& o, PropertyValue& v) -> int {
       v.real = o.StreamTime();  // takes the position lock itself
       return kOk;
     }},
    {kPropPlaybackOnly | kPropInt, u"currentstreamid",
     u"the stream ID of the data that is currently being heard - available only during playback",
     &AtPosition<&GenericOutput::HeardStreamId>},
    {kPropSettable | kPropInt, u"repeat",
     u"repeat flag; when set, at the end of playback, the stream will automatically seek back to the beginning. Set "
     u"it with a non-0 value; this will become the instance ID upon repeat.",
     [](GenericOutput& o, PropertyValue& v) -> int {
       v.integer = o.m_repeat ? 1 : 0;
       return kOk;
     },
     [](GenericOutput& o, const PropertyValue& v) -> int {
       o.m_repeat = v.integer != 0;
       o.m_repeatInstanceId = v.integer;
       return kOk;
     }},
    // Answered, not listed. The byte counts are also answered as reals, which hold them whole past the
    // integers' 2^31 bytes (3.4 hours of CD audio), where the integers stay.
    {kPropInt | kPropWhilePlaying, u"heardbytes", nullptr, &AtPosition<&GenericOutput::HeardBytesNow>},
    {kPropDouble | kPropWhilePlaying, u"heardbytes", nullptr, &AtPosition<&GenericOutput::HeardBytesReal>},
    {kPropPlaybackOnly | kPropDouble, u"throughbytes", nullptr, &AtPosition<&GenericOutput::ThroughBytesReal>},
    {kPropInt | kPropWhilePlaying, u"currentinstanceid", nullptr, &AtPosition<&GenericOutput::HeardInstanceId>},
    {kPropInt, u"bytespersecond", nullptr,
     [](GenericOutput& o, PropertyValue& v) -> int {
       v.integer = o.m_device ? o.m_device->GetBytesPerSecond() : 0;
       return kOk;
     }},
};

const PropertyTable<GenericOutput> GenericOutput::kProperties{kRows};

int GenericOutput::SetBufferLength(double seconds) {
  if (!(seconds >= 0.025 && seconds <= 10.0)) return kErrOutOfRange;
  LockGuard settings(m_settingsLock);
  // Whole milliseconds; the small bias keeps 0.025 from becoming 24.
  m_bufferLengthMs = int32_t(seconds * 1000.0 + 1e-9);
  return kOk;
}

template <typename Value, typename TableSlot, typename DeviceSlot>
int GenericOutput::Property(Access access, uint32_t type, const unsigned short* name, Value value, TableSlot fromTable,
                            DeviceSlot fromDevice) {
  LockGuard guard(m_stateLock);
  if (access == Access::kGet ? kProperties.Gets(type, name) : kProperties.Sets(type, name))
    return (kProperties.*fromTable)(*this, name, value);
  return m_device ? (m_device->*fromDevice)(name, value) : kErrNotFound;
}

using Table = PropertyTable<GenericOutput>;

int GenericOutput::GetString(const unsigned short* name, TString<unsigned short>* out) {
  return Property(Access::kGet, kPropString, name, out, &Table::GetString, &IOutputDevice::GetString);
}

int GenericOutput::GetInt(const unsigned short* name, int32_t* out) {
  if (!out) return kErrInvalidParameter;
  return Property(Access::kGet, kPropInt, name, out, &Table::GetInt, &IOutputDevice::GetInt);
}

int GenericOutput::GetDouble(const unsigned short* name, double* out) {
  if (!out) return kErrInvalidParameter;
  return Property(Access::kGet, kPropDouble, name, out, &Table::GetDouble, &IOutputDevice::GetDouble);
}

int GenericOutput::EnumProperties(PropertyList* list) {
  if (!list) return kErrInvalidParameter;
  LockGuard guard(m_stateLock);
  if (m_device) {
    int rc = m_device->EnumProperties(list);
    if (rc < 0) return rc;
  }
  return kProperties.Enumerate(list);
}

int GenericOutput::SetString(const unsigned short* name, const unsigned short* value) {
  return Property(Access::kSet, kPropString, name, value, &Table::SetString, &IOutputDevice::SetString);
}

int GenericOutput::SetInt(const unsigned short* name, int32_t value) {
  return Property(Access::kSet, kPropInt, name, value, &Table::SetInt, &IOutputDevice::SetInt);
}

int GenericOutput::SetDouble(const unsigned short* name, double value) {
  return Property(Access::kSet, kPropDouble, name, value, &Table::SetDouble, &IOutputDevice::SetDouble);
}

int GenericOutput::LoadSettings(IPrefs* prefs) {
  if (!prefs) return kErrInvalidParameter;
  LockGuard guard(m_stateLock);
  kProperties.Load(*this, prefs);
  // The real-time setting is stored as a boolean, which no table row is; an
  // absent one reads as off and is not written back.
  bool realTime = false;
  if (prefs->GetBool(W(u"realtimepriority"), realTime) != kOk) realTime = false;
  {
    LockGuard settings(m_settingsLock);
    m_realTimePriority = realTime;
  }
  return m_device ? m_device->LoadSettings(prefs) : kOk;
}

int GenericOutput::SaveSettings(IPrefs* prefs) {
  if (!prefs) return kErrInvalidParameter;
  LockGuard guard(m_stateLock);
  kProperties.Save(*this, prefs);
  {
    LockGuard settings(m_settingsLock);
    prefs->SetBool(W(u"realtimepriority"), m_realTimePriority);
  }
  return m_device ? m_device->SaveSettings(prefs) : kOk;
}

int GenericOutput::SendMessage(const unsigned short* text, int32_t value) {
  LockGuard guard(m_stateLock);
  return m_device ? m_device->SendMessage(text, value) : kOk;
}

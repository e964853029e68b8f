/*
 * Collects what an upstream pin delivers. InputConnect stores the pin, uncounted, and PullAll then
 * drains it on the calling thread, so connecting must come first. StateChange and Flush write
 * their records under the same lock.
 */
#include "testsupport/audio/RecordingEndpoint.h"

namespace testsupport {

namespace {

const ModuleInfo kRecorderInfo = {u"recorder", u"Recording test endpoint", u"Copyright (c) Team Zimbrel", 1.0};

}  // namespace

RecordingEndpoint::RecordingEndpoint() : AudioModule(kRecorderInfo, kHasInput) {}

int RecordingEndpoint::StateChange(int32_t state) {
  std::lock_guard<std::mutex> guard(m_lock);
  states.push_back(state);
  return kOk;
}

int RecordingEndpoint::Flush() {
  std::lock_guard<std::mutex> guard(m_lock);
  ++flushes;
  return kOk;
}

int RecordingEndpoint::PullAll() {
  AudioPacket* p = nullptr;
  int rc;
  while ((rc = m_upstream->GetPacket(&p)) >= 0) {
    // Taken only once GetPacket has returned, so StateChange and Flush can still record while the
    // pull waits upstream.
    std::lock_guard<std::mutex> guard(m_lock);
    data.insert(data.end(), p->data, p->data + p->dataSize);
    sizes.push_back(p->dataSize);
    flags.push_back(p->flags);
  }
  // The holder p is reused for every pull and may still hold the last packet after the failing
  // one; storing null drops that count.
  StorePacket(&p, nullptr);
  return rc;
}

void RecordingEndpoint::Raise(int32_t code) { m_callbacks.NotifyAll(m_core.chain, code, 0); }

void RecordingEndpoint::FireTimedEvents() { m_timedEvents.FireAll(m_core.chain); }

int RecordingEndpoint::TimedCount() { return m_timedEvents.Count(); }

int RecordingEndpoint::InputCanHandle(IAudioOutputPin*, uint32_t* s1, uint32_t* s2) {
  *s1 = *s2 = 100;
  return kOk;
}

int RecordingEndpoint::InputConnect(IAudioOutputPin* upstream) {
  m_upstream = upstream;
  return kOk;
}

}  // namespace testsupport

#include "audio/system/modulebase/EventRingBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/Time.h"
#include "platform/Wait.h"

EventRingBuffer::EventRingBuffer(int32_t size) {
  if (size >= 0 && size < INT32_MAX) Resize(size + 1);
}

EventRingBuffer::~EventRingBuffer() = default;

// held = (write - read) mod capacity, free = (read - write - 1) mod capacity: with one slot kept
// empty, held + free = capacity - 1. Each side loads the other's index with acquire (the bytes behind
// it are complete) and its own relaxed (only it moves it).
int32_t EventRingBuffer::Held(int32_t capacity) const {
  if (capacity <= 0) return 0;
  int32_t d = m_writeIndex.load(std::memory_order_acquire) - m_readIndex.load(std::memory_order_acquire);
  return d < 0 ? d + capacity : d;
}

int32_t EventRingBuffer::Free(int32_t capacity) const {
  if (capacity <= 0) return 0;
  return capacity - 1 - Held(capacity);
}

int32_t EventRingBuffer::Resize(int32_t capacity) {
  int32_t old = m_capacity.load(std::memory_order_relaxed);
  if (capacity == old) return 0;
  if (capacity <= 0) return kFailed;
  std::unique_ptr<uint8_t[]> fresh(new (std::nothrow) uint8_t[capacity]);
  if (!fresh) return kFailed;
  int32_t moved = std::min(Held(old), capacity - 1);
  int32_t read = m_readIndex.load(std::memory_order_relaxed);
  for (int32_t done = 0; done < moved;) {  // two copies at most: to the end of the old storage, then from 0
    int32_t n = std::min(moved - done, old - read);
    std::memcpy(fresh.get() + done, m_storage.get() + read, n);
    done += n;
    read = (read + n) % old;
  }
  m_storage = std::move(fresh);
  m_capacity.store(capacity, std::memory_order_relaxed);
  m_readIndex.store(0, std::memory_order_release);
  m_writeIndex.store(moved, std::memory_order_release);
  return 0;
}

bool EventRingBuffer::WaitFor(platform::Event& event, platform::Waitable* extraEvent) {
  platform::Waitable* handles[2] = {&event, extraEvent};
  return platform::WaitAny(handles, extraEvent ? 2 : 1, platform::kInfinite) == 0;
}

// One pass takes what is held (a peek: all of count or nothing); a waiting read that takes goes round
// again for the rest until it has count bytes, the buffer is aborted or a wait fails. A failure of a
// later pass is the answer: bytes of earlier passes are then not reported.
int32_t EventRingBuffer::Read(void* dest, int32_t count, RingWait waiting, RingRead mode,
                              platform::Waitable* extraEvent) {
  const bool wait = waiting == RingWait::Yes;
  const bool peek = mode == RingRead::Peek;
  auto* out = static_cast<uint8_t*>(dest);
  int32_t total = 0;
  while (count > 0) {
    int32_t capacity = m_capacity.load(std::memory_order_relaxed);
    int32_t held = Held(capacity);
    while (held == 0 || (peek && held < count)) {
      if (!wait || m_aborted.load(std::memory_order_acquire)) return total;
      if (!WaitFor(m_dataEvent, extraEvent)) return kFailed;
      held = Held(capacity);
    }
    int32_t n = std::min(count, held);
    int32_t read = m_readIndex.load(std::memory_order_relaxed);
    if (out) {
      int32_t first = std::min(n, capacity - read);
      std::memcpy(out, m_storage.get() + read, first);
      std::memcpy(out + first, m_storage.get(), n - first);
      out += n;
    }
    if (!peek) {
      // Release: the producer may overwrite these slots only after the copy above.
      m_readIndex.store((read + n) % capacity, std::memory_order_release);
      m_spaceEvent.Set();
    }
    total += n;
    count -= n;
    if (m_aborted.load(std::memory_order_acquire)) break;
  }
  return total;
}

int32_t EventRingBuffer::Write(const void* src, int32_t count, RingWait waiting, RingWrite mode,
                               platform::Waitable* extraEvent) {
  const bool wait = waiting == RingWait::Yes;
  const bool writeAll = mode == RingWrite::All;
  const bool testOnly = mode == RingWrite::TestOnly;
  auto* in = static_cast<const uint8_t*>(src);
  int32_t total = 0;
  while (count > 0) {
    if (m_aborted.load(std::memory_order_acquire)) return kFailed;
    int32_t capacity = m_capacity.load(std::memory_order_relaxed);
    int32_t free = Free(capacity);
    if (free == 0 || (testOnly && free < count)) {
      if (!wait) return total;
      if (!WaitFor(m_spaceEvent, extraEvent)) return kFailed;
      continue;  // the aborted flag is looked at again
    }
    int32_t n = std::min(count, free);
    if (!testOnly) {
      int32_t write = m_writeIndex.load(std::memory_order_relaxed);
      int32_t first = std::min(n, capacity - write);
      if (in) {
        std::memcpy(m_storage.get() + write, in, first);
        std::memcpy(m_storage.get(), in + first, n - first);
        in += n;
      } else {
        std::memset(m_storage.get() + write, 0, first);
        std::memset(m_storage.get(), 0, n - first);
      }
      // Release: the consumer sees the bytes once it sees the index.
      m_writeIndex.store((write + n) % capacity, std::memory_order_release);
      // Every write that stores bytes wakes a waiting reader, which takes what is there and waits
      // again for the rest. Waking it only once its whole request could be met would let a reader
      // wait on a small write while the producer waits (test-only) for room that reader would free.
      m_dataEvent.Set();
    }
    total += n;
    count -= n;
    if (!writeAll || testOnly || m_aborted.load(std::memory_order_acquire)) break;
  }
  return total;
}

int32_t EventRingBuffer::SetAborted(bool flag) {
  m_aborted.store(flag, std::memory_order_release);
  if (flag) {
    m_spaceEvent.Set();
    m_dataEvent.Set();
  }
  return 0;
}

void EventRingBuffer::Clear() {
  m_readIndex.store(m_writeIndex.load(std::memory_order_acquire), std::memory_order_release);
  m_spaceEvent.Set();
}

int32_t EventRingBuffer::Available() const { return Held(m_capacity.load(std::memory_order_relaxed)); }

int32_t EventRingBuffer::Capacity() const { return m_capacity.load(std::memory_order_relaxed); }

#pragma once
// EventRingBuffer: the bounded byte queue between a stream reader's own thread (the producer, which
// reads a file, a network stream or a CD ahead) and the thread that pulls packets out of the reader
// (the consumer, the chain's playback thread).
//
// Threading: one producer thread calls Write, one consumer thread calls Read; each may block, the
// consumer until data arrives, the producer until space is free. The consumer alone moves the read
// index and the producer alone the write index; both are atomics, stored with release after the bytes
// they cover were copied and loaded with acquire before those bytes are touched, so neither side needs
// a lock. Resize runs before the producer starts (no Read or Write at the same time). Clear and
// SetAborted are called by the owning reader under its own locks, from either side's thread.
// Available and Capacity may be called from any thread.
//
// Waking: two auto-reset events, one set when bytes are taken out (space) and one set by writes
// (data); SetAborted(true) sets both. An auto-reset event wakes one waiter and keeps at most one
// signal, so each side looks at the indexes again after every wake. Every wait may also be ended by
// an extra handle of the caller's (the reader's stop event), which makes the operation answer kFailed.
//
// One slot always stays empty, so that read index = write index means empty without a count shared by
// both sides: the buffer holds at most Capacity() - 1 bytes.

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/Event.h"
#include "platform/Waitable.h"

// Whether Read and Write wait (for data, for room) or answer with what they can do at once.
enum class RingWait { No, Yes };
// Read: take the bytes out, or copy them and leave them held.
enum class RingRead { Take, Peek };
// Write: store what fits (one pass), go on until every byte is stored, or store nothing and only
// check (with RingWait::Yes, wait until) that all of them would fit.
enum class RingWrite { Some, All, TestOnly };

class EventRingBuffer {
 public:
  // The answer of an operation that could not be done: the storage could not be had, a wait was
  // ended by the extra handle or failed, or (Write) the buffer is aborted.
  static constexpr int32_t kFailed = -1;

  // Room for `size` bytes (capacity size + 1), both events unsignalled, not aborted.
  explicit EventRingBuffer(int32_t size);
  ~EventRingBuffer();
  EventRingBuffer(const EventRingBuffer&) = delete;
  EventRingBuffer& operator=(const EventRingBuffer&) = delete;

  // 0, or kFailed when the storage cannot be had (the buffer is then unchanged). The oldest held bytes
  // that fit (at most capacity - 1) move to the start of the new storage; newer ones are dropped.
  int32_t Resize(int32_t capacity);
  // Bytes delivered (0 .. count), or kFailed when a wait was ended by extraEvent or failed. dest null
  // discards the bytes. Waiting, a read that takes returns only with all count bytes, or when the
  // buffer is aborted (with what it got, maybe 0); a peek returns only when count bytes are held. Not
  // waiting, 0 when nothing (or, for a peek, too little) is held.
  int32_t Read(void* dest, int32_t count, RingWait wait, RingRead mode, platform::Waitable* extraEvent = nullptr);
  // Bytes stored (0 .. count), or kFailed on an aborted buffer or when a wait was ended by extraEvent
  // or failed. src null stores zero bytes. Not waiting, 0 when full. RingWrite::All goes on (waiting,
  // when it may) until every byte is stored. RingWrite::TestOnly answers count once all count bytes
  // would fit, and 0 without waiting when they do not. Every write that stores bytes wakes a waiting
  // consumer.
  int32_t Write(const void* src, int32_t count, RingWait wait, RingWrite mode,
                platform::Waitable* extraEvent = nullptr);
  // 0. True ends all waiting: both events are set; readers take what is left and then get 0.
  int32_t SetAborted(bool flag);
  // Drops every held byte and sets the space event.
  void Clear();
  int32_t Available() const;  // bytes held
  int32_t Capacity() const;   // one more than the most it can hold

 private:
  int32_t Held(int32_t capacity) const;
  int32_t Free(int32_t capacity) const;
  // Waits for `event` or the extra event: true for `event`, false otherwise.
  bool WaitFor(platform::Event& event, platform::Waitable* extraEvent);

  std::unique_ptr<uint8_t[]> m_storage;
  std::atomic<int32_t> m_readIndex{0};
  std::atomic<int32_t> m_writeIndex{0};
  std::atomic<int32_t> m_capacity{0};
  std::atomic<bool> m_aborted{false};
  platform::Event m_spaceEvent{platform::EventReset::Auto};
  platform::Event m_dataEvent{platform::EventReset::Auto};
};

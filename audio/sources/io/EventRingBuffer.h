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
// an extra handle of the caller's (the reader's stop event), which makes the operation answer -1.
//
// One slot always stays empty, so that read index = write index means empty without a count shared by
// both sides: the buffer holds at most Capacity() - 1 bytes.

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/Event.h"
#include "platform/Waitable.h"

class EventRingBuffer {
 public:
  // Room for `size` bytes (capacity size + 1), both events unsignalled, not aborted.
  explicit EventRingBuffer(int32_t size);
  ~EventRingBuffer();
  EventRingBuffer(const EventRingBuffer&) = delete;
  EventRingBuffer& operator=(const EventRingBuffer&) = delete;

  // 0, or -1 when the storage cannot be had (the buffer is then unchanged). The oldest held bytes that
  // fit (at most capacity - 1) move to the start of the new storage; newer ones are dropped.
  int32_t Resize(int32_t capacity);
  // Bytes delivered (0 .. count), or -1 when a wait was ended by extraEvent or failed. dest null
  // discards the bytes; peek copies without taking them out. With wait a consuming read returns only
  // with all count bytes, or when the buffer is aborted (with what it got, maybe 0); a peek with wait
  // returns only when count bytes are held. Without wait, 0 when nothing (or, for a peek, too little)
  // is held.
  int32_t Read(void* dest, int32_t count, bool wait, bool peek, platform::Waitable* extraEvent);
  // Bytes stored (0 .. count), or -1 on an aborted buffer or when a wait was ended by extraEvent or
  // failed. src null stores zero bytes. Without wait, 0 when full. writeAll goes on (waiting when wait
  // is set) until every byte is stored. testOnly stores nothing: it checks (and with wait, waits until)
  // that all count bytes would fit, answering count then, and 0 without wait when they do not.
  // Every write that stores bytes wakes a waiting consumer.
  int32_t Write(const void* src, int32_t count, bool wait, bool writeAll, bool testOnly,
                platform::Waitable* extraEvent);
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

  std::unique_ptr<uint8_t[]> storage_;
  std::atomic<int32_t> readIndex_{0};
  std::atomic<int32_t> writeIndex_{0};
  std::atomic<int32_t> capacity_{0};
  std::atomic<bool> aborted_{false};
  platform::Event spaceEvent_{platform::EventReset::Auto};
  platform::Event dataEvent_{platform::EventReset::Auto};
};

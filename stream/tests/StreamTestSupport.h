// What the stream suites share: the framework bound for the whole test program (so the "Stream" set
// is registered and its codes are the process's), the code of a position, loopback socket pairs, an
// event set later from another thread, and text helpers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/QorObject.h"
#include "platform/Event.h"
#include "platform/Socket.h"
#include "platform/Thread.h"
#include "stream/NetStream.h"
#include "stream/StreamErrors.h"

namespace streamtest {

inline int Code(StreamErrorIndex index) { return StreamError(index); }

inline std::string S(const TString<char>& s) { return std::string(s.Chars(), static_cast<size_t>(s.Length())); }

// A new stream, counted once; released with the holder.
struct Stream {
  Stream() : s(new NetStream) { s->AddRef(); }
  ~Stream() { s->Release(); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  NetStream* operator->() const { return s; }
  NetStream* s;
};

// Both ends of one loopback connection, and the listener that made it.
struct SocketPair {
  SocketPair();
  ~SocketPair();
  platform::SocketFd listener = platform::kNoSocket;
  platform::Ipv4Endpoint at;
  platform::SocketFd client = platform::kNoSocket;
  platform::SocketFd server = platform::kNoSocket;
};

// Everything a stream reads until its end (entry 2) or another error; the error in *ended.
std::string ReadAll(INetStream* stream, int* ended, int piece = 4096);

// Milliseconds by the monotonic clock since a platform::PerformanceCounter reading.
int64_t MsSince(int64_t counter);

// Sets an event after a delay, on a thread of its own, and records when (a PerformanceCounter
// reading; 0 until then). The thread is joined with the holder.
class SetLater {
 public:
  SetLater(platform::Event* event, uint32_t afterMs);
  ~SetLater();
  SetLater(const SetLater&) = delete;
  SetLater& operator=(const SetLater&) = delete;
  int64_t SetAt() const { return m_setAt.load(); }

 private:
  static unsigned Main(void* self);
  platform::Event* m_event;
  uint32_t m_after;
  std::atomic<int64_t> m_setAt{0};
  std::unique_ptr<platform::Thread> m_thread;
};

// n bytes of a pattern that never repeats within 251 bytes, so a shifted range shows.
std::string Pattern(size_t n);

}  // namespace streamtest

// How soon the stream answers once its abort event is set while the peer floods (empty chunk lines,
// as fast as the loopback takes them), beside a plain poll-and-read loop on the same socket in the
// same run: one poll that waits for the socket or the abort event, then one receive, over and over.
// Three figures in microseconds from the abort to the answer (the median of the iterations, as a
// loaded machine preempts a few of them): the plain loop's; the stream's chunked reader's, which is
// the loop inside a Read; and the Read's, whose answer to an abort also closes the connection and so
// includes dropping what the flood left in the socket's buffers. The ratio is the plain loop's time
// over the chunked reader's (1: as quick as such a loop can be).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/Socket.h"
#include "stream/NetConnection.h"
#include "stream/NetStream.h"
#include "stream/StreamErrors.h"
#include "testsupport/net/ScriptedServer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSetAfterMs = 20;

// Runs op while another thread sets the abort event kSetAfterMs after op began: microseconds from
// the set to op's return.
template <class Op>
double AbortLatency(platform::Event* abort, Op op) {
  Clock::time_point setAt;
  std::thread setter([&setAt, abort] {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSetAfterMs));
    setAt = Clock::now();
    abort->Set();
  });
  op();
  const Clock::time_point done = Clock::now();
  setter.join();
  return std::chrono::duration<double, std::micro>(done - setAt).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Waits for the socket or the abort in one poll and reads what came, until the abort.
void PlainLoop(platform::SocketFd fd, platform::Event* abort) {
  char buffer[4096];
  for (;;) {
    if (platform::WaitSocket(fd, platform::SocketWaitFor::Readable, abort, platform::kInfinite) !=
        platform::SocketWait::Ready)
      return;
    size_t got = 0;
    if (platform::SocketReceive(fd, buffer, sizeof buffer, &got) == platform::SocketStatus::Failed) return;
  }
}

void BM_AbortWhileThePeerFloods(benchmark::State& state) {
  testsupport::ScriptedServer server([](testsupport::ScriptedConnection& c, int) {
    c.ReadUntil("\r\n\r\n");
    c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    c.Flood("\r\n", 60000);
  });
  const std::string url = server.Url("http", "flood");
  std::vector<double> plain, loop, read;
  for (auto _ : state) {
    NetStream* stream = new NetStream;
    stream->AddRef();
    if (stream->Open(url.c_str(), kNetRead, 0, kNetUnknownLength) != 0) {
      stream->Release();
      state.SkipWithError("the flooding server could not be opened");
      return;
    }
    platform::Event abort(platform::EventReset::Manual);
    plain.push_back(AbortLatency(&abort, [&] { PlainLoop(stream->GetSocket(), &abort); }));
    abort.Reset();
    char buffer[4096];
    int looped = 0;
    loop.push_back(AbortLatency(&abort, [&] {
      NetConnection c;
      c.socket = stream->GetSocket();
      c.body.Reset(true, 0);
      NetBudget budget(kNoTimeLimit, &abort);
      looped = c.ReadBody(buffer, sizeof buffer, kNetUnknownLength, &budget);
    }));
    abort.Reset();
    stream->SetAbortEvent(&abort);
    int answered = 0;
    read.push_back(AbortLatency(&abort, [&] { answered = stream->Read(buffer, sizeof buffer, NetWait::Wait); }));
    stream->Release();
    if (looped != StreamError(kStreamAborted) || answered != StreamError(kStreamAborted)) {
      state.SkipWithError("the stream did not answer the abort");
      return;
    }
  }
  state.counters["plain_loop_us"] = Median(plain);
  state.counters["chunked_reader_us"] = Median(loop);
  state.counters["read_us"] = Median(read);
  state.counters["ratio"] = Median(plain) / Median(loop);
}
BENCHMARK(BM_AbortWhileThePeerFloods)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

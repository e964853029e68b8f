// A second start's hand-over beside a bare Unix-socket round trip, by turns in the same run.
//   HandOverRoundTrip: a client connects to the running player's socket, sends the command line
//     "-play" "b c.wav" and waits for the answer, which comes once the player's GUI thread has handled
//     it (the test application module's HandleCommandLine); beside it the same bytes to an echo thread
//     over a socket of its own: connect, send, a 16-byte answer, close.
//     Counters: ours_us and bare_us per round trip, ratio (ours / bare in time).
//   SecondStart: the whole second start (zimbrel2 -play "b c.wav" started, handing over, ended) beside
//     starting /bin/true the same way. Counters: ours_ms and true_ms per start, ratio.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/Event.h"
#include "platform/LocalSocket.h"
#include "platform/Time.h"
#include "testsupport/Bounded.h"
#include "testsupport/ByTurns.h"
#include "testsupport/TestSupport.h"
#include "testsupport/x11/ChildProcess.h"
#include "zb2_stub_exe/HandOverClient.h"
#include "zb2_stub_exe/LauncherPaths.h"
#include "zb_test_paths.h"

namespace {

const std::string kRequest = EncodeCommandLine({"-play", "b c.wav"});

// The running player, on a private runtime folder, for the whole run.
struct Player {
  Player() {
    setenv("XDG_RUNTIME_DIR", (home.dir + "/run").c_str(), 1);
    std::filesystem::create_directory(home.dir + "/run");
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    unsetenv("QOR_SHARED_PATH");
    unsetenv("DISPLAY");
    unsetenv("ZB2_TEST_APP_LOG");
    place = FindInstancePlace();
    if (!process.Start({ZB_ZIMBREL2_EXE})) return;
    HandOverAnswer answer;
    up = testsupport::WaitUntil([&] {
      return TryHandOver(place.socketPath, std::string(), &answer) == HandOverAttempt::Connected;
    });
  }
  ~Player() {
    testsupport::ChildProcess quit;
    if (quit.Start({ZB_ZIMBREL2_EXE, "-testquit"})) quit.Wait(20000);
    process.Wait(20000);
  }
  testsupport::ScopedHome home;
  InstancePlace place;
  testsupport::ChildProcess process;
  bool up = false;
};

Player& ThePlayer() {
  static Player player;
  return player;
}

// A server that does nothing but answer: one connection at a time, the request read whole.
class EchoServer {
 public:
  EchoServer() : m_path(m_dir / "echo.socket"), m_listener(platform::LocalListen(m_path, 16)) {
    m_thread = std::thread([this] { Serve(); });
  }
  ~EchoServer() {
    m_stop.Set();
    m_thread.join();
    platform::SocketClose(m_listener);
  }
  const std::string& Path() const { return m_path; }

 private:
  void Serve() {
    const std::string answer = EncodeAnswer({HandOverStatus::Handled, 0});
    for (;;) {
      if (platform::WaitSocket(m_listener, platform::SocketWaitFor::Readable, &m_stop, platform::kInfinite) !=
          platform::SocketWait::Ready)
        return;
      platform::SocketFd fd;
      if (platform::LocalAccept(m_listener, &fd) != platform::SocketStatus::Done) continue;
      std::string got;
      char buffer[256];
      while (got.size() < kRequest.size() &&
             platform::WaitSocket(fd, platform::SocketWaitFor::Readable, &m_stop, 5000) ==
                 platform::SocketWait::Ready) {
        size_t n = 0;
        if (platform::SocketReceive(fd, buffer, sizeof buffer, &n) != platform::SocketStatus::Done) break;
        got.append(buffer, n);
      }
      size_t sent = 0;
      platform::SocketSend(fd, answer.data(), answer.size(), &sent);
      platform::SocketClose(fd);
    }
  }

  testsupport::ScopedTempDir m_dir;
  std::string m_path;
  platform::SocketFd m_listener;
  platform::Event m_stop{platform::EventReset::Manual};
  std::thread m_thread;
};

void HandOverRoundTrip(benchmark::State& state) {
  Player& player = ThePlayer();
  if (!player.up) return state.SkipWithError("the player did not come up");
  EchoServer echo;
  bool failed = false;
  testsupport::TurnSeconds seconds = testsupport::TimeByTurns(
      state,
      [&] {
        HandOverAnswer answer;
        failed |= TryHandOver(player.place.socketPath, kRequest, &answer) != HandOverAttempt::Answered ||
                  answer.status != HandOverStatus::Handled;
      },
      [&] {
        HandOverAnswer answer;
        failed |= TryHandOver(echo.Path(), kRequest, &answer) != HandOverAttempt::Answered;
      });
  if (failed) state.SkipWithError("a round trip was not answered");
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = 1e6 * seconds.ours / n;
  state.counters["bare_us"] = 1e6 * seconds.theirs / n;
  state.counters["ratio"] = seconds.theirs > 0 ? seconds.ours / seconds.theirs : 0;
}

void SecondStart(benchmark::State& state) {
  Player& player = ThePlayer();
  if (!player.up) return state.SkipWithError("the player did not come up");
  bool failed = false;
  auto run = [&](std::vector<std::string> argv) {
    testsupport::ChildProcess child;
    failed |= !child.Start(argv) || child.Wait(20000) != 0;
  };
  testsupport::TurnSeconds seconds = testsupport::TimeByTurns(
      state, [&] { run({ZB_ZIMBREL2_EXE, "-play", "b c.wav"}); }, [&] { run({"/bin/true"}); });
  if (failed) state.SkipWithError("a start failed");
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1e3 * seconds.ours / n;
  state.counters["true_ms"] = 1e3 * seconds.theirs / n;
  state.counters["ratio"] = seconds.theirs > 0 ? seconds.ours / seconds.theirs : 0;
}

BENCHMARK(HandOverRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(SecondStart)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

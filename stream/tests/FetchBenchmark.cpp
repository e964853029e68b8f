// FetchToFile beside curl: both copy the same 100 MB file from nginx on 127.0.0.1 into a file, in
// the same run; printed as MB/s and as a ratio (curl's time / ours: above 1 is faster than curl).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "stream/NetStream.h"
#include "testsupport/TestSupport.h"
#include "testsupport/net/NginxServer.h"

namespace {

constexpr size_t kBytes = 100u * 1000 * 1000;

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

struct Peer {
  Peer() {
    if (!server.Start()) return;
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + i / 4093);
    FILE* f = std::fopen((server.FilesDir() + "/big.bin").c_str(), "wb");
    for (size_t done = 0; f && done < kBytes; done += block.size())
      std::fwrite(block.data(), 1, std::min(block.size(), kBytes - done), f);
    if (f) std::fclose(f);
    ready = true;
  }
  testsupport::NginxServer server;
  testsupport::ScopedTempDir out;
  bool ready = false;
};

void BM_FetchToFileVersusCurl(benchmark::State& state) {
  static Peer peer;
  if (!peer.ready) {
    state.SkipWithError(peer.server.Failure().c_str());
    return;
  }
  std::string curl = testsupport::FindProgram("curl");
  if (curl.empty()) {
    state.SkipWithError("curl is not installed (scripts/deps.sh bench installs it)");
    return;
  }
  const std::string url = peer.server.Url("files/big.bin");
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    TFile file;
    file.Open((peer.out / "ours.bin").c_str(), kFileModeWrite | kFileModeCreateAlways);
    NetStream* stream = new NetStream;
    stream->AddRef();
    auto start = std::chrono::steady_clock::now();
    int64_t got = stream->FetchToFile(url.c_str(), &file, nullptr, nullptr, nullptr, nullptr);
    ours += Seconds(start);
    stream->Release();
    file.Close();
    if (got != static_cast<int64_t>(kBytes)) state.SkipWithError("FetchToFile did not copy the whole file");

    start = std::chrono::steady_clock::now();
    int rc = testsupport::RunProgram({curl, "-s", "-o", peer.out / "curl.bin", url}, peer.out / "curl.log");
    theirs += Seconds(start);
    if (rc != 0) state.SkipWithError("curl failed");
  }
  double mb = static_cast<double>(kBytes) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["ours_MBps"] = mb / ours;
  state.counters["curl_MBps"] = mb / theirs;
  state.counters["ratio"] = theirs / ours;
  state.SetBytesProcessed(static_cast<int64_t>(kBytes) * state.iterations());
}
BENCHMARK(BM_FetchToFileVersusCurl)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

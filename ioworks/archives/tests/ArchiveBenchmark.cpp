// Opening a ~50 MB zip and reading every entry: our zip archive (minizip over
// a TFile, lookups by name) beside plain minizip on its own file functions
// doing the same, in the same run. The ratio counter is ours / minizip's.
#include <benchmark/benchmark.h>
#include <unzip.h>

#include <chrono>
#include <string>
#include <vector>

#include "ioworks/archives/ZipArchive.h"
#include "testsupport/ArchiveFixtures.h"
#include "testsupport/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// 400 entries of 128 KiB, a third stored and the rest deflated.
const std::string& ZipPath() {
  // Both statics outlive the call, so the zip is written once and later calls reuse it. After a
  // failed write the path stays empty, which the benchmark reports as an error, and another call
  // would try again.
  static testsupport::ScopedTempDir dir;
  static std::string path;
  if (path.empty()) {
    std::vector<archivefixtures::FixtureEntry> entries;
    for (uint32_t i = 0; i < 400; ++i)
      entries.push_back({"skin/part" + std::to_string(i) + ".bin", archivefixtures::MakeContent(i, 128 << 10), i % 3 != 0});
    path = dir / "bench.zip";
    if (!archivefixtures::WriteZip(path, entries)) path.clear();
  }
  return path;
}

uint64_t ReadAllOurs(const std::string& path) {
  ZipArchive* zip = new ZipArchive;
  zip->AddRef();
  uint64_t total = 0;
  if (zip->OpenA(path.c_str())) {
    for (int i = 0; i < zip->GetEntryCount(); ++i) {
      ArchiveEntryInfo info;
      zip->GetEntryInfoAt(i, info);
      void* buffer = nullptr;
      // Reads by name although the index is at hand, so the archive's linear name search is part
      // of the measured time: entry 0 takes one comparison, entry 399 takes 400.
      total += zip->ReadEntry(info.name.Chars(), &buffer);
      zip->FreeBuffer(buffer);
    }
  }
  zip->Release();
  return total;
}

// Walks the directory in order with no lookup by name, and allocates a buffer for each entry as
// the other reader does.
uint64_t ReadAllMinizip(const std::string& path) {
  unzFile zip = unzOpen64(path.c_str());
  uint64_t total = 0;
  if (!zip) return 0;
  for (int step = unzGoToFirstFile(zip); step == UNZ_OK; step = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    char name[1024];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    std::vector<char> buffer(info.uncompressed_size);
    if (unzOpenCurrentFile(zip) != UNZ_OK) break;
    int got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    unzCloseCurrentFile(zip);
    // A negative count is a read error; it adds nothing, so the total falls short and the
    // comparison of the two readers can show it.
    if (got > 0) total += static_cast<uint64_t>(got);
  }
  unzClose(zip);
  return total;
}

void BM_ZipOpenAndReadAll(benchmark::State& state) {
  const std::string& path = ZipPath();
  if (path.empty()) {
    state.SkipWithError("cannot write the zip");
    return;
  }
  double ours = 0, reference = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    uint64_t a = ReadAllOurs(path);
    Clock::time_point t1 = Clock::now();
    uint64_t b = ReadAllMinizip(path);
    Clock::time_point t2 = Clock::now();
    // Timings count only if both readers delivered the same number of bytes; the contents are not
    // compared.
    if (a != b) {
      state.SkipWithError("the readers disagree");
      return;
    }
    // Both readers' bytes are counted, so the reported throughput covers the two together: 400
    // entries of 131072 bytes, read twice, add 104857600 per iteration.
    bytes += a + b;
    ours += std::chrono::duration<double>(t1 - t0).count();
    reference += std::chrono::duration<double>(t2 - t1).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
  state.counters["minizip_s"] = reference / static_cast<double>(state.iterations());
  // Total time over total time: 3 s against 2 s gives 1.5, so a value above 1 means the archive is
  // slower than plain minizip. A zero reference time yields 0 instead of a division by zero.
  state.counters["ratio"] = reference > 0 ? ours / reference : 0;
}
BENCHMARK(BM_ZipOpenAndReadAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// Reading and writing playlist files of 10,000 entries in each format, and
// adding a tree of 10,000 files to a playlist, each beside a reference doing
// the same work in the same iteration (printed as milliseconds per run and
// as a ratio, reference / ours: above 1 is faster than the reference).
//
// References: M3U, the lines read with std::getline and each location made a
// "file://" URL (written: the same lines through std::ofstream); PLS, the
// "key=value" lines read into a hash map and each entry's keys looked up
// (written: the lines through std::ofstream); XPL, expat parsing the same
// 16-bit file with handlers that only count (written: the same text built in
// a string and written at once); the tree, std::filesystem's recursive walk
// with the paths sorted and made URLs. The references keep no records,
// check nothing and resolve no paths: they are the floor of the work.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/playlist/PlaylistEngine.h"
#include "core/playlistfiles/PlaylistLoaderBase.h"
#include "core/playlistfiles/PlaylistLoaderManager.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Narrow;
using testsupport::Wide;
using Clock = std::chrono::steady_clock;

// Pair times two callables one after the other within each benchmark iteration, so both run under
// the same machine conditions, and Report turns the summed seconds into the printed counters. The
// first Shared() call builds the one Setup: it binds the framework, fills the records, lets the
// loaders write the three list files and creates the tree. The read benchmarks only read those
// files, and the write benchmarks go to two other files in the same folder, "out" and "reference",
// so the input stays the same from one iteration to the next.
constexpr int kEntries = 10000;
constexpr uint32_t kRead = kFileModeRead | kFileModeOpenExisting;
constexpr uint32_t kWrite = kFileModeRead | kFileModeWrite | kFileModeCreateAlways;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The framework bound to the benchmark's configuration, a folder of input
// files and the records they hold.
struct Setup {
  // Holds the configuration, the three lists, the tree and the two output files, so nothing is
  // written next to real user data.
  testsupport::ScopedTempDir dir;
  PlaylistItemInfoList records;
  std::string tree;

  // The three environment variables are set before Attach, so that they are in place when the
  // framework starts. Any failed step aborts the run, because timings over half-built input would
  // mean nothing.
  Setup() {
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    setenv("XDG_CONFIG_HOME", (dir.dir + "/config").c_str(), 1);
    if (!QorClient::Attach(nullptr, nullptr)) std::abort();
    // For i = 25 this gives album 2 (25 / 12), track 25, "Artist 25", 205 seconds and the year
    // 1995. The "&" in each title makes the XPL writer and reader deal with a character that XML
    // must escape.
    for (int i = 0; i < kEntries; ++i) {
      PlaylistItemInfo* r = records.AppendNew();
      TString<unsigned short> text;
      text.AssignA(
          ("file://" + dir.dir + "/music/album " + std::to_string(i / 12) + "/track " + std::to_string(i) + ".mp3")
              .c_str());
      r->SetUrl(text);
      text.AssignA(("Song number " + std::to_string(i) + " & friends").c_str());
      r->SetTitle(text);
      text.AssignA(("Artist " + std::to_string(i % 300)).c_str());
      r->SetArtist(text);
      r->SetDurationType(DurationType::kVerified);
      r->SetDuration(180.0f + static_cast<float>(i % 300));
      text.AssignA(std::to_string(1970 + i % 50).c_str());
      r->AddToken(W(u"year"), text);
      r->SetScanState(ScanState::kComplete);
    }
    // The loaders being measured also write the files that the read benchmarks and their
    // references parse. The check on the count makes sure that each file holds all 10,000 entries
    // before anything is timed.
    for (IPlaylistLoader* loader : {&M3uLoader(), &PlsLoader(), &XplLoader()}) {
      TFile file;
      if (!file.Open(Path(*loader).c_str(), kWrite) || loader->Write(&file, records, true, true) != kEntries)
        std::abort();
    }
    tree = dir.dir + "/tree";
    for (int i = 0; i < kEntries; ++i) {
      const std::string folder = tree + "/folder " + std::to_string(i / 100);
      // A folder is made when its first file comes up: files 0 to 99 go to "folder 0", 100 to 199
      // to "folder 1", up to "folder 99".
      if (i % 100 == 0) fs::create_directories(folder);
      // The unnamed stream creates an empty file and closes it at the end of the statement.
      std::ofstream(folder + "/file " + std::to_string(i) + ".mp3");
    }
  }
  // Compares addresses, so it relies on M3uLoader() and PlsLoader() returning the same object on
  // each call. A loader that is neither of the two gets the XPL name.
  std::string Path(IPlaylistLoader& loader) const {
    return dir.dir + (&loader == &M3uLoader() ? "/list.m3u" : &loader == &PlsLoader() ? "/list.pls" : "/list.xpl");
  }
};

Setup& Shared() {
  // A local static is built once, on first use. Setup's constructor must not call Shared() itself,
  // since entering the initialisation again is undefined; it calls its own Path instead.
  static Setup setup;
  return setup;
}

// Both times are totals in seconds over all iterations. With 1.0 s for ours and 0.5 s for the
// reference over 100 runs, this shows 10 ms, 5 ms and a ratio of 0.5. The number of runs cancels
// out of the ratio.
void Report(benchmark::State& state, double ours, double reference) {
  const double runs = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * ours / runs;
  state.counters["reference_ms"] = 1000 * reference / runs;
  state.counters["ratio"] = reference / ours;
}

// Opening the file and destroying the records both happen before the function returns, so Pair's
// clock includes them.
int ReadOurs(IPlaylistLoader& loader) {
  TFile file;
  file.Open(Shared().Path(loader).c_str(), kRead);
  PlaylistItemInfoList records;
  return loader.Read(&file, &records);
}

// Passes the same two flags as Setup did, so the text written here matches the list files. The
// records come from memory and no reading is mixed into the time.
int WriteOurs(IPlaylistLoader& loader) {
  TFile file;
  file.Open((Shared().dir.dir + "/out").c_str(), kWrite);
  return loader.Write(&file, Shared().records, true, true);
}

// References ------------------------------------------------------------------

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // The PLS file ends its lines with CRLF, and getline removes only the LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines are dropped here, which is what lets ReadM3uReference look at line[0] without
    // checking the length.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

size_t ReadM3uReference() {
  std::vector<std::string> urls;
  const std::string folder = Shared().dir.dir;
  // Setup wrote the list with relative locations, such as "music/album 2/track 25.mp3", so putting
  // the folder in front gives the full path back.
  for (const std::string& line : Lines(Shared().Path(M3uLoader())))
    if (line[0] != '#') urls.push_back("file://" + folder + "/" + line);
  return urls.size();
}

size_t ReadPlsReference() {
  std::unordered_map<std::string, std::string> items;
  for (const std::string& line : Lines(Shared().Path(PlsLoader()))) {
    // Lines without "=", such as the section header, are passed over. Only the first "=" splits,
    // so a value may contain more of them.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    // The file spells the key "NumberOfEntries" and the lookups below use lower case, so keys are
    // folded before they are stored.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    items[key] = line.substr(equals + 1);
  }
  size_t found = 0;
  // A missing count yields an empty string, which atoi reads as 0, and the loop does not run. With
  // a file and a title for each entry, found ends at 20,000.
  for (int n = 1; n <= std::atoi(items["numberofentries"].c_str()); ++n)
    found += items.count("file" + std::to_string(n)) + items.count("title" + std::to_string(n));
  return found;
}

// The counter adds up elements and characters together. The sum has no meaning of its own; it only
// gives the handlers a result that has to be computed.
void XMLCALL OnStart(void* user, const XML_Char*, const XML_Char**) { ++*static_cast<long*>(user); }
void XMLCALL OnEnd(void*, const XML_Char*) {}
// Expat may deliver one text in several calls, which does not change a sum of lengths.
void XMLCALL OnText(void* user, const XML_Char*, int length) { *static_cast<long*>(user) += length; }

long ReadXplReference() {
  std::ifstream in(Shared().Path(XplLoader()), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With no encoding named, expat works it out from the byte-order mark at the start of the 16-bit
  // file.
  XML_Parser parser = XML_ParserCreate(nullptr);
  long count = 0;
  XML_SetUserData(parser, &count);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  // The whole file goes in as one piece, and the last argument marks it as the final one.
  XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1);
  XML_ParserFree(parser);
  return count;
}

void WriteLinesReference(bool pls) {
  std::ofstream out(Shared().dir.dir + "/reference", std::ios::binary | std::ios::trunc);
  int n = 0;
  for (const PlaylistItemInfo& r : Shared().records) {
    ++n;
    const std::string path = Narrow(r.url).substr(7), title = Narrow(r.title);
    // Adding 0.5 before the cast rounds to the nearest second, which works because the durations
    // here are all positive.
    const int seconds = static_cast<int>(r.duration + 0.5f);
    if (pls)
      out << "file" << n << "=" << path << "\r\nlength" << n << "=" << seconds << "\r\ntitle" << n << "=" << title
          << "\r\n";
    else
      out << "#EXTINF:" << seconds << "," << title << "\n" << path << "\n";
  }
}

void WriteXplReference() {
  // The first character is the byte-order mark. Its hex escape ends at "<", which is no hex digit.
  std::u16string text = u"\xFEFF<?xpl version=1.0?>\r\n<xpl>\r\n";
  auto add = [&](const char* name, const std::string& value) {
    text += u"\t\t<";
    for (const char* p = name; *p; ++p) text += static_cast<char16_t>(*p);
    text += u">";
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended into a wrong
    // 16-bit value.
    for (char c : value) text += static_cast<char16_t>(static_cast<unsigned char>(c));
    text += u"</";
    for (const char* p = name; *p; ++p) text += static_cast<char16_t>(*p);
    text += u">\r\n";
  };
  for (const PlaylistItemInfo& r : Shared().records) {
    text += u"\t<Entry>\r\n";
    add("URL", Narrow(r.url));
    add("Title", Narrow(r.title));
    add("Artist", Narrow(r.artist));
    add("Duration_Type", "Verified");
    add("Duration", std::to_string(r.duration));
    // The first token is there for each record, because Setup adds the year to all of them.
    add("Token", Narrow(r.tokens[0].value));
    add("ScanCompletedness", "CompleteScan");
    text += u"\t</Entry>\r\n";
  }
  text += u"</xpl>\r\n";
  // The unnamed stream is flushed and closed at the end of this statement, so that cost falls
  // inside the timed call. Each char16_t counts as two bytes.
  std::ofstream(Shared().dir.dir + "/reference", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));
}

size_t ExpandReference() {
  std::vector<std::string> paths;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(Shared().tree))
    if (e.is_regular_file()) paths.push_back(e.path().string());
  // The directory iterator promises no order, so sorting is needed for a stable sequence and is
  // part of the measured work.
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> urls;
  for (const std::string& p : paths) urls.push_back("file://" + p);
  return urls.size();
}

// Pairs -----------------------------------------------------------------------

template <class Ours, class Reference>
void Pair(benchmark::State& state, Ours ours, Reference reference) {
  // Builds the input before the loop. Otherwise the first call to ours would be charged for
  // creating all the files.
  Shared();
  double oursSeconds = 0, referenceSeconds = 0;
  // The library's own time column covers both halves of the iteration together; the separate
  // figures are in the counters set by Report.
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    // Using the result keeps the compiler from dropping the call. Both callables must therefore
    // return a value.
    benchmark::DoNotOptimize(ours());
    oursSeconds += Seconds(start);
    start = Clock::now();
    benchmark::DoNotOptimize(reference());
    referenceSeconds += Seconds(start);
  }
  Report(state, oursSeconds, referenceSeconds);
}

void BM_M3u_Read(benchmark::State& s) {
  Pair(
      s, [] { return ReadOurs(M3uLoader()); }, ReadM3uReference);
}
// WriteLinesReference returns nothing, so the comma expression supplies a 0 for DoNotOptimize.
void BM_M3u_Write(benchmark::State& s) {
  Pair(
      s, [] { return WriteOurs(M3uLoader()); }, [] { return WriteLinesReference(false), 0; });
}
void BM_Pls_Read(benchmark::State& s) {
  Pair(
      s, [] { return ReadOurs(PlsLoader()); }, ReadPlsReference);
}
void BM_Pls_Write(benchmark::State& s) {
  Pair(
      s, [] { return WriteOurs(PlsLoader()); }, [] { return WriteLinesReference(true), 0; });
}
void BM_Xpl_Read(benchmark::State& s) {
  Pair(
      s, [] { return ReadOurs(XplLoader()); }, ReadXplReference);
}
void BM_Xpl_Write(benchmark::State& s) {
  Pair(
      s, [] { return WriteOurs(XplLoader()); }, [] { return WriteXplReference(), 0; });
}
void BM_ExpandTree(benchmark::State& s) {
  Pair(
      s,
      [] {
        // A new playlist for each run, so that the files are added to an empty one and runs do not
        // slow each other down. The count is saved before Release, after which p must not be used.
        PlaylistEngine* p = new PlaylistEngine;
        p->AddRef();
        const int added = LoaderManager().AddPath(p, Wide(Shared().tree).Chars(), nullptr);
        p->Release();
        return added;
      },
      ExpandReference);
}

// MinTime makes the library repeat the iterations until about a second has been measured. The unit
// matches the milliseconds of the counters.
BENCHMARK(BM_M3u_Read)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_M3u_Write)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Pls_Read)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Pls_Write)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Xpl_Read)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Xpl_Write)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ExpandTree)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

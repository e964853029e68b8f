// Parse speed of the XML parser beside expat's on the same ~5 MB document in
// the same run, printed as MB/s and as a ratio (ours / expat; above 1 is
// faster). expat gets element and text handlers that only count, the least
// work a tree builder would ask of it; we build the whole tree.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <chrono>
#include <string>

#include "ioworks/xml/XmlDocument.h"

namespace {

std::string MakeDocument() {
  std::string s = "<?xml version=\"1.0\"?>\n<!-- generated -->\n<library>\n";
  for (int i = 0; s.size() < 5u * 1024 * 1024; ++i) {
    s += "  <track id=\"" + std::to_string(i) + "\" path=\"/music/album " + std::to_string(i % 97) +
         "/track.mp3\" length=\"" + std::to_string(180 + i % 300) + "\" rating=\"3\">\n";
    s += "    <title>Song number " + std::to_string(i) + " &amp; friends</title>\n";
    s += "    <artist>Some Artist</artist><comment><![CDATA[seen <live>]]></comment>\n  </track>\n";
  }
  return s + "</library>\n";
}

struct Counts {
  long elements = 0;
  long text = 0;
};
void XMLCALL OnStart(void* user, const XML_Char*, const XML_Char**) { ++static_cast<Counts*>(user)->elements; }
void XMLCALL OnEnd(void*, const XML_Char*) {}
void XMLCALL OnText(void* user, const XML_Char*, int length) { static_cast<Counts*>(user)->text += length; }

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_ParseVersusExpat(benchmark::State& state) {
  static const std::string text = MakeDocument();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    XmlDocument* doc = new XmlDocument;
    doc->AddRef();
    int r = doc->Parse(text.data(), text.size(), nullptr, nullptr);
    benchmark::DoNotOptimize(r);
    doc->Release();
    ours += Seconds(start);

    start = std::chrono::steady_clock::now();
    XML_Parser parser = XML_ParserCreate(nullptr);
    Counts counts;
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    int ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1);
    benchmark::DoNotOptimize(ok);
    XML_ParserFree(parser);
    theirs += Seconds(start);
  }
  double mb = static_cast<double>(text.size()) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["ours_MBps"] = mb / ours;
  state.counters["expat_MBps"] = mb / theirs;
  state.counters["ratio"] = theirs / ours;
  state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_ParseVersusExpat)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

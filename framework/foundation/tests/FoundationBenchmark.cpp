// Foundation speed figures, each beside a reference in the same run:
//   single-character appends to a TString vs std::string
//   UTF-8 -> UTF-16 and UTF-16 -> UTF-8 conversion vs glibc's iconv
// Compare the ratios, not the absolute numbers: these machines are noisy.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "framework/foundation/TString.h"

namespace {

// Each pass starts from an empty string, so the figure includes the cost of growing to 4096
// characters. One item is one appended character.
void BM_AppendCharTString(benchmark::State& state) {
  for (auto _ : state) {
    TStringA s;
    for (int i = 0; i < 4096; ++i) {
      char c = static_cast<char>('a' + (i & 15));
      s.Assign(&c, 1, false);
    }
    // Keeps the result in use, so the compiler cannot drop the appends as dead work.
    benchmark::DoNotOptimize(s.Data());
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_AppendCharTString);

void BM_AppendCharStdString(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < 4096; ++i) s.push_back(static_cast<char>('a' + (i & 15)));
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_AppendCharStdString);

// Mixed text: mostly ASCII with Latin-1 and a few wider characters, like
// titles and paths.
std::string SampleUtf8() {
  // One unit is 39 bytes of UTF-8 and 36 of UTF-16's code units, as the two-byte and three-byte
  // characters become one each. Whole units are appended, so the text never ends inside a
  // sequence.
  std::string unit = "Track 07 - Caf\xC3\xA9 del Mar (\xE2\x82\xAC remix) / ";
  std::string s;
  while (s.size() < (1 << 20)) s += unit;
  return s;
}

void BM_Utf8ToUtf16(benchmark::State& state) {
  std::string in = SampleUtf8();
  // One code unit per input byte is enough: sequences of one to three bytes give one unit, and
  // four bytes give two.
  std::vector<unsigned short> out(in.size());
  for (auto _ : state) benchmark::DoNotOptimize(ConvertUtf8ToUtf16(in.data(), static_cast<int>(in.size()), out.data()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_Utf8ToUtf16);

void BM_Utf8ToUtf16Iconv(benchmark::State& state) {
  std::string in = SampleUtf8();
  std::vector<char> out(in.size() * 2);
  // The target encoding comes first. Naming the byte order keeps iconv from writing a byte order
  // mark.
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  for (auto _ : state) {
    // iconv moves the pointers and lowers the counts as it goes, so all four are set again on
    // every pass; otherwise later passes would find no input left.
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    benchmark::DoNotOptimize(dst);
  }
  iconv_close(cd);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_Utf8ToUtf16Iconv);

void BM_Utf16ToUtf8(benchmark::State& state) {
  std::string narrow = SampleUtf8();
  std::vector<unsigned short> in(narrow.size());
  // Prepares the UTF-16 input outside the timed loop; n is its length in code units, less than the
  // vector's size.
  int n = ConvertUtf8ToUtf16(narrow.data(), static_cast<int>(narrow.size()), in.data());
  std::vector<char> out(narrow.size() + 16);
  for (auto _ : state) benchmark::DoNotOptimize(ConvertUtf16ToUtf8(in.data(), n, out.data()));
  // Counts the UTF-8 side, as the opposite direction does, so the rates of both directions can be
  // compared.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(narrow.size()));
}
BENCHMARK(BM_Utf16ToUtf8);

void BM_Utf16ToUtf8Iconv(benchmark::State& state) {
  std::string narrow = SampleUtf8();
  std::vector<unsigned short> in(narrow.size());
  int n = ConvertUtf8ToUtf16(narrow.data(), static_cast<int>(narrow.size()), in.data());
  std::vector<char> out(narrow.size() + 16);
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  for (auto _ : state) {
    char* src = reinterpret_cast<char*>(in.data());
    // iconv counts bytes, and each code unit has two.
    size_t srcLeft = static_cast<size_t>(n) * 2;
    char* dst = out.data();
    size_t dstLeft = out.size();
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    benchmark::DoNotOptimize(dst);
  }
  iconv_close(cd);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(narrow.size()));
}
BENCHMARK(BM_Utf16ToUtf8Iconv);

}  // namespace

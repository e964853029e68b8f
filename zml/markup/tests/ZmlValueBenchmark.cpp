// The value parsers' speed: 10,000 attribute values as skins write them (4,000 points, 3,000
// rectangles, 3,000 single numbers, integers and fractions, some negative), read by our parsers
// beside strtod and sscanf reading the same numbers out of the same texts, all three by turns in
// every iteration. The ratio counters are ours / theirs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/foundation/TString.h"
#include "zml/markup/ZmlGeometry.h"
#include "zml/markup/ZmlValues.h"

namespace {

using Clock = std::chrono::steady_clock;

// The kind fixes how many numbers a text holds: two, four or one. Values and the three readers
// each work that out for themselves, so a new kind has to be added to all of them.
enum class Kind { kPoint, kRect, kReal };

// Both forms are made before any timing, so the narrow-to-wide conversion costs no reader
// anything.
struct Value {
  Kind kind;
  std::string text;
  TString<unsigned short> wide;
};

// A number as a skin writes it: mostly whole, a quarter with two decimals, a sixth negative.
std::string Number(uint32_t& seed) {
  // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. Its low bits repeat
  // with short periods, so the remainders below are taken after dropping eight of them.
  seed = seed * 1664525u + 1013904223u;
  const uint32_t r = seed >> 8;
  // For example, r = 12 is divisible by 6 and by 4 and gives "-12.22"; r = 7 gives "7". Adding 10
  // keeps the fraction at two digits, 10 to 99.
  std::string text = (r % 6 == 0 ? "-" : "") + std::to_string(r % 2000);
  if (r % 4 == 0) text += "." + std::to_string(10 + r % 90);
  return text;
}

std::vector<Value> Values() {
  std::vector<Value> values;
  // A fixed seed gives the same texts on every run, so runs can be compared.
  uint32_t seed = 58;
  for (int i = 0; i < 10000; ++i) {
    Value v;
    v.kind = i % 10 < 4 ? Kind::kPoint : i % 10 < 7 ? Kind::kRect : Kind::kReal;
    const int n = v.kind == Kind::kPoint ? 2 : v.kind == Kind::kRect ? 4 : 1;
    // Commas stand only between numbers and no blanks are added, which the stepping in StrtodOne
    // depends on.
    for (int k = 0; k < n; ++k) v.text += (k ? "," : "") + Number(seed);
    v.wide.AssignA(v.text.c_str());
    values.push_back(std::move(v));
  }
  return values;
}

// Each reading gives every value's numbers (up to four, the missing ones 0).
struct Numbers {
  // The zeros let Sum and Agree go over all four places whatever the kind.
  double v[4] = {0, 0, 0, 0};
  double Sum() const { return v[0] + v[1] + v[2] + v[3]; }
};

// The texts hold plain numbers and no names, so no element or definition is passed. Return values
// are ignored because Agree compares the numbers themselves.
Numbers OursOne(const Value& value) {
  Numbers n;
  switch (value.kind) {
    case Kind::kPoint: {
      TPointF p{0, 0};
      ZmlParsePoint(value.wide.Chars(), nullptr, &p, ZmlReport::kSilent, nullptr);
      n.v[0] = p.x, n.v[1] = p.y;
      break;
    }
    case Kind::kRect: {
      TRectF r{0, 0, 0, 0};
      ZmlParseRect(value.wide.Chars(), nullptr, &r, ZmlReport::kSilent, nullptr, nullptr);
      n.v[0] = r.left, n.v[1] = r.top, n.v[2] = r.right, n.v[3] = r.bottom;
      break;
    }
    case Kind::kReal:
      ZmlParseReal(value.wide.Chars(), &n.v[0]);
      break;
  }
  return n;
}

// strtod over the numbers, stepping over each comma.
Numbers StrtodOne(const Value& value) {
  Numbers n;
  const char* at = value.text.c_str();
  const int count = value.kind == Kind::kPoint ? 2 : value.kind == Kind::kRect ? 4 : 1;
  for (int k = 0; k < count; ++k) {
    char* end = nullptr;
    n.v[k] = std::strtod(at, &end);
    // strtod does not skip a comma: left on one, it would read 0 and stay there. After the last
    // number, end is at the terminator and must not be stepped over.
    at = *end == ',' ? end + 1 : end;
  }
  return n;
}

Numbers SscanfOne(const Value& value) {
  Numbers n;
  switch (value.kind) {
    case Kind::kPoint:
      std::sscanf(value.text.c_str(), "%lf,%lf", &n.v[0], &n.v[1]);
      break;
    case Kind::kRect:
      std::sscanf(value.text.c_str(), "%lf,%lf,%lf,%lf", &n.v[0], &n.v[1], &n.v[2], &n.v[3]);
      break;
    case Kind::kReal:
      std::sscanf(value.text.c_str(), "%lf", &n.v[0]);
      break;
  }
  return n;
}

// One loop serves all three readers, so its overhead is the same for each.
template <class Read>
double All(const std::vector<Value>& values, Read read) {
  double sum = 0;
  for (const Value& v : values) sum += read(v).Sum();
  return sum;
}

// The comparison is exact, with no tolerance. Seventeen significant digits are enough to tell any
// two different doubles apart in the message.
bool Agree(const std::vector<Value>& values) {
  for (const Value& v : values) {
    const Numbers a = OursOne(v), b = StrtodOne(v), c = SscanfOne(v);
    for (int k = 0; k < 4; ++k)
      if (a.v[k] != b.v[k] || b.v[k] != c.v[k]) {
        std::fprintf(stderr, "\"%s\": number %d reads %.17g, %.17g and %.17g\n", v.text.c_str(), k + 1, a.v[k], b.v[k],
                     c.v[k]);
        return false;
      }
  }
  return true;
}

void BM_TenThousandAttributeValuesBesideStrtodAndSscanf(benchmark::State& state) {
  const std::vector<Value> values = Values();
  // Checked once, outside the timed loop, so that no speed is given for readings that differ.
  if (!Agree(values)) {
    state.SkipWithError("the three readings disagree");
    return;
  }
  // These locals hide the C functions of the same names within this body; the readers call them
  // through std::.
  double ours = 0, strtod = 0, sscanf = 0, sink = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    sink += All(values, OursOne);
    const Clock::time_point t1 = Clock::now();
    sink += All(values, StrtodOne);
    const Clock::time_point t2 = Clock::now();
    sink += All(values, SscanfOne);
    const Clock::time_point t3 = Clock::now();
    // Neighbouring spans share a time point: t1 ends our pass and starts strtod's.
    ours += std::chrono::duration<double>(t1 - t0).count();
    strtod += std::chrono::duration<double>(t2 - t1).count();
    sscanf += std::chrono::duration<double>(t3 - t2).count();
  }
  // Using the sum keeps the optimizer from discarding the parsing.
  benchmark::DoNotOptimize(sink);
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1e3 * ours / n;
  state.counters["strtod_ms"] = 1e3 * strtod / n;
  state.counters["sscanf_ms"] = 1e3 * sscanf / n;
  // Below 1 means ours is faster: 0.5 s against 1 s gives 0.5.
  state.counters["ratio_strtod"] = strtod > 0 ? ours / strtod : 0;
  state.counters["ratio_sscanf"] = sscanf > 0 ? ours / sscanf : 0;
}
// The library's own time covers all three passes together; only the counters separate them.
BENCHMARK(BM_TenThousandAttributeValuesBesideStrtodAndSscanf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

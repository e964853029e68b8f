#include "audio/sources/mp3/Layer3Spectrum.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/sources/mp3/Layer3HuffmanTables.h"

namespace {

// Lookup entries. A leaf: bits 0-4 the bits it consumes; bits 8-15 and 16-23
// the pair's x and y as signed 8-bit values, or bits 8-15 a quadruple's v, w,
// x, y as 2-bit fields (0, 1 = +1, 3 = -1). The sign bits that follow a code
// are part of the leaf when they fit the table's width: the leaf then holds
// signed values and consumes them too; otherwise kSignsFollow says they are
// read after it (the values unsigned). kEscape marks a pair with a 15 in a
// table with linbits: its linbits and signs follow, in the order x's
// linbits, x's sign, y's linbits, y's sign. A pointer (kPointer): bits 0-4
// the width of the second-level table, bits 8-31 its offset.
constexpr uint32_t kSignsFollow = 1u << 5;
constexpr uint32_t kEscape = 1u << 6;
constexpr uint32_t kPointer = 1u << 7;
constexpr uint32_t kConsumed = 31u;
// The first-level table reads at most this many bits (4 KB entries).
constexpr int kFirstLevelBits = 10;
// Code tables whose selections always carry linbits: tables 16 and 24.
constexpr int kFirstLinbitsTable = 13;

struct Lookup {
  int firstBits = 0;
  std::vector<uint32_t> entries;
};

struct Lookups {
  Lookup table[kLayer3CodeTableCount];
  bool valid = true;
};

// One code as the tables hold it: its values and its sign bits.
struct Code {
  uint32_t bits;
  int length;
  int values[4];
  int count;    // 2 for a pair, 4 for a quadruple
  bool escape;  // a 15 in a table with linbits
  int signs;    // nonzero values
};

uint32_t Leaf(const Code& c, int consumed, uint32_t signBits, bool folded) {
  uint32_t e = uint32_t(consumed);
  if (!folded) e |= c.escape ? kEscape : (c.signs ? kSignsFollow : 0u);
  // The sign bits in stream order, the first value's first.
  int next = c.signs - 1;
  int v[4];
  for (int i = 0; i < c.count; ++i) {
    v[i] = c.values[i];
    if (folded && v[i] != 0 && ((signBits >> next--) & 1)) v[i] = -v[i];
  }
  if (c.count == 2) return e | (uint32_t(uint8_t(int8_t(v[0]))) << 8) | (uint32_t(uint8_t(int8_t(v[1]))) << 16);
  for (int i = 0; i < 4; ++i) e |= uint32_t(v[i] & 3) << (8 + 2 * (3 - i));
  return e;
}

// Fills the entries of table [offset, offset + 2^width) that a code of
// `length` bits (at this level, right-aligned in `bits`) covers.
void Fill(std::vector<uint32_t>& entries, size_t offset, int width, const Code& c, uint32_t bits, int length) {
  const bool fold = !c.escape && length + c.signs <= width;
  if (!fold) {
    const int free = width - length;
    for (uint32_t e = bits << free; e < (bits + 1) << free; ++e) entries[offset + e] = Leaf(c, length, 0, false);
    return;
  }
  const int free = width - length - c.signs;
  for (uint32_t s = 0; s < (1u << c.signs); ++s) {
    const uint32_t pattern = (bits << c.signs) | s;
    for (uint32_t e = pattern << free; e < (pattern + 1) << free; ++e)
      entries[offset + e] = Leaf(c, length + c.signs, s, true);
  }
}

Lookup Build(const Layer3CodeTable& t, int count, bool quad, bool linbits, bool& valid) {
  std::vector<Code> codes;
  int maxLen = 0, maxWithSigns = 0;
  double kraft = 0;
  for (int i = 0; i < count; ++i) {
    Code c = {};
    c.bits = t.code[i];
    c.length = t.length[i];
    c.count = quad ? 4 : 2;
    if (quad) {
      for (int k = 0; k < 4; ++k) c.values[k] = (i >> (3 - k)) & 1;
    } else {
      c.values[0] = i / t.size;
      c.values[1] = i % t.size;
    }
    for (int k = 0; k < c.count; ++k) c.signs += c.values[k] != 0;
    c.escape = linbits && (c.values[0] == 15 || c.values[1] == 15);
    codes.push_back(c);
    if (c.length > maxLen) maxLen = c.length;
    if (c.length + c.signs > maxWithSigns) maxWithSigns = c.length + c.signs;
    kraft += 1.0 / double(1u << c.length);
  }
  if (kraft != 1.0 || maxLen > 24) valid = false;
  Lookup lk;
  const int first = maxWithSigns < kFirstLevelBits ? maxWithSigns : kFirstLevelBits;
  lk.firstBits = first;
  lk.entries.assign(size_t(1) << first, uint32_t(first));  // undefined codes: value 0
  // Second-level tables, by first-level prefix, as wide as their longest code.
  std::vector<int> subBits(size_t(1) << first, 0);
  for (const Code& c : codes)
    if (c.length > first) {
      const uint32_t prefix = c.bits >> (c.length - first);
      if (c.length - first > subBits[prefix]) subBits[prefix] = c.length - first;
    }
  for (uint32_t p = 0; p < subBits.size(); ++p) {
    if (subBits[p] == 0) continue;
    const uint32_t offset = uint32_t(lk.entries.size());
    lk.entries.resize(offset + (size_t(1) << subBits[p]), uint32_t(subBits[p]));
    lk.entries[p] = kPointer | uint32_t(subBits[p]) | (offset << 8);
  }
  for (const Code& c : codes) {
    if (c.length <= first) {
      Fill(lk.entries, 0, first, c, c.bits, c.length);
      continue;
    }
    const uint32_t pointer = lk.entries[c.bits >> (c.length - first)];
    const int rest = c.length - first;
    Fill(lk.entries, pointer >> 8, int(pointer & kConsumed), c, c.bits & ((1u << rest) - 1), rest);
  }
  return lk;
}

const Lookups& GetLookups() {
  static const Lookups lookups = [] {
    Lookups l;
    for (int t = 0; t < kLayer3CodeTableCount; ++t) {
      bool quad = t >= kLayer3Count1TableA;
      int count = quad ? 16 : kLayer3CodeTables[t].size * kLayer3CodeTables[t].size;
      l.table[t] = Build(kLayer3CodeTables[t], count, quad, !quad && t >= kFirstLinbitsTable, l.valid);
    }
    return l;
  }();
  return lookups;
}

// table_select -> code table index (-1: all values 0) and linbits.
struct Selection {
  int8_t table;
  uint8_t linbits;
};
const Selection kSelections[32] = {
    {-1, 0}, {0, 0},  {1, 0},  {2, 0},  {-1, 0}, {3, 0},  {4, 0},   {5, 0},    //
    {6, 0},  {7, 0},  {8, 0},  {9, 0},  {10, 0}, {11, 0}, {-1, 0},  {12, 0},   //
    {13, 1}, {13, 2}, {13, 3}, {13, 4}, {13, 6}, {13, 8}, {13, 10}, {13, 13},  //
    {14, 4}, {14, 5}, {14, 6}, {14, 7}, {14, 8}, {14, 9}, {14, 11}, {14, 13},
};

// Requantisation tables.
constexpr int kMaxValue = 15 + 8191;  // largest Huffman magnitude: 15 plus 13 linbits
// Gain exponents in quarter powers of 2: global_gain - 210 lies in -210..45;
// subblock gains take at most 8 * 7 and scale factors 4 * (31 + 3) more, so
// -512 .. 63 covers every exponent (lower ones clamp; 2^-128 is silence).
constexpr int kLowestQuarter = -512;
constexpr int kQuarterSteps = 576;

struct Requantisation {
  float pow43[kMaxValue + 1];         // n^(4/3)
  float signedPow43[31];              // sign(v) |v|^(4/3) for v = -15 .. 15, at v + 15
  float quarterPower[kQuarterSteps];  // 2^(e/4) for e = kLowestQuarter ..
};

const Requantisation& GetRequantisation() {
  static const Requantisation tables = [] {
    Requantisation t;
    for (int n = 0; n <= kMaxValue; ++n) t.pow43[n] = static_cast<float>(std::pow(double(n), 4.0 / 3.0));
    for (int v = -15; v <= 15; ++v) t.signedPow43[v + 15] = v < 0 ? -t.pow43[-v] : t.pow43[v];
    for (int e = 0; e < kQuarterSteps; ++e)
      t.quarterPower[e] = static_cast<float>(std::pow(2.0, (e + kLowestQuarter) / 4.0));
    return t;
  }();
  return tables;
}

// 2^(e/4) for an exponent in quarter steps.
inline float QuarterPower(const Requantisation& t, int e) {
  int i = e - kLowestQuarter;
  return t.quarterPower[i < 0 ? 0 : i >= kQuarterSteps ? kQuarterSteps - 1 : i];
}

// A run of lines in stream order that share one scale and go to one place:
// a long band, one window of a short band, or values that are dropped.
// Stream lines [start, end) go to dest[0], dest[step], ...
struct Segment {
  int start;
  int end;
  float scale;
  float* dest;
  int step;
};
// 22 long bands, or 8 long and 10 short bands of 3 windows, a dropped run
// and the end.
constexpr int kMaxSegments = 48;

struct Segments {
  Segment list[kMaxSegments];
  int count = 0;
  int firstShort = 13;  // the first short band, 13 for a long block
  void Add(int start, int end, float scale, float* dest, int step) {
    if (end > start) list[count++] = {start, end, scale, dest, step};
  }
};

// The granule's segments, in stream order, ending with one that never ends.
void BuildSegments(const Requantisation& t, const Layer3GranuleInfo& g, const Layer3ScaleFactors& sf,
                   const Layer3BandTable& bands, float* xr, float* dropped, Segments& s) {
  const int base = g.globalGain - 210;
  const int shift = 2 * (1 + g.scalefacScale);
  const bool shortBlock = g.windowSwitching && g.blockType == 2;
  // Long bands: all 22, or a mixed block's below line 36 (the two lowest
  // subbands; line 36 is a band boundary at every rate).
  const int longEnd = shortBlock ? (g.mixedBlock ? 36 : 0) : 576;
  for (int b = 0; b < 22 && bands.longStart[b] < longEnd; ++b) {
    const int pre = g.preflag ? kLayer3Pretab[b] : 0;
    s.Add(bands.longStart[b], bands.longStart[b + 1], QuarterPower(t, base - shift * (sf.longBand[b] + pre)),
          xr + bands.longStart[b], 1);
  }
  if (shortBlock) {
    // Short bands from the first one that starts at or above the long part
    // (band 3 of a mixed block at every rate but 8 kHz); what lies between
    // is dropped.
    s.firstShort = 0;
    while (s.firstShort < 13 && 3 * bands.shortStart[s.firstShort] < longEnd) ++s.firstShort;
    s.Add(longEnd, 3 * bands.shortStart[s.firstShort], 0.0f, dropped, 1);
    for (int b = s.firstShort; b < 13; ++b) {
      const int start = bands.shortStart[b], width = bands.shortStart[b + 1] - start;
      for (int w = 0; w < 3; ++w)
        s.Add(3 * start + w * width, 3 * start + (w + 1) * width,
              QuarterPower(t, base - 8 * g.subblockGain[w] - shift * sf.shortBand[b][w]), xr + 3 * start + w, 3);
    }
  }
  s.list[s.count++] = {576, 1 << 30, 0.0f, dropped, 0};
}

// The answer of Layer3DecodeSpectrum for `decoded` stream lines: long lines
// below the long part's end as they are; short bands up to the end of the
// last one that holds a decoded line.
int LineCount(const Layer3GranuleInfo& g, const Layer3BandTable& bands, const Segments& s, int decoded) {
  const bool shortBlock = g.windowSwitching && g.blockType == 2;
  if (!shortBlock) return decoded;
  int count = g.mixedBlock ? (decoded < 36 ? decoded : 36) : 0;
  for (int b = s.firstShort; b < 13; ++b)
    if (3 * bands.shortStart[b] < decoded && 3 * bands.shortStart[b + 1] > count) count = 3 * bands.shortStart[b + 1];
  return count;
}

// Bits per pair at most: a code of 19 bits, two linbits fields of 13 and
// two signs; one BitWindow::Ensure before each pair covers them.
constexpr int kPairBits = 47;

inline uint32_t Decode(const Lookup& lk, BitWindow& r) {
  uint32_t e = lk.entries[r.Peek(static_cast<unsigned>(lk.firstBits))];
  if (e & kPointer) {
    r.Skip(static_cast<unsigned>(lk.firstBits));
    e = lk.entries[(e >> 8) + r.Peek(e & kConsumed)];
  }
  r.Skip(e & kConsumed);
  return e;
}

inline int32_t Signed(BitWindow& r, int32_t v) { return (v != 0 && r.Read(1)) ? -v : v; }

// The line's place in the segments: the current segment and where the next
// value goes.
class Writer {
 public:
  explicit Writer(const Segments& s) : m_s(s) { Seek(0); }
  // Moves to stream line `line` (at or after the current one).
  void Seek(int line) {
    while (m_s.list[m_index].end <= line) ++m_index;
    const Segment& g = m_s.list[m_index];
    m_end = g.end;
    m_scale = g.scale;
    m_step = g.step;
    m_dest = g.dest + (line - g.start) * g.step;
    m_line = line;
  }
  // The next value, requantised by its segment's scale; `p43` is
  // sign(v) |v|^(4/3).
  void Put(float p43) {
    if (m_line == m_end) Seek(m_line);
    *m_dest = p43 * m_scale;
    m_dest += m_step;
    ++m_line;
  }
  // Two values of one pair: pairs start at even lines and every segment
  // boundary is even, so a pair never spans two segments.
  void PutPair(float a, float b) {
    if (m_line == m_end) Seek(m_line);
    m_dest[0] = a * m_scale;
    m_dest[m_step] = b * m_scale;
    m_dest += 2 * m_step;
    m_line += 2;
  }
  int Line() const { return m_line; }

 private:
  const Segments& m_s;
  int m_index = 0;
  int m_end = 0;
  float m_scale = 0.0f;
  int m_step = 0;
  float* m_dest = nullptr;
  int m_line = 0;
};

inline float Pow43(const Requantisation& t, int32_t v) {
  if (v >= -15 && v <= 15) return t.signedPow43[v + 15];
  const uint32_t a = static_cast<uint32_t>(v < 0 ? -v : v);
  const float m = t.pow43[a > uint32_t(kMaxValue) ? uint32_t(kMaxValue) : a];
  return v < 0 ? -m : m;
}

// One pair of a table with linbits whose code holds a 15, or one whose sign
// bits did not fit its leaf.
inline void SlowPair(const Requantisation& t, BitWindow& r, uint32_t e, unsigned linbits, Writer& w) {
  int32_t x = int8_t(e >> 8), y = int8_t(e >> 16);
  if ((e & kEscape) && x == 15) x += static_cast<int32_t>(r.Read(linbits));
  x = Signed(r, x);
  if ((e & kEscape) && y == 15) y += static_cast<int32_t>(r.Read(linbits));
  y = Signed(r, y);
  w.PutPair(Pow43(t, x), Pow43(t, y));
}

// The big values: 2 big_values lines in pairs, each region with its table.
void DecodeBigValues(const Lookups& lookups, const Requantisation& t, const Layer3GranuleInfo& g,
                     const Layer3BandTable& bands, BitWindow& r, Writer& w) {
  int bigEnd = g.bigValues * 2;
  if (bigEnd > 576) bigEnd = 576;
  int region1, region2;
  if (g.windowSwitching && g.blockType == 2) {
    // Short and mixed blocks: region 1 starts after the first three short
    // bands of every window, at 3 times short band 3's start: line 36 at
    // every rate but MPEG-2.5 8 kHz, whose wider bands put it at line 72.
    region1 = 3 * bands.shortStart[3];
    region2 = 576;
  } else {
    int b1 = g.region0Count + 1, b2 = g.region0Count + g.region1Count + 2;
    region1 = bands.longStart[b1 < 22 ? b1 : 22];
    region2 = bands.longStart[b2 < 22 ? b2 : 22];
  }
  if (region1 > bigEnd) region1 = bigEnd;
  if (region2 > bigEnd) region2 = bigEnd;
  if (region2 < region1) region2 = region1;
  const int regionEnd[3] = {region1, region2, bigEnd};
  for (int region = 0; region < 3; ++region) {
    const Selection sel = kSelections[g.tableSelect[region] & 31];
    const int stop = regionEnd[region];
    if (w.Line() >= stop) continue;
    if (sel.table < 0) {
      // All values 0: the lines stay as they are (zero).
      w.Seek(stop);
      continue;
    }
    const Lookup& lk = lookups.table[sel.table];
    const unsigned linbits = sel.linbits;
    while (w.Line() < stop) {
      r.Ensure(kPairBits);
      const uint32_t e = Decode(lk, r);
      if (e & (kEscape | kSignsFollow)) {
        SlowPair(t, r, e, linbits, w);
        continue;
      }
      w.PutPair(t.signedPow43[int8_t(e >> 8) + 15], t.signedPow43[int8_t(e >> 16) + 15]);
    }
  }
}

// Count1: quadruples of 0 and +-1 while the position is before the end and a
// whole quadruple fits below line 576; one that runs past the end is
// dropped. Answers the lines decoded in all.
int DecodeCount1(const Lookups& lookups, const Layer3GranuleInfo& g, size_t end, BitWindow& r, Writer& w) {
  const Lookup& quad = lookups.table[g.count1Table ? kLayer3Count1TableB : kLayer3Count1TableA];
  // A 2-bit field as sign(v) |v|^(4/3): 0, +1, -, -1.
  static const float kValue[4] = {0.0f, 1.0f, 0.0f, -1.0f};
  while (w.Line() <= 572 && r.Position() < end) {
    r.Ensure(kPairBits);
    const uint32_t e = Decode(quad, r);
    float v[4];
    for (int i = 0; i < 4; ++i) v[i] = kValue[(e >> (8 + 2 * (3 - i))) & 3];
    if (e & kSignsFollow)
      for (int i = 0; i < 4; ++i)
        if (v[i] != 0.0f && r.Read(1)) v[i] = -v[i];
    if (r.Position() > end) break;  // the quadruple ran into the next part
    for (int i = 0; i < 4; ++i) w.Put(v[i]);
  }
  return w.Line();
}

}  // namespace

bool Layer3HuffmanTablesValid() { return GetLookups().valid; }

int Layer3DecodeSpectrum(BitReader& reader, size_t end, const Layer3GranuleInfo& g, const Layer3ScaleFactors& sf,
                         const Layer3BandTable& bands, float* xr) {
  const Lookups& lookups = GetLookups();
  const Requantisation& t = GetRequantisation();
  std::memset(xr, 0, 576 * sizeof(float));
  float dropped[64];
  Segments segments;
  BuildSegments(t, g, sf, bands, xr, dropped, segments);
  Writer w(segments);
  BitWindow r(reader);
  DecodeBigValues(lookups, t, g, bands, r, w);
  const int decoded = DecodeCount1(lookups, g, end, r, w);
  reader.SetPosition(end);
  return LineCount(g, bands, segments, decoded);
}

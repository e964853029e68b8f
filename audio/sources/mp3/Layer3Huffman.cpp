#include "audio/sources/mp3/Layer3Huffman.h"

#include <vector>

#include "audio/sources/mp3/Layer3HuffmanTables.h"

namespace {

// A lookup entry. Leaf: bits 0-4 the bits to consume at this level, bits
// 8-11 x (or the quadruple vwxy), bits 12-15 y. Pointer (bit 31 set): bits
// 0-4 the width of the second-level table, bits 8-30 its offset.
constexpr uint32_t kPointer = 0x80000000u;

struct Lookup {
  int firstBits = 0;
  std::vector<uint32_t> entries;
};

struct Lookups {
  Lookup table[kLayer3CodeTableCount];
  bool valid = true;
};

Lookup Build(const Layer3CodeTable& t, int count, bool quad, bool& valid) {
  Lookup lk;
  int maxLen = 0;
  double kraft = 0;
  for (int i = 0; i < count; ++i) {
    if (t.length[i] > maxLen) maxLen = t.length[i];
    kraft += 1.0 / double(1u << t.length[i]);
  }
  if (kraft != 1.0 || maxLen > 24) valid = false;
  int first = maxLen < 8 ? maxLen : 8;
  lk.firstBits = first;
  lk.entries.assign(size_t(1) << first, uint32_t(first));  // undefined codes: value 0
  auto leaf = [&](int i, int bits) -> uint32_t {
    uint32_t x = quad ? uint32_t(i) : uint32_t(i / t.size);
    uint32_t y = quad ? 0u : uint32_t(i % t.size);
    return uint32_t(bits) | (x << 8) | (y << 12);
  };
  // Widths of the second-level tables by first-level prefix.
  std::vector<int> subBits(size_t(1) << first, 0);
  for (int i = 0; i < count; ++i) {
    int len = t.length[i];
    if (len > first) {
      uint32_t prefix = t.code[i] >> (len - first);
      if (len - first > subBits[prefix]) subBits[prefix] = len - first;
    }
  }
  for (uint32_t p = 0; p < subBits.size(); ++p) {
    if (subBits[p] == 0) continue;
    uint32_t offset = static_cast<uint32_t>(lk.entries.size());
    lk.entries.resize(offset + (size_t(1) << subBits[p]), uint32_t(subBits[p]));
    lk.entries[p] = kPointer | uint32_t(subBits[p]) | (offset << 8);
  }
  for (int i = 0; i < count; ++i) {
    int len = t.length[i];
    uint32_t code = t.code[i];
    if (len <= first) {
      uint32_t lo = code << (first - len), hi = (code + 1) << (first - len);
      for (uint32_t e = lo; e < hi; ++e) lk.entries[e] = leaf(i, len);
    } else {
      uint32_t prefix = code >> (len - first);
      uint32_t ptr = lk.entries[prefix];
      int sub = static_cast<int>(ptr & 31);
      uint32_t offset = (ptr & ~kPointer) >> 8;
      int rest = len - first;
      uint32_t tail = code & ((1u << rest) - 1);
      uint32_t lo = tail << (sub - rest), hi = (tail + 1) << (sub - rest);
      for (uint32_t e = lo; e < hi; ++e) lk.entries[offset + e] = leaf(i, rest);
    }
  }
  return lk;
}

const Lookups& GetLookups() {
  static const Lookups lookups = [] {
    Lookups l;
    for (int t = 0; t < kLayer3CodeTableCount; ++t) {
      bool quad = t >= kLayer3Count1TableA;
      int count = quad ? 16 : kLayer3CodeTables[t].size * kLayer3CodeTables[t].size;
      l.table[t] = Build(kLayer3CodeTables[t], count, quad, l.valid);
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
    {-1, 0}, {0, 0},  {1, 0},  {2, 0},  {-1, 0}, {3, 0},  {4, 0},  {5, 0},  //
    {6, 0},  {7, 0},  {8, 0},  {9, 0},  {10, 0}, {11, 0}, {-1, 0}, {12, 0}, //
    {13, 1}, {13, 2}, {13, 3}, {13, 4}, {13, 6}, {13, 8}, {13, 10}, {13, 13}, //
    {14, 4}, {14, 5}, {14, 6}, {14, 7}, {14, 8}, {14, 9}, {14, 11}, {14, 13},
};

// A cached window over the reader: the next bits of the stream in the top
// of a 64-bit word, refilled (bounded by the reader) whenever fewer than 32
// remain, so a code (at most 19 bits), linbits (13) or a sign always fits.
class BitWindow {
 public:
  explicit BitWindow(const BitReader& r) : m_reader(r), m_pos(r.Position()) { Refill(); }
  uint32_t Peek(unsigned n) const { return n == 0 ? 0u : static_cast<uint32_t>(m_word >> (64 - n)); }
  void Skip(unsigned n) {
    m_word <<= n;
    m_valid -= static_cast<int>(n);
    m_pos += n;
    if (m_valid < 32) Refill();
  }
  uint32_t Read(unsigned n) {
    uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  size_t Position() const { return m_pos; }

 private:
  void Refill() {
    m_word = m_reader.WindowAt(m_pos);
    m_valid = 64 - static_cast<int>(m_pos & 7);
  }
  const BitReader& m_reader;
  size_t m_pos;
  uint64_t m_word = 0;
  int m_valid = 0;
};

inline uint32_t Decode(const Lookup& lk, BitWindow& r) {
  uint32_t e = lk.entries[r.Peek(static_cast<unsigned>(lk.firstBits))];
  if (e & kPointer) {
    r.Skip(static_cast<unsigned>(lk.firstBits));
    e = lk.entries[((e & ~kPointer) >> 8) + r.Peek(e & 31)];
  }
  r.Skip(e & 31);
  return e;
}

inline int32_t Signed(BitWindow& r, int32_t v) { return (v != 0 && r.Read(1)) ? -v : v; }

}  // namespace

bool Layer3HuffmanTablesValid() { return GetLookups().valid; }

int Layer3DecodeHuffman(BitReader& reader, size_t end, const Layer3GranuleInfo& g, const Layer3BandTable& bands,
                        int32_t* values) {
  const Lookups& lookups = GetLookups();
  BitWindow r(reader);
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

  int line = 0;
  for (int region = 0; region < 3; ++region) {
    const Selection sel = kSelections[g.tableSelect[region] & 31];
    int stop = regionEnd[region];
    if (sel.table < 0) {
      for (; line < stop; ++line) values[line] = 0;
      continue;
    }
    const Lookup& lk = lookups.table[sel.table];
    unsigned linbits = sel.linbits;
    for (; line < stop; line += 2) {
      uint32_t e = Decode(lk, r);
      int32_t x = static_cast<int32_t>((e >> 8) & 15);
      int32_t y = static_cast<int32_t>((e >> 12) & 15);
      if (linbits) {
        if (x == 15) x += static_cast<int32_t>(r.Read(linbits));
        x = Signed(r, x);
        if (y == 15) y += static_cast<int32_t>(r.Read(linbits));
        y = Signed(r, y);
      } else {
        x = Signed(r, x);
        y = Signed(r, y);
      }
      values[line] = x;
      values[line + 1] = y;
    }
  }

  const Lookup& quad = lookups.table[g.count1Table ? kLayer3Count1TableB : kLayer3Count1TableA];
  while (line <= 572 && r.Position() < end) {
    uint32_t e = Decode(quad, r);
    uint32_t q = (e >> 8) & 15;
    int32_t v = Signed(r, (q >> 3) & 1);
    int32_t w = Signed(r, (q >> 2) & 1);
    int32_t x = Signed(r, (q >> 1) & 1);
    int32_t y = Signed(r, q & 1);
    if (r.Position() > end) break;  // the quadruple ran into the next part
    values[line] = v;
    values[line + 1] = w;
    values[line + 2] = x;
    values[line + 3] = y;
    line += 4;
  }
  reader.SetPosition(end);
  return line;
}

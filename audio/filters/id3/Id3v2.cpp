// Version 2 tags: unsynchronisation, the 2.3 and 2.2 frame layouts, the
// extended header's CRC, compressed frames, text decoding, genres, numbers.
#include <vector>

#include "audio/filters/id3/Id3Tags.h"
#include "ioworks/compression/ICompression.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The first two are bits of the tag header's flag byte (byte 5), kExtendedCrc of the extended
// header's first flag byte, kFrameCompressed of the second flag byte in a 2.3 frame header.
constexpr uint8_t kFlagUnsync = 0x80;
constexpr uint8_t kFlagExtendedHeader = 0x40;  // 2.3 and later; 2.2: the whole tag is compressed
constexpr uint8_t kExtendedCrc = 0x80;
constexpr uint8_t kFrameCompressed = 0x80;

// Plain 8-bit bytes, unlike the 7-bit size in the tag header: 00 00 03 E8 is 1000. More than 4
// bytes would push the first ones out of the result.
uint32_t BigEndian(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// Which value a frame fills: the 2.3 id, the 2.2 id, the field.
enum class Kind { Text, Genre, Year, Size, Comment };
struct FrameRow {
  const char* id23;
  const char* id22;
  // StoreFrame dereferences this for every kind it does not handle by name, so a row with null
  // here needs its own case there.
  WideText Id3TagValues::*text;  // null for the numbers
  Kind kind;
};
const FrameRow kFrames[] = {
    {"TIT1", "TT1", &Id3TagValues::category, Kind::Text},
    {"TIT2", "TT2", &Id3TagValues::title, Kind::Text},
    {"TIT3", "TT3", &Id3TagValues::specifics, Kind::Text},
    {"TALB", "TAL", &Id3TagValues::album, Kind::Text},
    {"TCOM", "TCM", &Id3TagValues::author, Kind::Text},
    {"TCOP", "TCR", &Id3TagValues::copyright, Kind::Text},
    {"TENC", "TEN", &Id3TagValues::encoder, Kind::Text},
    {"TPE1", "TP1", &Id3TagValues::artist, Kind::Text},
    {"TPE2", "TP2", &Id3TagValues::band, Kind::Text},
    {"TPE3", "TP3", &Id3TagValues::conductor, Kind::Text},
    {"TOPE", "TOA", &Id3TagValues::origartist, Kind::Text},
    {"TRCK", "TRK", &Id3TagValues::track, Kind::Text},
    {"TCON", "TCO", &Id3TagValues::genre, Kind::Genre},
    {"TYER", "TYE", nullptr, Kind::Year},
    {"TSIZ", "TSI", nullptr, Kind::Size},
    {"COMM", "COM", &Id3TagValues::comment, Kind::Comment},
    {"USLT", "ULT", &Id3TagValues::lyrics, Kind::Comment},
};

// Compares 3 or 4 id bytes without a length check; ReadFrames calls it only once a whole frame
// header is known to fit. Null means the frame is passed over.
const FrameRow* FindFrame(const uint8_t* id, bool v22) {
  for (const FrameRow& row : kFrames) {
    const char* name = v22 ? row.id22 : row.id23;
    const int n = v22 ? 3 : 4;
    bool same = true;
    for (int i = 0; i < n && same; ++i) same = uint8_t(name[i]) == id[i];
    if (same) return &row;
  }
  return nullptr;
}

// Every 0x00 that follows a 0xFF after the header goes.
Bytes Resynchronise(const uint8_t* tag, size_t size) {
  // The header is copied as it stands. Looking back at the input, not the output, removes just one
  // zero per 0xFF: FF 00 00 becomes FF 00. The result may be shorter than size, so later bounds
  // must use its own length.
  Bytes out(tag, tag + kId3v2HeaderSize);
  out.reserve(size);
  for (size_t i = kId3v2HeaderSize; i < size; ++i)
    if (!(tag[i] == 0x00 && tag[i - 1] == 0xFF)) out.push_back(tag[i]);
  return out;
}

// A compressed frame body: its inflated size (4 bytes, big-endian), then a
// zlib stream that must inflate to exactly that many bytes.
bool Inflate(ICompression* compression, const uint8_t* data, size_t size, Bytes* out) {
  if (!compression || size < 4) return false;
  const uint32_t expected = BigEndian(data, 4);
  // Checked before the service is called, so a frame cannot ask for an output buffer beyond the
  // cap.
  if (expected == 0 || expected > kMaxInflatedFrameBytes) return false;
  TByteArray inflated;
  if (compression->Uncompress(data + 4, size - 4, inflated, expected) != 0) return false;
  if (uint32_t(inflated.Count()) != expected) return false;
  out->assign(inflated.Bytes(), inflated.Bytes() + inflated.Count());
  return true;
}

// A frame body (encoding byte first): its value into the record.
void StoreFrame(const FrameRow& row, const uint8_t* body, size_t size, Id3TagValues* values) {
  // No encoding byte, no value: the field keeps what it had.
  if (size < 1) return;
  const bool utf16 = body[0] != 0;
  WideText text;
  if (row.kind == Kind::Comment) {
    // One encoding byte and three of language come first, then a description that the skip count
    // of 1 passes over, then the text itself.
    if (size < 4) return;  // encoding and language
    text = DecodeFrameText(utf16, body + 4, size - 4, 1);
  } else {
    text = DecodeFrameText(utf16, body + 1, size - 1, 0);
  }
  // Assignment is unconditional: of two frames with the same id the later one wins, and an empty
  // text clears a value that version 1 had set.
  switch (row.kind) {
    case Kind::Year:
      values->year = ParseTagNumber(text);
      break;
    case Kind::Size:
      values->streamDataLength = ParseTagNumber(text);
      break;
    case Kind::Genre:
      values->genre = ParseGenreText(text);
      break;
    default:
      values->*row.text = text;
      break;
  }
}

// The frames of [begin, end): 10-byte headers (2.3) or 6-byte ones (2.2).
void ReadFrames(const Bytes& tag, size_t begin, size_t end, bool v22, ICompression* compression, Id3TagValues* values) {
  const size_t header = v22 ? 6 : 10;
  size_t at = begin;
  // A zero where an id should start is padding, and ends the frames.
  while (at + header <= end && tag[at] != 0) {
    const uint8_t* h = tag.data() + at;
    const uint32_t size = v22 ? BigEndian(h + 3, 3) : BigEndian(h + 4, 4);
    if (!v22 && (size & 0x80000000u)) break;
    const size_t body = at + header;
    // The loop condition guarantees body <= end, so the subtraction cannot wrap; comparing with
    // the remainder also avoids adding an unchecked size to an offset.
    if (size > end - body) break;
    if (const FrameRow* row = FindFrame(h, v22)) {
      const bool compressed = !v22 && (h[9] & kFrameCompressed);
      // A compressed frame that does not inflate to its stated size leaves
      // the value as it was.
      Bytes inflated;
      if (!compressed)
        StoreFrame(*row, tag.data() + body, size, values);
      else if (Inflate(compression, tag.data() + body, size, &inflated))
        StoreFrame(*row, inflated.data(), inflated.size(), values);
    }
    // Reached for unknown and unreadable frames too. The header alone moves `at` forward, so a
    // frame of size 0 cannot stall the loop.
    at = body + size;
  }
}

bool IsBlank(unsigned short c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

WideText Trimmed(const std::vector<unsigned short>& chars) {
  size_t a = 0, b = chars.size();
  while (a < b && IsBlank(chars[a])) ++a;
  while (b > a && IsBlank(chars[b - 1])) --b;
  if (a == b) return WideText();
  return WideText(chars.data() + a, int(b - a));
}

}  // namespace

// Size bytes 00 00 07 68 give 7 * 128 + 104 = 1000, so the tag is 1010 bytes long.
uint64_t Id3v2TagLength(const uint8_t* h) {
  if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF || h[4] == 0xFF) return 0;
  uint64_t size = 0;
  for (int i = 6; i < 10; ++i) {
    if (h[i] >= 0x80) return 0;
    size = (size << 7) | h[i];
  }
  return kId3v2HeaderSize + size;
}

Id3v2Result ParseId3v2(const uint8_t* bytes, size_t size, ICompression* compression, Id3TagValues* values) {
  if (size < kId3v2HeaderSize) return Id3v2Result::kNotRead;
  const uint8_t flags = bytes[5];
  const bool v22 = bytes[3] < 3;
  // All offsets from here on refer to this copy, after the stuffed zeros are gone, and not to the
  // caller's bytes.
  const Bytes tag = (flags & kFlagUnsync) ? Resynchronise(bytes, size) : Bytes(bytes, bytes + size);
  if (v22) {
    if (flags & kFlagExtendedHeader) return Id3v2Result::kNotRead;  // a compressed 2.2 tag
    ReadFrames(tag, kId3v2HeaderSize, tag.size(), true, compression, values);
    return Id3v2Result::kRead;
  }
  size_t begin = kId3v2HeaderSize, end = tag.size();
  if (flags & kFlagExtendedHeader) {
    // Size E (4 bytes), flags (2), padding P (4), then the CRC when flagged.
    if (tag.size() < 20) return Id3v2Result::kNotRead;
    const uint32_t extended = BigEndian(&tag[10], 4);
    const uint32_t padding = BigEndian(&tag[16], 4);
    // The order matters: the size is at least 20 here, and the first test passing keeps the second
    // subtraction from wrapping. With 1000 bytes and E = 10, the padding may be at most 976.
    if (extended > tag.size() - 14 || padding > tag.size() - (14 + extended)) return Id3v2Result::kNotRead;
    // E does not count its own 4 bytes: frames start at 20 for E = 6, and at 24 for E = 10, which
    // includes the CRC.
    begin = 14 + size_t(extended);
    end = tag.size() - padding;
    // The CRC covers the frames alone, without the extended header or the padding. It is compared
    // before ReadFrames runs, so a mismatch leaves the values untouched.
    if ((tag[14] & kExtendedCrc) && extended > 9 && compression) {
      if (tag.size() < 24) return Id3v2Result::kNotRead;
      if (BigEndian(&tag[20], 4) != compression->Crc32(tag.data() + begin, end - begin)) return Id3v2Result::kBadCrc;
    }
  }
  ReadFrames(tag, begin, end, false, compression, values);
  return Id3v2Result::kRead;
}

WideText DecodeFrameText(bool utf16, const uint8_t* text, size_t size, int skipStrings) {
  std::vector<unsigned short> chars;
  size_t at = 0;
  if (!utf16) {
    for (int s = 0; s < skipStrings; ++s) {
      while (at < size && text[at] != 0) ++at;
      // Steps over the terminator. A skipped string without one leaves `at` at the end, and the
      // text comes out empty.
      if (at < size) ++at;
    }
    for (; at < size && text[at] != 0; ++at) chars.push_back(text[at]);
    return Trimmed(chars);
  }
  bool bigEndian = false;
  // Reads two bytes, so each caller first checks at + 2 <= size; an odd byte at the end is
  // ignored.
  auto unit = [&](size_t i) {
    return bigEndian ? (unsigned short)((text[i] << 8) | text[i + 1]) : (unsigned short)(text[i] | (text[i + 1] << 8));
  };
  // Each string may open with its own byte order mark.
  auto byteOrder = [&] {
    // A string without a mark keeps the order already in force, which is little-endian at the
    // start.
    if (at + 2 > size) return;
    if (text[at] == 0xFF && text[at + 1] == 0xFE) {
      bigEndian = false;
      at += 2;
    } else if (text[at] == 0xFE && text[at + 1] == 0xFF) {
      bigEndian = true;
      at += 2;
    }
  };
  byteOrder();
  // Moving by whole units matters: in 41 00 00 01 the two zeros in the middle belong to different
  // characters and end nothing.
  for (int s = 0; s < skipStrings; ++s) {
    while (at + 2 <= size && unit(at) != 0) at += 2;
    if (at + 2 <= size) at += 2;
    byteOrder();
  }
  for (; at + 2 <= size && unit(at) != 0; at += 2) chars.push_back(unit(at));
  return Trimmed(chars);
}

WideText ParseGenreText(const WideText& text) {
  const unsigned short* t = text.Chars();
  const int n = text.Length();
  // `plain` collects text before the first reference, `refinement` the text after the latest one,
  // `result` the finished genres. `plain` is used only when no reference turns up.
  std::vector<unsigned short> result, refinement, plain;
  bool pending = false, sawReference = false;
  int64_t number = 0;
  // Finishes the previous reference, so it runs when the next one opens and once more at the end.
  // "(17)(4)" gives "Rock", then "Rock/Disco"; "(4)Italo" gives "Italo". A number above 255 adds
  // nothing, its refinement included.
  auto emit = [&] {
    if (!pending || number < 0 || number > 255) return;
    if (!result.empty()) result.push_back('/');
    if (!refinement.empty()) {
      result.insert(result.end(), refinement.begin(), refinement.end());
    } else {
      for (const char* g = Id3GenreName(int(number)); *g; ++g) result.push_back(static_cast<unsigned char>(*g));
    }
  };
  int i = 0;
  while (i < n) {
    // Tested before the single "(", which would otherwise open a reference.
    if (t[i] == '(' && i + 1 < n && t[i + 1] == '(') {
      (pending ? refinement : plain).push_back('(');
      i += 2;
    } else if (t[i] == '(') {
      emit();
      int j = i + 1;
      while (j < n && t[j] != ')') ++j;
      number = ParseTagNumber(WideText(t + i + 1, j - i - 1));
      pending = sawReference = true;
      refinement.clear();
      // Without a closing ")" the reference has taken the rest of the text, and the loop ends.
      i = j < n ? j + 1 : j;
    } else {
      (pending ? refinement : plain).push_back(t[i]);
      ++i;
    }
  }
  emit();
  if (!sawReference) return Trimmed(plain);
  if (result.empty()) return WideText();
  return WideText(result.data(), int(result.size()));
}

// No length is consulted: the scan ends at the first character that is no digit, so it relies on
// the text's terminating zero. "1999-05" gives 1999.
int32_t ParseTagNumber(const WideText& text) {
  const unsigned short* t = text.Chars();
  int i = 0;
  while (IsBlank(t[i])) ++i;
  int base = 10;
  if (t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  int64_t value = 0;
  for (;; ++i) {
    const unsigned short c = t[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : -1;
    if (base == 16 && digit < 0) digit = (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
    if (digit < 0) break;
    value = value * base + digit;
    // Checked after each digit, so the 64-bit value never comes near overflow and a longer number
    // stops at INT32_MAX. "0x7CF" runs through 7, 124 and 1999.
    if (value > INT32_MAX) return INT32_MAX;
  }
  return int32_t(value);
}

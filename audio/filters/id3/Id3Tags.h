// The ID3 tag parsers: version 1 (the last 128 bytes of a stream), version 2
// (2.2 and 2.3, 2.4 read in the 2.3 layout) at the start of a stream, and the
// genre list both share. They fill one record of tag values; a version 2
// frame replaces what version 1 set.
//
// Every read is bounded by the bytes handed in: sizes, counts and offsets
// read from a tag are checked against what is there (the tag's length, the
// frame area, a frame's own size) before anything is read, and an inflated
// frame's stated size is capped, so a damaged or hostile tag can only end the
// parse early.
//
// Threading: no state; the compression service is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/foundation/TString.h"

class ICompression;

using WideText = TString<unsigned short>;

// The values a tag can fill; an empty text and a zero number are absent.
struct Id3TagValues {
  WideText category, title, specifics, album, author, copyright, encoder, band, conductor, genre, artist, origartist,
      track, comment, lyrics;
  int32_t year = 0;
  int32_t streamDataLength = 0;
};

// Version 1 ------------------------------------------------------------------

constexpr size_t kId3v1Size = 128;
constexpr int kId3GenreCount = 148;

// The genre table's name for a number, "Unknown" beyond it.
const char* Id3GenreName(int number);

// The parsed 128 bytes: texts in 8-bit form, trailing blanks removed.
struct Id3v1Tag {
  bool valid = false;
  char title[31] = {}, artist[31] = {}, album[31] = {}, year[5] = {}, comment[31] = {};
  const char* genre = "";
};
// "TAG" in any letter case first, else not valid.
Id3v1Tag ParseId3v1(const uint8_t* bytes128);
// Title, artist, album, comment and genre as ISO-8859-1 text; the year as the
// number its digits make (0 when they make none).
void StoreId3v1(const Id3v1Tag& tag, Id3TagValues* values);

// Version 2 ------------------------------------------------------------------

constexpr size_t kId3v2HeaderSize = 10;
// Tags longer than this are skipped whole without being read.
constexpr uint64_t kMaxParsedTagBytes = uint64_t(4) << 20;
// A compressed frame stating a larger inflated size is left empty.
constexpr uint32_t kMaxInflatedFrameBytes = uint32_t(1) << 20;

// The length of the whole tag (header included) when the 10 bytes are a
// version 2 header: "ID3", version and revision below 255, four size bytes
// below 128 (7 bits each, most significant first); 0 when they are not.
uint64_t Id3v2TagLength(const uint8_t* header10);

enum class Id3v2Result {
  kRead,     // frames read (maybe none)
  kBadCrc,   // the extended header's CRC does not match: no frame read
  kNotRead,  // a 2.2 tag marked compressed, or a frame area that does not fit
};

// Parses a whole tag (header first, size bytes). The compression service may
// be null: then the CRC is not checked and compressed frames stay empty.
Id3v2Result ParseId3v2(const uint8_t* tag, size_t size, ICompression* compression, Id3TagValues* values);

// A frame's text: `utf16` picks UTF-16 (a byte order mark FF FE or FE FF at
// the start of each string chooses the order, little-endian without one)
// over ISO-8859-1; skipStrings zero-terminated strings are passed over first;
// the text ends at its first zero. Blanks (space, tab, CR, LF) are trimmed.
WideText DecodeFrameText(bool utf16, const uint8_t* text, size_t size, int skipStrings);

// TCON: references "(n)" become the genre table's names, a text after a
// reference refines (replaces) it, "((" is a literal "(", the genres are
// joined by "/"; a text with no reference at all is the genre as it stands.
WideText ParseGenreText(const WideText& text);

// TYER, TSIZ: decimal, or hexadecimal after "0x"; 0 when no number.
int32_t ParseTagNumber(const WideText& text);

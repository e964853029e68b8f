// The tag parsers on bytes made by the builders: version 1 fields, the genre
// table, version 2 text decoding in both encodings, genres, numbers,
// comments, unsynchronisation, the extended header, compressed frames and
// the bounds every damaged size meets.
#include <gtest/gtest.h>

#include "audio/filters/id3/Id3Tags.h"
#include "audio/filters/id3/tests/Id3TagBuilder.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZlibCompression.h"

namespace {

using namespace id3test;
using testsupport::Narrow;

// Characters from 0x80 up all become '?', so tests that care about them compare the WideText
// elements directly.
std::string Text(const WideText& w) {
  std::string s;
  for (int i = 0; i < w.Length(); ++i) s += w[i] < 0x80 ? char(w[i]) : '?';
  return s;
}

// The version 1 parser gets no size, so b must hold the full 128 bytes. A record without the
// marker leaves the values as constructed.
Id3TagValues ParseV1(const Bytes& b) {
  Id3TagValues values;
  const Id3v1Tag tag = ParseId3v1(reinterpret_cast<const uint8_t*>(b.data()));
  if (tag.valid) StoreId3v1(tag, &values);
  return values;
}

// A wrong result is recorded without ending the test, and the values come back either way, so
// callers can also check that a refused tag stored nothing.
Id3TagValues ParseV2(const Bytes& b, Id3v2Result expected = Id3v2Result::kRead) {
  testsupport::ZlibCompression zlib;
  Id3TagValues values;
  EXPECT_EQ(expected, ParseId3v2(reinterpret_cast<const uint8_t*>(b.data()), b.size(), &zlib, &values));
  return values;
}

TEST(Id3v1, FieldsGenresAndYears) {
  // The builder's genre defaults to 12, which is why cases that set none expect "Other". An empty
  // or blank year is expected as 0.
  struct Case {
    const char* what;
    V1 tag;
    const char *title, *comment, *genre;
    int32_t year;
  } const cases[] = {
      {"lower-case marker",
       [] {
         V1 t;
         t.marker = "tag";
         t.title = "Low";
         return t;
       }(),
       "Low", "", "Other", 0},
      {"30 characters",
       [] {
         V1 t;
         t.title = std::string(30, 'x');
         return t;
       }(),
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "", "Other", 0},
      {"padded with blanks",
       [] {
         V1 t;
         t.title = "Song";
         t.padding = ' ';
         return t;
       }(),
       "Song", "", "Other", 0},
      {"rock",
       [] {
         V1 t;
         t.genre = 17;
         t.year = "1999";
         return t;
       }(),
       "", "", "Rock", 1999},
      {"the last genre",
       [] {
         V1 t;
         t.genre = 147;
         return t;
       }(),
       "", "", "Synthpop", 0},
      {"beyond the table",
       [] {
         V1 t;
         t.genre = 255;
         return t;
       }(),
       "", "", "Unknown", 0},
      {"a track number",
       [] {
         V1 t;
         t.comment = "Fine comment";
         t.track = 7;
         return t;
       }(),
       "", "Fine comment", "Other", 0},
      {"a blank year",
       [] {
         V1 t;
         t.year = "    ";
         return t;
       }(),
       "", "", "Other", 0},
  };
  for (const Case& c : cases) {
    const Id3TagValues v = ParseV1(c.tag.Build());
    EXPECT_EQ(c.title, Text(v.title)) << c.what;
    // In the track case the comment field ends in the bytes 00 07; neither may show up in the
    // text.
    EXPECT_EQ(c.comment, Text(v.comment)) << c.what;
    EXPECT_EQ(c.genre, Text(v.genre)) << c.what;
    EXPECT_EQ(c.year, v.year) << c.what;
  }
  V1 other;
  other.marker = "TAH";
  // The temporary from Build() lives to the end of the full expression, so the pointer stays valid
  // during the parse.
  EXPECT_FALSE(ParseId3v1(reinterpret_cast<const uint8_t*>(other.Build().data())).valid);
  // Bytes above 0x7F are the characters of the same value.
  V1 latin;
  // The hex escape stops at 'r', which is no hex digit, so F6 is one byte at index 2.
  latin.artist = "Bj\xF6rk";
  EXPECT_EQ(0xF6, ParseV1(latin.Build()).artist[2]);
}

// 79 is the last genre of the original ID3v1 list and 80 the first of the later extensions. 148
// and -1 lie just outside the table on either side.
TEST(Id3v1, GenreTable) {
  EXPECT_STREQ("Blues", Id3GenreName(0));
  EXPECT_STREQ("Hard Rock", Id3GenreName(79));
  EXPECT_STREQ("Folk", Id3GenreName(80));
  EXPECT_STREQ("Synthpop", Id3GenreName(147));
  EXPECT_STREQ("Unknown", Id3GenreName(148));
  EXPECT_STREQ("Unknown", Id3GenreName(-1));
}

TEST(Id3v2, HeaderLength) {
  // The length includes the 10-byte header: 10 + 1000. Synchsafe(1000) is 00 00 07 68, as 7 * 128
  // + 104 = 1000. The literal needs its explicit length because it contains zeros.
  EXPECT_EQ(1010u, Id3v2TagLength(reinterpret_cast<const uint8_t*>((Bytes("ID3\3\0\0", 6) + Synchsafe(1000)).data())));
  // Each entry breaks one thing: a version of FF, a revision of FF, a size byte with its top bit
  // set, and a wrong marker. The answer 0 stands for no tag.
  for (const Bytes& bad : {Bytes("ID3\xFF\0\0\0\0\0\0", 10), Bytes("ID3\3\xFF\0\0\0\0\0", 10),
                           Bytes("ID3\3\0\0\0\0\x80\0", 10), Bytes("ID4\3\0\0\0\0\0\0", 10)})
    EXPECT_EQ(0u, Id3v2TagLength(reinterpret_cast<const uint8_t*>(bad.data())));
}

TEST(Id3v2, TextFramesInBothEncodings) {
  struct Case {
    const char* what;
    Bytes body;
    const char* title;
  } const cases[] = {
      {"ISO-8859-1", Latin1Text("Song"), "Song"},
      {"UTF-16 big-endian", Utf16Text("Song", true), "Song"},
      {"UTF-16 little-endian", Utf16Text("Song", false), "Song"},
      {"UTF-16 without a mark", Bytes(1, '\1') + Utf16("Song", false, false), "Song"},
      {"blanks trimmed", Latin1Text(" \t Song\r\n "), "Song"},
      {"ends at its zero", Latin1Text(Bytes("Song\0tail", 9)), "Song"},
      {"odd UTF-16 byte", Utf16Text("Song", false) + "x", "Song"},
  };
  // UTF-16 without a mark is expected to be read as little-endian, and a lone byte after the last
  // full pair to be dropped.
  for (const Case& c : cases) {
    V2 tag;
    tag.frames = Frame("TIT2", c.body);
    EXPECT_EQ(c.title, Text(ParseV2(tag.Build()).title)) << c.what;
  }
}

// Names of several references are joined with a slash, but text after them replaces them all, and
// "((" stands for a literal parenthesis. 0x11 is 17. A reference without digits counts as 0, hence
// "Blues", and an unclosed one still counts. 200 gives "Unknown", while 300 drops out and leaves
// only the 17.
TEST(Id3v2, GenreReferencesAndRefinements) {
  struct Case {
    const char* text;
    const char* genre;
  } const cases[] = {
      {"(17)", "Rock"},        {"(4)Eurodisco", "Eurodisco"}, {"(17)(4)", "Rock/Disco"},   {"(0x11)", "Rock"},
      {"(200)", "Unknown"},    {"(300)(17)", "Rock"},         {"(17)((Heavy)", "(Heavy)"}, {"Rock", "Rock"},
      {"((Plain)", "(Plain)"}, {"Intro(17)", "Rock"},         {"(abc)", "Blues"},          {"(17", "Rock"},
  };
  for (const Case& c : cases) {
    // Each text goes through the genre parser directly and then inside a TCON frame; both ways
    // must agree.
    EXPECT_EQ(c.genre, Text(ParseGenreText(testsupport::Wide(c.text)))) << c.text;
    V2 tag;
    tag.frames = Frame("TCON", Latin1Text(c.text));
    EXPECT_EQ(c.genre, Text(ParseV2(tag.Build()).genre)) << c.text;
  }
}

TEST(Id3v2, NumbersCommentsAndLyrics) {
  V2 tag;
  tag.frames = Frame("TYER", Latin1Text("0x7CF")) + Frame("TSIZ", Latin1Text("123456")) +
               Frame("COMM", CommentBody("", "Nice")) + Frame("USLT", CommentBody("desc", "La la", true)) +
               Frame("TRCK", Latin1Text("3/12"));
  const Id3TagValues v = ParseV2(tag.Build());
  // 0x7CF is 7 * 256 + 12 * 16 + 15 = 1999.
  EXPECT_EQ(1999, v.year);
  EXPECT_EQ(123456, v.streamDataLength);
  EXPECT_EQ("Nice", Text(v.comment));
  EXPECT_EQ("La la", Text(v.lyrics)) << "each UTF-16 string may carry its own mark";
  EXPECT_EQ("3/12", Text(v.track));
  // Text without digits counts as 0, and a number too large for 32 bits stops at INT32_MAX instead
  // of wrapping.
  struct Number {
    const char* text;
    int32_t value;
  } const numbers[] = {{"1999", 1999}, {"0x7cf", 1999}, {"abc", 0}, {"", 0}, {"99999999999", INT32_MAX}};
  for (const Number& n : numbers) EXPECT_EQ(n.value, ParseTagNumber(testsupport::Wide(n.text))) << n.text;
}

TEST(Id3v2, LaterFramesReplaceAndUnknownOnesAreSkipped) {
  V2 tag;
  // The unknown frame's 300 bytes must be stepped over by exactly its stated size, or the two
  // frames after it would not be found.
  tag.frames = Frame("TIT2", Latin1Text("First")) + Frame("APIC", Bytes(300, '\x55')) +
               Frame("TIT2", Latin1Text("Second")) + Frame("TPE1", Latin1Text("Artist"));
  const Id3TagValues v = ParseV2(tag.Build());
  EXPECT_EQ("Second", Text(v.title));
  EXPECT_EQ("Artist", Text(v.artist));
}

TEST(Id3v2, UnsynchronisationIsUndone) {
  V2 tag;
  tag.unsync = true;
  tag.frames = Frame("TIT2", Latin1Text("A\xFF\xE0Z"));
  const Bytes built = tag.Build();
  // Makes sure the builder really put a 00 between FF and E0; otherwise the checks below would
  // pass with nothing to undo.
  EXPECT_NE(std::string::npos, built.find(Bytes("\xFF\x00\xE0", 3)));
  const Id3TagValues v = ParseV2(built);
  // Had the inserted 00 stayed, the text would end there after two characters. The assertion also
  // guards the indexing below.
  ASSERT_EQ(4, v.title.Length());
  EXPECT_EQ(0xFF, v.title[1]);
  EXPECT_EQ(0xE0, v.title[2]);
}

TEST(Id3v2, Version22And24Layouts) {
  V2 old;
  old.version = 2;
  // Version 2.2 has three-letter ids and three-byte sizes, six header bytes in all, so these
  // frames need their own builder.
  old.frames =
      Frame22("TT2", Latin1Text("Old")) + Frame22("TP1", Latin1Text("Band")) + Frame22("COM", CommentBody("", "Note"));
  Id3TagValues v = ParseV2(old.Build());
  EXPECT_EQ("Old", Text(v.title));
  EXPECT_EQ("Band", Text(v.artist));
  EXPECT_EQ("Note", Text(v.comment));
  old.extraFlags = 0x40;  // a compressed 2.2 tag is not read
  EXPECT_EQ("", Text(ParseV2(old.Build(), Id3v2Result::kNotRead).title));
  V2 recent;
  recent.version = 4;
  // Version 2.4 states frame sizes as synchsafe numbers, but the 4 bytes of this body are written
  // the same either way, so the 2.3 builder serves.
  recent.frames = Frame("TIT2", Latin1Text("New"));
  EXPECT_EQ("New", Text(ParseV2(recent.Build()).title));
}

TEST(Id3v2, ExtendedHeaderPaddingAndCrc) {
  V2 tag;
  tag.extended = true;
  tag.padding = 64;
  tag.frames = Frame("TIT2", Latin1Text("Padded"));
  EXPECT_EQ("Padded", Text(ParseV2(tag.Build()).title));
  tag.crc = true;
  EXPECT_EQ("Padded", Text(ParseV2(tag.Build()).title)) << "the right CRC";
  // The builder computes the CRC over the frames without the padding and then adds this, so the
  // stored value is one too high. The title must stay empty, not just the result change.
  tag.crcDelta = 1;
  EXPECT_EQ("", Text(ParseV2(tag.Build(), Id3v2Result::kBadCrc).title));
  // Without the compression service the check is skipped.
  Id3TagValues unchecked;
  // crcDelta is still 1 here, so this is the same damaged tag that was refused above.
  const Bytes bad = tag.Build();
  EXPECT_EQ(Id3v2Result::kRead,
            ParseId3v2(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), nullptr, &unchecked));
  EXPECT_EQ("Padded", Text(unchecked.title));
}

TEST(Id3v2, CompressedFrames) {
  const Bytes body = Latin1Text("Squeezed");
  V2 good;
  good.frames = Frame("TIT2", Compressed(body, uint32_t(body.size())), 0x80);
  EXPECT_EQ("Squeezed", Text(ParseV2(good.Build()).title));
  // The body is 9 bytes, the encoding byte and eight letters. Stated sizes of 10, 8, 0 and one
  // above the limit each lose the frame, yet the tag as a whole still counts as read.
  for (uint32_t stated :
       {uint32_t(body.size() + 1), uint32_t(body.size() - 1), uint32_t(0), kMaxInflatedFrameBytes + 1}) {
    V2 bad;
    bad.frames = Frame("TIT2", Compressed(body, stated), 0x80);
    EXPECT_EQ("", Text(ParseV2(bad.Build()).title)) << stated;
  }
  V2 garbage;
  // The stated size is plausible but the data is no zlib stream. The frame header's own size still
  // leads to the next frame, so the artist must arrive.
  garbage.frames = Frame("TIT2", BigEndian(8, 4) + "not zlib", 0x80) + Frame("TPE1", Latin1Text("After"));
  const Id3TagValues v = ParseV2(garbage.Build());
  EXPECT_EQ("", Text(v.title));
  EXPECT_EQ("After", Text(v.artist));
}

// Sizes that point outside the tag end the parse before anything is read
// there.
TEST(Id3v2, DamagedSizesStayInsideTheTag) {
  // The cases include a size of 0x80000004, negative if taken as signed, a frame header with 8 of
  // its 10 bytes, and a COMM body of 2 bytes where encoding and language alone need 4. Ten zero
  // bytes end the frames, so the title behind them is not read.
  struct Case {
    const char* what;
    Bytes tag;
    const char* title;
  } cases[] = {
      {"frame larger than the tag",
       Bytes("ID3\3\0\0", 6) + Synchsafe(20) + "TIT2" + BigEndian(100, 4) + Bytes(2, '\0') + "\0Ab", ""},
      {"top bit of a frame size",
       Bytes("ID3\3\0\0", 6) + Synchsafe(20) + "TIT2" + BigEndian(0x80000004u, 4) + Bytes(2, '\0') + Bytes("\0Abc", 4) +
           Bytes(6, '\0'),
       ""},
      {"header cut short", Bytes("ID3\3\0\0", 6) + Synchsafe(8) + "TIT2" + BigEndian(1, 4), ""},
      {"zero ends the frames",
       Bytes("ID3\3\0\0", 6) + Synchsafe(30) + Bytes(10, '\0') + Frame("TIT2", Latin1Text("Late")), ""},
      {"extended header too long", Bytes("ID3\3\0\x40", 6) + Synchsafe(30) + BigEndian(1000, 4) + Bytes(26, '\0'), ""},
      {"padding too long",
       Bytes("ID3\3\0\x40", 6) + Synchsafe(30) + BigEndian(6, 4) + Bytes(2, '\0') + BigEndian(1000, 4) +
           Frame("TIT2", Latin1Text("Ok")),
       ""},
      {"short comment", Bytes("ID3\3\0\0", 6) + Synchsafe(13) + Frame("COMM", Bytes("\0e", 2)) + "x", ""},
      {"empty frame", Bytes("ID3\3\0\0", 6) + Synchsafe(20) + Frame("TIT2", "") + Frame("TPE1", "\0X"), ""},
  };
  for (Case& c : cases) {
    testsupport::ZlibCompression zlib;
    Id3TagValues values;
    // A copy of exactly the tag's bytes, so the sanitizer sees a read past it.
    std::vector<uint8_t> exact(c.tag.begin(), c.tag.end());
    ParseId3v2(exact.data(), exact.size(), &zlib, &values);
    // Every case expects an empty title, so a frame accepted despite its damage shows up here. The
    // result code is not compared.
    EXPECT_EQ(c.title, Text(values.title)) << c.what;
  }
}

}  // namespace

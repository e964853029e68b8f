// The tag filter as a chain module over a stream in memory: one table of
// tagged streams to the properties they give and the stream the decoder then
// sees (its length, its first bytes, its last packet), the state rule of the
// properties, seeking, and the library's registration.
#include <gtest/gtest.h>

#include <string>

#include "audio/filters/id3/ID3Filter.h"
#include "audio/filters/id3/tests/Id3TagBuilder.h"
#include "testsupport/audio/AudioTestSupport.h"
#include "testsupport/audio/MemoryStreamReader.h"

namespace {

using namespace id3test;
using testsupport::MemoryStreamReader;
using testsupport::Narrow;

// The stream's audio: bytes that name their own offset, so a shift shows.
Bytes Audio(size_t n) {
  // A period of 23 divides neither tag length in use: 128 bytes shift the pattern by 13 and 1010
  // bytes by 21, so a stream cut at the wrong place cannot compare equal.
  Bytes b(n, '\0');
  for (size_t i = 0; i < n; ++i) b[i] = char('a' + (i % 23));
  return b;
}

// Plays the part of the chain. Offer builds reader and filter and leaves the filter connected,
// stopped and positioned behind its tag; Property and Drain then look at it as an application and
// a decoder would. Offer can be called again within a test, which replaces both modules.
class Id3FilterTest : public audiotest::BoundTest {
 protected:
  // The modules go before the framework is unbound.
  void TearDown() override {
    // The filter goes first because it holds the reader's pin without counting it.
    filter.Reset();
    reader.Reset();
    BoundTest::TearDown();
  }
  // A filter over a reader of the bytes, CanHandle asked in format detection.
  void Offer(const Bytes& stream) {
    reader = QorPtr<MemoryStreamReader>(MemoryStreamReader::Make(stream));
    filter = QorPtr<ID3Filter>(new ID3Filter);
    // A new filter has count 0, so the test takes a reference by hand.
    filter->AddRef();
    reader->GetOutput(&upstream, 0);
    IAudioInputPin* in = nullptr;
    filter->GetInput(&in, 0);
    // CanHandle depends on the state: it is answered here and refused while playing, as a later
    // test checks.
    filter->StateChange(kStateFormatDetection);
    answer = in->CanHandle(upstream, &score1, &score2);
    filter->StateChange(kStateStopped);
    in->Connect(upstream);
    // What a chain does once it took the filter.
    filter->SeekTo(0);
  }
  // An error becomes its number in angle brackets, so one string comparison covers both outcomes:
  // an absent value reads "<-5>".
  std::string Property(const char16_t* name) {
    TString<unsigned short> out;
    int rc = Settings()->GetString(W(name), &out);
    return rc == kOk ? Narrow(out) : "<" + std::to_string(rc) + ">";
  }
  IModuleSettings* Settings() { return ModuleFace<IModuleSettings>(filter.Get(), IID_ModuleSettings); }
  // Every byte the output pin hands out.
  Bytes Drain(int* packets = nullptr, bool* lastSeen = nullptr) {
    IAudioOutputPin* out = nullptr;
    filter->GetOutput(&out, 0);
    Bytes all;
    AudioPacket* p = nullptr;
    int n = 0;
    bool last = false;
    // Ends at the packet flagged last or at the first failure; lastSeen tells the two apart. The
    // same holder goes into every call, which is why a single Release after the loop is enough.
    while (!last && out->GetPacket(&p) == kOk) {
      all.append(reinterpret_cast<const char*>(p->data), p->dataSize);
      last = (p->flags & kPacketLast) != 0;
      ++n;
    }
    if (p) p->Release();
    if (packets) *packets = n;
    if (lastSeen) *lastSeen = last;
    return all;
  }

  QorPtr<MemoryStreamReader> reader;
  QorPtr<ID3Filter> filter;
  // Not counted: it belongs to the reader and is good only as long as that lives.
  IAudioOutputPin* upstream = nullptr;
  uint32_t score1 = 0, score2 = 0;
  // Starts as an error, so a CanHandle that never ran cannot pass for success.
  int answer = kErrUnknown;
};

// Each row is one stream, tags around the same audio, checked for one property and the score. What
// the decoder sees must be the bare audio every time, also when the tag's content was rejected.
TEST_F(Id3FilterTest, TaggedStreamsGiveTheirValuesAndLoseTheirTags) {
  const Bytes audio = Audio(5000);
  V2 iso, utf16, genres, hex, comment, unsync, old, badCrc, badCompressed, sized;
  iso.frames = Frame("TIT2", Latin1Text("Song")) + Frame("TPE1", Latin1Text("Singer"));
  utf16.frames = Frame("TIT2", Utf16Text("Song", true)) + Frame("TALB", Utf16Text("Record", false));
  // Two references, so two table names joined by "/": 17 is Rock and 4 is Disco.
  genres.frames = Frame("TCON", Latin1Text("(17)(4)"));
  // 0x7CF is 1999, the same year the version 1 rows give in decimal.
  hex.frames = Frame("TYER", Latin1Text("0x7CF"));
  comment.frames = Frame("COMM", CommentBody("", "Nice"));
  unsync.unsync = true;
  // FF followed by E0 looks like an MPEG frame sync, the pattern unsynchronisation breaks up. The
  // text must come back as U+00FF U+00E0, which the table writes in UTF-8 as C3 BF C3 A0.
  unsync.frames = Frame("TIT2", Latin1Text("\xFF\xE0"));
  old.version = 2;
  old.frames = Frame22("TT2", Latin1Text("Old")) + Frame22("TP1", Latin1Text("Band"));
  // A tag with a wrong CRC still counts as found: it scores 100 and is cut from the stream, but
  // its title stays absent.
  badCrc.extended = badCrc.crc = true;
  badCrc.crcDelta = 5;
  badCrc.frames = Frame("TIT2", Latin1Text("Hidden"));
  // 0x80 is the frame's compressed flag. A body that fails to inflate costs only this value, not
  // the tag.
  badCompressed.frames = Frame("TIT2", Compressed(Latin1Text("Squeezed"), 99), 0x80);
  sized.padding = 1000 - 15;  // the frame: a 10-byte header and 5 bytes
  sized.frames = Frame("TIT2", Latin1Text("Tiny"));
  V1 v1, v1Lower, v1Unknown;
  v1.title = "One";
  v1.year = "1999";
  v1.genre = 17;
  v1Lower.marker = "tag";
  // Fills the whole 30-byte field, so there is no zero to stop at and the copy must end by size.
  v1Lower.title = std::string(30, 'T');
  // The genre table ends at 147; higher numbers give "Unknown".
  v1Unknown.genre = 255;
  v1Unknown.artist = "Nobody";

  struct Case {
    const char* what;
    Bytes head, tail;  // the tags before and after the audio
    const char16_t* property;
    const char* value;
    uint32_t score;
  } const cases[] = {
      {"no tags", "", "", u"title", "<-5>", 0},
      {"v1", "", v1.Build(), u"title", "One", 100},
      {"v1 year", "", v1.Build(), u"year", "1999", 100},
      {"v1 genre", "", v1.Build(), u"genre", "Rock", 100},
      {"v1 lower-case marker", "", v1Lower.Build(), u"title", "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTT", 100},
      {"v1 genre 255", "", v1Unknown.Build(), u"genre", "Unknown", 100},
      {"v2.3 ISO", iso.Build(), "", u"artist", "Singer", 100},
      {"v2.3 UTF-16", utf16.Build(), "", u"album", "Record", 100},
      {"TCON", genres.Build(), "", u"genre", "Rock/Disco", 100},
      {"TYER in hex", hex.Build(), "", u"year", "1999", 100},
      {"COMM", comment.Build(), "", u"comment", "Nice", 100},
      {"unsync", unsync.Build(), "", u"title", "\xC3\xBF\xC3\xA0", 100},
      {"v2.2", old.Build(), "", u"artist", "Band", 100},
      {"bad CRC", badCrc.Build(), "", u"title", "<-5>", 100},
      {"bad compressed frame", badCompressed.Build(), "", u"title", "<-5>", 100},
      {"v2 replaces v1", iso.Build(), v1.Build(), u"title", "Song", 100},
      {"v1 stays beside v2", iso.Build(), v1.Build(), u"year", "1999", 100},
      {"size 1000", sized.Build(), "", u"title", "Tiny", 100},
  };
  for (const Case& c : cases) {
    Offer(c.head + audio + c.tail);
    // Holds for the untagged stream as well: the filter accepts it with a score of 0 instead of an
    // error.
    ASSERT_EQ(kOk, answer) << c.what;
    EXPECT_EQ(c.score, score1) << c.what;
    EXPECT_EQ(c.score, score2) << c.what;
    // A value that is present can be read only during playback.
    filter->StateChange(kStatePlaying);
    EXPECT_EQ(c.value, Property(c.property)) << c.what;
    // The decoder's view: exactly the audio, by length, by ReadAt and by
    // packets.
    int64_t length = 0, length2 = 0;
    ASSERT_EQ(kOk, filter->GetLength(&length, &length2)) << c.what;
    EXPECT_EQ(int64_t(audio.size()), length) << c.what;
    char first = 0;
    uint32_t read = 0;
    // Drain below starts without a seek and must still deliver the audio from its first byte, so
    // this read may not move the packet position.
    ASSERT_EQ(kOk, filter->ReadAt(0, &first, 1, &read));
    EXPECT_EQ(audio[0], first) << c.what << ": ReadAt(0) reads the first byte after the tag";
    bool last = false;
    EXPECT_EQ(audio, Drain(nullptr, &last)) << c.what;
    EXPECT_TRUE(last) << c.what;
  }
}

TEST_F(Id3FilterTest, AVersion2SizeOf1000ShiftsTheStreamBy1010) {
  V2 tag;
  // 985 bytes of padding and the 15 of the frame make a stated size of 1000; the 10 header bytes
  // are not part of it.
  tag.padding = 1000 - 15;  // the frame: a 10-byte header and 5 bytes
  tag.frames = Frame("TIT2", Latin1Text("Tiny"));
  const Bytes built = tag.Build();
  ASSERT_EQ(1010u, built.size());
  const Bytes audio = Audio(3000);
  Offer(built + audio);
  // The reader counts from the start of the file and the filter from the end of the tag: the
  // filter's 0 is the reader's 1010, its 100 the reader's 1110.
  EXPECT_EQ(1010, reader->Position()) << "SeekTo(0) moves the reader behind the tag";
  int64_t length = 0, length2 = 0;
  filter->GetLength(&length, &length2);
  EXPECT_EQ(3000, length);
  EXPECT_EQ(3000, length2);
  int64_t position = -1;
  EXPECT_EQ(kOk, filter->GetPosition(&position));
  EXPECT_EQ(0, position);
  ASSERT_EQ(kOk, filter->SeekTo(100));
  EXPECT_EQ(1110, reader->Position());
  EXPECT_EQ(audio.substr(100), Drain());
  // A stopped chain's reader is back at its start; starting the chain again
  // puts it behind the tag.
  filter->StateChange(kStateStopped);
  // Rewinds the reader behind the filter's back, so only the change out of the stopped state can
  // put it at 1010 again.
  reader->SeekTo(0);
  filter->StateChange(kStatePrebuffering);
  EXPECT_EQ(1010, reader->Position());
  EXPECT_EQ(audio, Drain());
}

TEST_F(Id3FilterTest, NothingOfAVersion1TagIsEverRead) {
  V1 v1;
  v1.title = "End";
  // The stream is 4228 bytes long, and the tag occupies 4100 to 4227.
  const Bytes audio = Audio(4100);
  Offer(audio + v1.Build());
  // ReadAt near the end: never the tag, never more than asked.
  for (int64_t at : {int64_t(4090), int64_t(4099), int64_t(4100), int64_t(4200)}) {
    char buffer[300];
    // Preset to a count no case expects, so a call that succeeds without storing its count is
    // noticed.
    uint32_t read = 999;
    ASSERT_EQ(kOk, filter->ReadAt(at, buffer, sizeof buffer, &read)) << at;
    // Expected are 10, 1, 0 and 0 bytes. The last offset, 4200, lies inside the tag.
    EXPECT_EQ(uint32_t(std::max<int64_t>(0, 4100 - at)), read) << at;
    // The offset is held to 4100 because substr throws when it starts beyond the end of the
    // string.
    EXPECT_EQ(audio.substr(size_t(std::min<int64_t>(at, 4100)), read), Bytes(buffer, read)) << at;
  }
  char small[4];
  uint32_t read = 0;
  filter->ReadAt(10, small, 4, &read);
  EXPECT_EQ(4u, read);
  // SeekTo past the tag stops at its start.
  ASSERT_EQ(kOk, filter->SeekTo(5000));
  // 5000 lies beyond even the tagged stream, yet the position stops where the audio ends.
  EXPECT_EQ(4100, reader->Position());
  bool last = false;
  // A decoder learns of the end from the flag, so the packet must arrive even with no data left in
  // it.
  EXPECT_EQ("", Drain(nullptr, &last));
  EXPECT_TRUE(last) << "the stream's last packet still goes on";
  // A packet that straddles the tag is cut before it.
  filter->SeekTo(4000);
  // 100 bytes of audio remain, followed in the reader's stream by the 128 of the tag.
  EXPECT_EQ(audio.substr(4000), Drain());
}

TEST_F(Id3FilterTest, TagValuesAnswerOnlyWhilePlaying) {
  V1 v1;
  v1.title = "Only title";
  Offer(Audio(2000) + v1.Build());
  filter->StateChange(kStateStopped);
  // The title exists, so the answer is about the state; the artist below has no value and gives a
  // different error.
  EXPECT_EQ("<" + std::to_string(Ms(kMsWrongState)) + ">", Property(u"title"));
  EXPECT_EQ("<-5>", Property(u"artist")) << "an absent value is not found in any state";
  EXPECT_EQ("ID3Filter", Property(u"modulename"));
  filter->StateChange(kStatePlaying);
  // Property names match in any letter case.
  EXPECT_EQ("Only title", Property(u"TITLE"));
  EXPECT_EQ("Other", Property(u"genre"));
  int32_t n = 0;
  // An empty year field parses to 0, which counts as absent.
  EXPECT_EQ(kErrNotFound, Settings()->GetInt(W(u"year"), &n));
  EXPECT_EQ(kErrNotFound, Settings()->GetInt(W(u"streamdatalength"), &n));
  EXPECT_EQ(kErrNotFound, Settings()->SetString(W(u"title"), W(u"x")));
  double version = 0;
  EXPECT_EQ(kOk, Settings()->GetDouble(W(u"moduleversion"), &version));
  EXPECT_EQ(1.0, version);
  PropertyList list;
  ASSERT_EQ(kOk, Settings()->EnumProperties(&list));
  std::vector<std::string> names;
  for (const PropertyInfo& row : list) names.push_back(Narrow(row.name));
  // The module's own four rows come first, then just the tag rows that hold a value, so index 4
  // below is the title.
  EXPECT_EQ((std::vector<std::string>{"modulename", "moduledescription", "modulecopyright", "moduleversion", "title",
                                      "genre"}),
            names);
  EXPECT_EQ(0xA1u, list[4].flags);
  EXPECT_EQ("the title of the audio file that is currently being decoded - available only during playback",
            Narrow(list[4].help));
}

TEST_F(Id3FilterTest, AnOversizedTagIsSkippedUnread) {
  V2 tag;
  // The padding alone exceeds the 4 MiB limit, so the tag is too long whatever its frame adds.
  tag.padding = uint32_t(kMaxParsedTagBytes) + 100;
  tag.frames = Frame("TIT2", Latin1Text("Never read"));
  const Bytes built = tag.Build();
  const Bytes audio = Audio(2048);
  Offer(built + audio);
  EXPECT_EQ(100u, score1);
  // The length comes from the 10 header bytes, so the tag can be cut off without its content ever
  // being pulled.
  EXPECT_LT(reader->packetsPulled, 4) << "only the header was pulled";
  filter->StateChange(kStatePlaying);
  EXPECT_EQ("<-5>", Property(u"title"));
  int64_t length = 0, length2 = 0;
  filter->GetLength(&length, &length2);
  EXPECT_EQ(2048, length);
  EXPECT_EQ(audio, Drain());
}

TEST_F(Id3FilterTest, StreamsShorterThanTheirTagsAndStatesOfTheChain) {
  V2 tag;
  tag.frames = Frame("TIT2", Latin1Text("Cut"));
  Bytes cut = tag.Build();
  // The last size byte now claims 127 bytes where the frame needs 14. The frame is complete, so
  // its title is still expected.
  cut[9] = 0x7F;  // the header claims far more than the stream holds
  Offer(cut);
  EXPECT_EQ(kOk, answer);
  EXPECT_EQ(100u, score1);
  filter->StateChange(kStatePlaying);
  EXPECT_EQ("Cut", Property(u"title"));
  int64_t length = 0, length2 = 0;
  filter->GetLength(&length, &length2);
  // The claimed tag is longer than the stream; the length stops at 0 instead of going negative.
  EXPECT_EQ(0, length);
  // CanHandle belongs to building: refused while playing.
  IAudioInputPin* in = nullptr;
  filter->GetInput(&in, 0);
  uint32_t a = 0, b = 0;
  EXPECT_EQ(Ms(kMsWrongState), in->CanHandle(upstream, &a, &b));
  // Without an upstream reader every stream operation answers -2.
  QorPtr<ID3Filter> alone(new ID3Filter);
  alone->AddRef();
  EXPECT_EQ(kErrUnimplemented, alone->GetLength(&length, &length2));
  EXPECT_EQ(kErrUnimplemented, alone->SeekTo(0));
  // Opening is refused with or without an upstream reader, as the filter never opens a stream
  // itself.
  EXPECT_EQ(kErrUnimplemented, alone->Open(W(u"file:///x")));
  EXPECT_FALSE(alone->IsSeekable());
}

TEST_F(Id3FilterTest, TheClassMakesTheFilterForItsInterfaces) {
  // These are the two identifiers the class can be created for; both lead to the same module.
  for (const Guid* iid : {&IID_AudioModule, &IID_ID3Filter}) {
    IAudioModule* m = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_ID3Filter, *iid, reinterpret_cast<void**>(&m), nullptr));
    EXPECT_EQ("ID3Filter", NameOf(m));
    EXPECT_NE(nullptr, ModuleFace<IStreamReader>(m, IID_StreamReader));
    m->Release();
  }
  void* out = nullptr;
  // The stream face can be asked of a finished filter, as above, but not named when creating one.
  EXPECT_EQ(kErrUnknownType, QorClient::CreateInstance(CLSID_ID3Filter, IID_StreamReader, &out, nullptr));
  const std::string conf = testsupport::ReadFileBytes(testsupport::TestLibraryConfig());
  const std::string cls = CLSID_ID3Filter.ToStringA().Chars();
  // Both registration lines must be in the configuration: the factory line by its name, and the
  // analog line that ties the class to the tag filter category.
  EXPECT_NE(std::string::npos, conf.find("\"Zimbrel 2 ID3 Filter\"\r\n")) << conf;
  EXPECT_NE(std::string::npos, conf.find("analog " + std::string(CATID_TagFilters.ToStringA().Chars()) + " " + cls +
                                         " \"ID3 Filter\"\r\n"))
      << conf;
}

}  // namespace

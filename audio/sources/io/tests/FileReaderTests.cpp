// The file reader through its library: faces and registration, opening,
// packets with and without read-ahead, seeks and positions, properties and
// stored settings, remote paths, and the settings page.
#include <algorithm>

#include "audio/sources/io/tests/FileReaderTestSupport.h"
#include "ioworks/prefs/IPrefs.h"
#include "ioworks/xml/IXmlDocument.h"
#include "platform/Process.h"
#include "testsupport/audio/SettingsPageDocument.h"

namespace filereadertest {
namespace {

using testsupport::Narrow;
using testsupport::Wide;

// Checks the reader as its clients first meet it: one output pin and no input, the faces it
// answers to, and its entry among the stream readers. The fixture has already made the reader and
// fetched its pin.
TEST_F(FileReaderTest, FacesPinsAndRegistration) {
  EXPECT_EQ(0, reader->GetInputCount());
  EXPECT_EQ(1, reader->GetOutputCount());
  IAudioInputPin* in = nullptr;
  EXPECT_EQ(kErrNotFound, reader->GetInput(&in, 0));
  EXPECT_EQ(kErrNotFound, reader->GetInputByName(&in, W(u"input")));
  IAudioOutputPin* out = nullptr;
  // The pin calls itself "output", so this lookup also shows that letter case does not count.
  EXPECT_EQ(0, reader->GetOutputByName(&out, W(u"OUTPUT")));
  EXPECT_EQ(pin, out);
  EXPECT_EQ(kErrNotFound, reader->GetOutput(&out, 1));
  TString<unsigned short> name;
  pin->GetName(&name);
  EXPECT_EQ("output", Narrow(name));
  IAudioModule* owner = nullptr;
  pin->GetModule(&owner);
  EXPECT_EQ(static_cast<IAudioModule*>(reader), owner);
  AudioFormatList formats;
  ASSERT_EQ(0, pin->GetFormats(&formats));
  ASSERT_EQ(1, formats.Count());
  EXPECT_EQ(FORMAT_ByteStream, formats[0]->type);
  // The list hands over a counted format, which the caller has to give back.
  formats[0]->Release();
  EXPECT_TRUE(reader->IsSeekable());

  void* face = nullptr;
  for (const Guid& iid :
       {IID_FileReader, IID_AudioModule, IID_StreamReader, IID_ModuleProperties, IID_ModuleSettings}) {
    // Passing true asks for a counted face, so each success is paired with the Release below. The
    // fixture's Face() passes false and releases nothing.
    EXPECT_EQ(0, reader->QueryInterface(iid, &face, true, nullptr));
    static_cast<IQorObject*>(face)->Release();
  }
  EXPECT_EQ(kErrUnknownType, reader->QueryInterface(IID_CallbackSource, &face, false, nullptr));

  // The class object makes readers for its own face and IStreamReader only.
  for (const Guid& iid : {IID_FileReader, IID_StreamReader}) {
    IStreamReader* r = nullptr;
    ASSERT_EQ(0, QorClient::CreateInstance(CLSID_FileReader, iid, reinterpret_cast<void**>(&r), nullptr));
    r->Release();
  }
  // The reader has this face when queried, yet cannot be created through it. The test accepts
  // whichever negative code comes back.
  EXPECT_LT(QorClient::CreateInstance(CLSID_FileReader, IID_AudioModule, &face, nullptr), 0);

  // Registered as a stream reader: the audio system finds it in the category.
  IAudioModule* found = nullptr;
  Guid clsid{};
  bool seen = false;
  // The walk goes to the end of the category instead of stopping at the match. The class ID alone
  // decides which entry is the file reader, and only that entry's name is checked.
  while (system->GetNextStreamReader(&found, &clsid) == 0 && found) {
    if (clsid == CLSID_FileReader) {
      seen = true;
      EXPECT_EQ("FileReader", NameOf(found));
    }
  }
  EXPECT_TRUE(seen);
}

// Every reader registers the library's "SoundIO" set: its texts in position
// order, the code of a position the set's base minus the position.
TEST_F(FileReaderTest, RegistersTheSoundIoSet) {
  IErrorStrings* errors = nullptr;
  ASSERT_EQ(0,
            QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&errors), nullptr));
  ErrorSet* set = errors->FindSet("soundio");
  ASSERT_NE(nullptr, set);
  // Codes are formed by subtracting a position from the base, so a negative base keeps every code
  // of the set negative.
  EXPECT_LT(set->base, 0);
  const struct {
    SoundIoErrorIndex position;
    const char* text;
  } kTexts[] = {
      {kSoundIoDisconnected, "the connection to the data source was disconnected unexpectedly"},
      {kSoundIoUnknownSize, "the size of the data being read is unknown"},
  };
  // Ties the number of registered texts to the enum. A new text needs a row in kTexts as well, or
  // its wording goes unchecked.
  ASSERT_EQ(kSoundIoErrorCount, set->entries.Count());
  for (const auto& t : kTexts) {
    // With a base of -1000, for example, position 1 would have the code -1001.
    ErrorEntry* e = errors->FindEntryByCode(set->base - t.position, set);
    ASSERT_NE(nullptr, e) << t.text;
    EXPECT_STREQ(t.text, e->text);
  }
  errors->Release();
}

TEST_F(FileReaderTest, CanReadScoresFileUrlsOnly) {
  // Only the scheme decides, in any letter case: the files named here need not exist, and
  // "file:/a.mp3" fails for want of the second slash.
  struct Case {
    const char* url;
    uint32_t s1, s2;
  } cases[] = {
      {"file:///music/a.mp3", 100, 50},
      {"FILE://C:\\music\\a.mp3", 100, 50},
      {"File://x", 100, 50},
      {"http://host/a.mp3", 0, 0},
      {"file:/a.mp3", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    // Both scores start at 7, which no row expects, so a call that leaves them unwritten fails. An
    // unsuitable URL is still a successful call, with scores of 0.
    uint32_t s1 = 7, s2 = 7;
    EXPECT_EQ(0, reader->CanRead(Wide(c.url).Chars(), &s1, &s2)) << c.url;
    EXPECT_EQ(c.s1, s1) << c.url;
    EXPECT_EQ(c.s2, s2) << c.url;
  }
}

TEST_F(FileReaderTest, OpenCloseAndErrors) {
  std::string path = MakeFile("a.bin", Pattern(3000));
  int64_t length = 0, length2 = 0;
  uint32_t got = 0;
  char buffer[16];
  // On a closed reader the error depends on the method: Close and GetLength ask for an open first,
  // while ReadAt, SeekTo and GetPosition report a file error.
  EXPECT_EQ(kErrMustOpenFirst, reader->Close());
  EXPECT_EQ(kErrMustOpenFirst, reader->GetLength(&length, &length2));
  EXPECT_EQ(kErrFileIo, reader->ReadAt(0, buffer, sizeof buffer, &got));
  EXPECT_EQ(kErrFileIo, reader->SeekTo(0));
  int64_t position = 0;
  EXPECT_EQ(kErrFileIo, reader->GetPosition(&position));
  // A foreign scheme and a missing file give different errors. Neither failed Open leaves the
  // reader open, or the Open that follows them would be refused with kErrMustCloseFirst.
  EXPECT_EQ(kErrWriteFailed, reader->Open(Wide("http://host/" + path).Chars()));
  EXPECT_EQ(kErrNotFound, reader->Open(Url(dir / "missing.bin").Chars()));

  ASSERT_EQ(0, reader->Open(Url(path).Chars()));
  EXPECT_EQ(kErrMustCloseFirst, reader->Open(Url(path).Chars()));
  EXPECT_EQ(0, reader->GetLength(&length, &length2));
  EXPECT_EQ(3000, length);
  EXPECT_EQ(3000, length2);
  // Both results are optional.
  EXPECT_EQ(0, reader->GetLength(nullptr, nullptr));
  EXPECT_EQ(0, reader->Close());
  EXPECT_EQ(kErrMustOpenFirst, reader->Close());
  EXPECT_EQ(0, reader->Open(Url(path).Chars()));  // open again after Close
}

TEST_F(FileReaderTest, PacketWithoutChainIsRefused) {
  ASSERT_EQ(0, reader->Open(Url(MakeFile("a.bin", Pattern(100))).Chars()));
  // Takes away the chain that NewReader attached; the open file alone is not enough to get a
  // packet.
  reader->SetChain(nullptr);
  EXPECT_EQ(Ms(kMsNeedsChain), Pull().rc);
}

// Packets of a whole file: sizes, flags and starts, then "no more packets".
TEST_F(FileReaderTest, PacketsOfWholeFiles) {
  // A packet holds at most 1024 bytes, and a shorter one marks the end. So 1500 bytes give 1024
  // and a last 476, while 2048 bytes give two full packets and then an empty one to carry
  // kPacketLast. An empty file gives a single packet that is both first and last.
  struct Case {
    size_t size;
    std::vector<uint32_t> lengths;
    std::vector<uint32_t> flags;
  } cases[] = {
      {2048, {1024, 1024, 0}, {kPacketFirst, 0, kPacketLast}},
      {1500, {1024, 476}, {kPacketFirst, kPacketLast}},
      {0, {0}, {kPacketFirst | kPacketLast}},
      {300000, {}, {}},  // more than the ring holds: filled in below
  };
  // 292 full packets cover 299008 bytes, which leaves 992 for the 293rd. The default ring holds
  // 262144 bytes, so with read-ahead it has to be refilled while packets are pulled.
  cases[3].lengths.assign(292, 1024);
  cases[3].lengths.push_back(300000 - 292 * 1024);
  cases[3].flags.assign(293, 0);
  cases[3].flags[0] = kPacketFirst;
  cases[3].flags[292] = kPacketLast;

  for (bool readAhead : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "size " << c.size << (readAhead ? " with read-ahead" : " direct"));
      // Each case needs a new reader, because a reader that is stopped and started again does not
      // set kPacketFirst a second time.
      IStreamReader* r = NewReader();
      // The fixture's reader is parked in r so that OpenAndStart and Pull work on the new one. The
      // pin and the settings face belong to a reader, so both are fetched again after the swap.
      std::swap(r, reader);
      ASSERT_EQ(0, reader->GetOutput(&pin, 0));
      settings = Face<IModuleSettings>(IID_ModuleSettings);
      std::string content = Pattern(c.size);
      OpenAndStart(MakeFile("whole.bin", content), readAhead);
      size_t offset = 0;
      for (size_t i = 0; i < c.lengths.size(); ++i) {
        Pulled p = Pull();
        ASSERT_EQ(0, p.rc) << "packet " << i;
        EXPECT_EQ(c.lengths[i], p.bytes.size()) << "packet " << i;
        EXPECT_EQ(double(c.lengths[i]), p.length);
        EXPECT_EQ(c.flags[i], p.flags) << "packet " << i;
        EXPECT_EQ(double(offset), p.start) << "packet " << i;
        EXPECT_TRUE(p.bytes == content.substr(offset, c.lengths[i])) << "packet " << i;
        offset += p.bytes.size();
      }
      // Asked twice because the end must last: a further pull neither fails differently nor starts
      // the file again.
      EXPECT_EQ(Ms(kMsNoMorePackets), Pull().rc);
      EXPECT_EQ(Ms(kMsNoMorePackets), Pull().rc);
      reader->StateChange(kStateStopped);
      reader->Release();
      reader = r;
    }
  }
  // The pin and settings pointers still refer to the last reader released in the loop, so they are
  // taken again from the fixture's own.
  ASSERT_EQ(0, reader->GetOutput(&pin, 0));
  settings = Face<IModuleSettings>(IID_ModuleSettings);
}

// After SeekTo the next packet starts there and carries flag 4; a seek after
// the end lets packets flow again; the stop seeks back to the start.
TEST_F(FileReaderTest, SeeksPositionsAndStop) {
  std::string content = Pattern(10000);
  std::string path = MakeFile("seek.bin", content);
  // One reader serves both rounds, so each round ends with Close; otherwise the next Open would be
  // refused.
  for (bool readAhead : {false, true}) {
    SCOPED_TRACE(readAhead ? "with read-ahead" : "direct");
    OpenAndStart(path, readAhead);
    Pulled first = Pull();
    ASSERT_EQ(0, first.rc);
    EXPECT_EQ(1024, Position());  // the next byte the pin hands out, not how far the thread read

    ASSERT_EQ(0, reader->SeekTo(5000));
    EXPECT_EQ(5000, Position());
    Pulled p = Pull();
    ASSERT_EQ(0, p.rc);
    EXPECT_EQ(5000.0, p.start);
    // The whole flag word is compared: a packet after a seek is not marked as a first packet, even
    // though playback began only one packet earlier.
    EXPECT_EQ(kPacketAfterSeek, p.flags);
    EXPECT_TRUE(p.bytes == content.substr(5000, 1024));
    p = Pull();
    // The seek flag is used up by one packet; the next starts at 5000 + 1024 = 6024 without it.
    EXPECT_EQ(0u, p.flags);
    EXPECT_EQ(6024.0, p.start);

    // ReadAt leaves the stream where it was.
    char window[10];
    uint32_t got = 0;
    ASSERT_EQ(0, reader->ReadAt(100, window, sizeof window, &got));
    EXPECT_EQ(10u, got);
    EXPECT_EQ(content.substr(100, 10), std::string(window, 10));
    // Only 5 bytes lie between 9995 and the end at 10000. A short read counts as success, so
    // callers must look at the returned count.
    ASSERT_EQ(0, reader->ReadAt(9995, window, sizeof window, &got));
    EXPECT_EQ(5u, got);
    // 6024 + 1024: neither ReadAt moved the place from which the pin goes on.
    EXPECT_EQ(7048.0, Pull().start);

    // To the end and past it, then back.
    ASSERT_EQ(0, reader->SeekTo(9500));
    p = Pull();
    // 10000 - 9500 leaves 500 bytes, less than a full packet, so this packet has both the seek
    // flag and the last flag.
    EXPECT_EQ(500u, p.bytes.size());
    EXPECT_EQ(kPacketAfterSeek | kPacketLast, p.flags);
    EXPECT_EQ(Ms(kMsNoMorePackets), Pull().rc);
    ASSERT_EQ(0, reader->SeekTo(1000));
    p = Pull();
    ASSERT_EQ(0, p.rc);
    EXPECT_EQ(1000.0, p.start);
    EXPECT_TRUE(p.bytes == content.substr(1000, 1024));

    // Seek (slot 12) only lets packets flow again after the last one.
    ASSERT_EQ(0, reader->SeekTo(10000));
    // A seek to exactly the file's length is allowed and gives one more last packet before the end
    // is reported again.
    EXPECT_EQ(kPacketAfterSeek | kPacketLast, Pull().flags);
    EXPECT_EQ(Ms(kMsNoMorePackets), Pull().rc);
    EXPECT_EQ(0, reader->Seek(0.0, 1, false));
    p = Pull();
    EXPECT_EQ(0, p.rc);
    // No kPacketAfterSeek here: Seek cleared the end but left the position at 10000, so the last
    // packet simply comes once more.
    EXPECT_EQ(kPacketLast, p.flags);

    // Stopping joins the thread and seeks back to the start; the stream ends
    // with its last packet again.
    ASSERT_EQ(0, reader->StateChange(kStateStopped));
    EXPECT_EQ(0, Position());
    ASSERT_EQ(0, reader->StateChange(kStatePlaying));
    p = Pull();
    EXPECT_EQ(0.0, p.start);
    // Going back to the start by stopping sets neither the first flag nor the seek flag on the
    // next packet.
    EXPECT_EQ(0u, p.flags);
    EXPECT_TRUE(p.bytes == content.substr(0, 1024));
    // Together with the packet above these make nine full ones, 9216 bytes, which leaves 784 for
    // the last.
    for (int i = 1; i < 9; ++i) Pull();
    p = Pull();
    EXPECT_EQ(784u, p.bytes.size());
    EXPECT_EQ(kPacketLast, p.flags);
    ASSERT_EQ(0, reader->StateChange(kStateStopped));
    ASSERT_EQ(0, reader->Close());
  }
}

TEST_F(FileReaderTest, FormatDetectionReadsDirectly) {
  std::string content = Pattern(4096);
  ASSERT_EQ(0, reader->Open(Url(MakeFile("a.bin", content)).Chars()));
  ASSERT_EQ(0, settings->SetInt(W(u"readbufferenabled"), 1));
  // Scan is refused both before any state has been set and during format detection; it is accepted
  // further down, once the reader is paused.
  EXPECT_EQ(Ms(kMsWrongState), reader->Scan(1));
  ASSERT_EQ(0, reader->StateChange(kStateFormatDetection));
  EXPECT_EQ(Ms(kMsWrongState), reader->Scan(1));
  Pulled p = Pull();
  EXPECT_EQ(kPacketFirst, p.flags);
  // Read-ahead is switched on, yet the position still counts only the one packet handed out.
  EXPECT_EQ(1024, Position());
  ASSERT_EQ(0, reader->StateChange(kStateStopped));
  ASSERT_EQ(0, reader->StateChange(kStatePaused));
  EXPECT_EQ(0, reader->Scan(1));
  // The packet pulled during detection has no lasting effect: the stop went back to the start,
  // Scan did not move the position, and a paused reader still delivers packets.
  EXPECT_EQ(0.0, Pull().start);
}

TEST_F(FileReaderTest, StreamIdsAreCopiedIntoPackets) {
  ASSERT_EQ(0, reader->Open(Url(MakeFile("a.bin", Pattern(100))).Chars()));
  ASSERT_EQ(0, settings->SetInt(W(u"streamid"), 17));
  ASSERT_EQ(0, settings->SetInt(W(u"instanceid"), 42));
  AudioPacket* packet = nullptr;
  // Taken straight from the pin because Pulled does not keep the two IDs. No StateChange comes
  // first, so an opened reader gives packets without being started.
  ASSERT_EQ(0, pin->GetPacket(&packet));
  EXPECT_EQ(17u, packet->streamId);
  EXPECT_EQ(42u, packet->instanceId);
  StorePacket(&packet, nullptr);
  int32_t value = 0;
  EXPECT_EQ(0, settings->GetInt(W(u"instanceid"), &value));
  EXPECT_EQ(42, value);
}

TEST_F(FileReaderTest, PropertyListAndValues) {
  PropertyList rows;
  ASSERT_EQ(0, settings->EnumProperties(&rows));
  // Rows are compared by index, so their order matters as well as their content. Some names are
  // answered without being listed, such as instanceid, streamdatalength and streamdataavailable.
  struct Row {
    uint32_t flags;
    const char* name;
    const char* help;
  } expected[] = {
      {0x31, "modulename", "the name of this audio component"},
      {0x31, "moduledescription", "the human readable name of this audio component"},
      {0x31, "modulecopyright", "the owner of the copyright of this audio component"},
      {0x33, "moduleversion", "the revision number of this audio component"},
      {0x33, "warmuptime",
       "the approximate amount of time that it takes this module to become ready to play from being stopped"},
      {0x21, "url", "the source of the data which is to be decoded"},
      {0x42, "readbufferenabled", "whether file reading should be buffered"},
      {0x42, "readbuffersize", "the size of the read buffer"},
      {0x42, "readbufferchunk", "the size of the chunks in which data is read into the read buffer"},
      {0x42, "streamid", "a 32 bit number to be associated with this stream"},
  };
  // Stops the test on a different count, since the loop below uses the number of rows to index
  // expected.
  ASSERT_EQ(int(std::size(expected)), rows.Count());
  for (int i = 0; i < rows.Count(); ++i) {
    EXPECT_EQ(expected[i].flags, rows[i].flags) << i;
    EXPECT_EQ(expected[i].name, Narrow(rows[i].name)) << i;
    EXPECT_EQ(expected[i].help, Narrow(rows[i].help)) << i;
  }

  TString<unsigned short> text;
  struct Text {
    const char* name;
    const char* value;
  } texts[] = {{"modulename", "FileReader"}, {"MODULEDESCRIPTION", "Disk File Reader"}};
  for (const Text& t : texts) {
    ASSERT_EQ(0, settings->GetString(Wide(t.name).Chars(), &text)) << t.name;
    EXPECT_EQ(t.value, Narrow(text));
  }
  EXPECT_EQ(0, settings->GetString(W(u"modulecopyright"), &text));
  EXPECT_FALSE(text.IsEmpty());
  // The url property exists but has no value until a file is open, which is a different error from
  // that of an unknown name.
  EXPECT_EQ(kErrMustOpenFirst, settings->GetString(W(u"url"), &text));
  EXPECT_EQ(kErrNotFound, settings->GetString(W(u"nosuch"), &text));
  double number = 0;
  EXPECT_EQ(0, settings->GetDouble(W(u"moduleversion"), &number));
  EXPECT_EQ(1.0, number);
  EXPECT_EQ(0, settings->GetDouble(W(u"warmuptime"), &number));
  EXPECT_EQ(1.0, number);
  int32_t value = -1;
  // The length of a closed reader reads as 0 with success, unlike GetLength, which refuses.
  EXPECT_EQ(0, settings->GetInt(W(u"streamdatalength"), &value));
  EXPECT_EQ(0, value);

  std::string path = MakeFile("a.bin", Pattern(777));
  ASSERT_EQ(0, reader->Open(Url(path).Chars()));
  EXPECT_EQ(0, settings->GetString(W(u"url"), &text));
  EXPECT_EQ("file://" + path, Narrow(text));
  // For a file on disk everything is available at once, so both names give the full size.
  for (const char16_t* name : {u"streamdatalength", u"streamdataavailable"}) {
    EXPECT_EQ(0, settings->GetInt(W(name), &value));
    EXPECT_EQ(777, value);
  }
  EXPECT_EQ(0, settings->GetDouble(W(u"warmuptime"), &number));
  EXPECT_EQ(1.0, number);
  // Setting a property that can only be read gives the same error as a name that does not exist.
  EXPECT_EQ(kErrNotFound, settings->SetString(W(u"url"), W(u"file:///x")));
  EXPECT_EQ(kErrNotFound, settings->SetDouble(W(u"warmuptime"), 2.0));
  EXPECT_EQ(kErrNotFound, settings->SetInt(W(u"nosuch"), 1));
  EXPECT_EQ(kErrNotFound, settings->GetInt(W(u"nosuch"), &value));
  EXPECT_EQ(0, settings->SendMessage(W(u"anything"), 1));
}

// Buffer settings, in order: each line sets one value and reads both back.
TEST_F(FileReaderTest, BufferSettingsKeepChunkWithinSize) {
  // Each step starts from what the one before left. The size must be at least 8192 and not below
  // the chunk; the chunk must be above 0 and not beyond the size. That is why 8192 is refused as a
  // size while the chunk is 16384 and accepted once the chunk is 8192: to shrink both, lower the
  // chunk first.
  struct Step {
    const char16_t* name;
    int32_t value;
    int rc;
    int32_t size, chunk;
  } steps[] = {
      {u"readbuffersize", 4096, kErrOutOfRange, 262144, 65536},   // below 8192
      {u"readbuffersize", 32768, kErrOutOfRange, 262144, 65536},  // below the chunk
      {u"readbuffersize", 65536, 0, 65536, 65536},
      {u"readbufferchunk", 0, kErrOutOfRange, 65536, 65536},
      {u"readbufferchunk", 65537, kErrOutOfRange, 65536, 65536},
      {u"readbufferchunk", 16384, 0, 65536, 16384},
      {u"readbuffersize", 8192, kErrOutOfRange, 65536, 16384},
      {u"readbufferchunk", 8192, 0, 65536, 8192},
      {u"readbuffersize", 8192, 0, 8192, 8192},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << Narrow(TString<unsigned short>(W(s.name))) << " " << s.value);
    EXPECT_EQ(s.rc, settings->SetInt(W(s.name), s.value));
    // Both values are read after refused steps too, since a refusal must leave the pair as it was.
    int32_t size = 0, chunk = 0;
    settings->GetInt(W(u"readbuffersize"), &size);
    settings->GetInt(W(u"readbufferchunk"), &chunk);
    EXPECT_EQ(s.size, size);
    EXPECT_EQ(s.chunk, chunk);
  }
  int32_t enabled = -1;
  EXPECT_EQ(0, settings->GetInt(W(u"readbufferenabled"), &enabled));
  EXPECT_EQ(0, enabled);
  // The switch is kept as 0 or 1, so 7 reads back as 1.
  EXPECT_EQ(0, settings->SetInt(W(u"readbufferenabled"), 7));
  EXPECT_EQ(0, settings->GetInt(W(u"readbufferenabled"), &enabled));
  EXPECT_EQ(1, enabled);
}

// A ring of the smallest size whose chunk is the whole ring still streams.
TEST_F(FileReaderTest, ChunkAsLargeAsTheRing) {
  // The chunk has to go first: with the default chunk of 65536 a size of 8192 would be refused.
  ASSERT_EQ(0, settings->SetInt(W(u"readbufferchunk"), 8192));
  ASSERT_EQ(0, settings->SetInt(W(u"readbuffersize"), 8192));
  // About six times the ring, so every part of it is filled and emptied several times.
  std::string content = Pattern(50000);
  OpenAndStart(MakeFile("a.bin", content), true);
  std::string all;
  // The loop ends on any nonzero code, an error as well as the normal end. The comparison below
  // tells them apart, because an early stop leaves all too short.
  for (Pulled p = Pull(); p.rc == 0; p = Pull()) all += p.bytes;
  EXPECT_TRUE(all == content);
}

TEST_F(FileReaderTest, SettingsLoadAndSave) {
  IPrefs* prefs = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&prefs), nullptr));
  ASSERT_EQ(0, prefs->OpenSection(W(u"FileReader"), true));
  // Nothing stored: the current values are written.
  ASSERT_EQ(0, settings->LoadSettings(prefs));
  int32_t stored = 0;
  struct Default {
    const char16_t* name;
    int32_t value;
  } defaults[] = {{u"readbufferenabled", 0}, {u"readbuffersize", 262144}, {u"readbufferchunk", 65536}};
  // Reads the section, not the reader, to show that loading wrote the missing values there.
  for (const Default& d : defaults) {
    ASSERT_EQ(0, prefs->GetLong(W(d.name), stored));
    EXPECT_EQ(d.value, stored);
  }
  // Stored values go through SetInt: one out of range is refused.
  prefs->SetLong(W(u"readbufferenabled"), 1);
  // 4096 is below the smallest size, while the chunk stored next is valid.
  prefs->SetLong(W(u"readbuffersize"), 4096);
  prefs->SetLong(W(u"readbufferchunk"), 32768);
  // A refused value does not make the load fail or hold back the others: the size stays at 262144
  // while the switch and the chunk take their stored values.
  ASSERT_EQ(0, settings->LoadSettings(prefs));
  int32_t value = 0;
  settings->GetInt(W(u"readbufferenabled"), &value);
  EXPECT_EQ(1, value);
  settings->GetInt(W(u"readbuffersize"), &value);
  EXPECT_EQ(262144, value);
  settings->GetInt(W(u"readbufferchunk"), &value);
  EXPECT_EQ(32768, value);

  // Overwrites the unusable 4096 in the section: the new size is accepted because it is above the
  // chunk of 32768, and SaveSettings then stores it.
  ASSERT_EQ(0, settings->SetInt(W(u"readbuffersize"), 131072));
  ASSERT_EQ(0, settings->SaveSettings(prefs));
  ASSERT_EQ(0, prefs->GetLong(W(u"readbuffersize"), stored));
  EXPECT_EQ(131072, stored);
  prefs->Release();
}

TEST_F(FileReaderTest, RemotePathsCostMore) {
  // This machine's own name has to count as local, so one row is built from it at run time.
  std::string host = platform::HostName();
  struct Case {
    std::string url;
    int cost;
  } cases[] = {
      {"file:///home/music/a.mp3", 256},
      {"file://C:\\music\\a.mp3", 256},
      {"file://\\\\server\\share\\a.mp3", 512},
      {"file:////server/share/a.mp3", 512},
      {"file://\\\\9server\\share\\a.mp3", 512},
      {"file://\\\\_server\\share\\a.mp3", 256},  // not a host name
      {"file://\\\\LocalHost\\share\\a.mp3", 256},
      {"file://\\\\127.0.0.1\\share\\a.mp3", 256},
      {"file://\\\\" + host + "\\share\\a.mp3", 256},
      {"file://\\\\localhostx\\share\\a.mp3", 512},
      {"file://\\\\?\\UNC\\server\\share\\a.mp3", 512},
      {"file://\\\\?\\unc\\localhost\\share\\a.mp3", 256},
      {"file://\\\\.\\C:\\music\\a.mp3", 256},
  };
  // The reader is never opened here; the cost comes from the URL alone, so the paths need not
  // exist.
  for (const Case& c : cases) EXPECT_EQ(c.cost, reader->GetScanCost(Wide(c.url).Chars())) << c.url;
}

// Depth-first: the element whose attribute "name" has the value, or null.
IXmlElement* FindNamed(IXmlElement* element, const char* name) {
  TString<unsigned short> value;
  // An element without the attribute gives the empty default and so cannot match a name that is
  // not empty.
  element->GetAttribute(value, "name", W(u""), false);
  if (Narrow(value) == name) return element;
  // Only child elements are followed, not text or special tags. Each branch is searched to its end
  // before the next, so the first match in document order wins.
  for (int i = 0; i < element->CountChildren(kXmlElement); ++i)
    if (IXmlElement* found = FindNamed(element->GetChild(i, kXmlElement), name)) return found;
  return nullptr;
}

TEST_F(FileReaderTest, SettingsPageParsesAndNamesItsWindows) {
  testsupport::SettingsPageDocument page;
  // A failed ASSERT inside the helper only returns from the helper; this wrapper ends the test as
  // well, before page is used half filled.
  ASSERT_NO_FATAL_FAILURE(testsupport::LoadSettingsPage(CLSID_FileReader, "DLGS.XML", &page));
  ASSERT_NE(nullptr, page.doc);
  // Asked for in capitals and found under its lower-case name, so the entry is looked up without
  // regard to case.
  EXPECT_EQ("dlgs.xml", page.entryName);
  EXPECT_EQ("teamzimbrel/zimbrel2_ioprefs/1.0", page.uniqueName);
  EXPECT_EQ("FileReader", page.moduleName);
  IXmlDocument* doc = page.doc;

  IXmlElement* root = doc->GetRoot();
  // The document has both a special tag and an element called "zml"; the kind passed as the last
  // argument tells them apart.
  IXmlElement* version = root->FindChildNamed("zml", 0, kXmlSpecialTag);
  ASSERT_NE(nullptr, version);
  EXPECT_EQ("version=\"0.5\"", Narrow(TString<unsigned short>(version->GetTextOr(W(u"")))));
  IXmlElement* zml = root->FindChildNamed("zml", 0, kXmlElement);
  ASSERT_NE(nullptr, zml);
  ASSERT_EQ(1, zml->CountChildrenNamed("interface", kXmlElement));
  IXmlElement* face = zml->FindChildNamed("interface", 0, kXmlElement);
  TString<unsigned short> unique;
  face->GetAttribute(unique, "unique_name", W(u""), false);
  EXPECT_EQ("teamzimbrel/zimbrel2_ioprefs/1.0", Narrow(unique));
  // One interface holds the windows of both FileReader and URLReader, so a change to this page can
  // affect either reader's settings.
  ASSERT_EQ(2, face->CountChildrenNamed("window", kXmlElement));
  IXmlElement* window = face->FindChildWithAttribute("window", "name", W(u"FileReader"), 0, kXmlElement);
  ASSERT_NE(nullptr, window);
  ASSERT_NE(nullptr, face->FindChildWithAttribute("window", "name", W(u"URLReader"), 0, kXmlElement));
  IXmlElement* offset = window->FindChildNamed("offset", 0, kXmlElement);
  ASSERT_NE(nullptr, offset);
  EXPECT_EQ("0,0,0,115", Narrow(TString<unsigned short>(offset->GetTextOr(W(u"")))));
  // These may sit at any depth inside the window, so they are searched for recursively and not
  // only among its direct children.
  for (const char* name :
       {"disk_bufferenabled", "disk_buffersize_section", "buffersize", "disk_bufferchunk_section", "bufferchunk"})
    EXPECT_NE(nullptr, FindNamed(window, name)) << name;
}

}  // namespace
}  // namespace filereadertest

// The URL reader through its library: faces, registration and settings page,
// schemes, the probe for seekability against nginx and range-ignoring
// servers, the station's headers (ICY status lines and the x-audiocast
// fall-backs), the property listing, settings, ReadAt, and the proxy on
// every stream the reader opens.
#include <algorithm>
#include <cmath>

#include "audio/sources/io/tests/URLReaderTestSupport.h"
#include "ioworks/prefs/IPrefs.h"
#include "ioworks/xml/IXmlDocument.h"
#include "platform/Time.h"
#include "testsupport/Bounded.h"
#include "testsupport/audio/SettingsPageDocument.h"
#include "testsupport/net/NginxServer.h"
#include "testsupport/net/TinyproxyServer.h"

namespace urlreadertest {
namespace {

using testsupport::Narrow;
using testsupport::ScriptedConnection;
using testsupport::ScriptedServer;
using testsupport::Wide;

TEST_F(URLReaderTest, FacesRegistrationAndSettingsPage) {
  EXPECT_EQ(0, reader->GetInputCount());
  EXPECT_EQ(1, reader->GetOutputCount());
  void* face = nullptr;
  for (const Guid& iid : {IID_URLReader, IID_AudioModule, IID_StreamReader, IID_ModuleProperties, IID_ModuleSettings}) {
    EXPECT_EQ(0, reader->QueryInterface(iid, &face, true, nullptr));
    static_cast<IQorObject*>(face)->Release();
  }
  EXPECT_EQ(kErrUnknownType, reader->QueryInterface(IID_CallbackSource, &face, false, nullptr));
  EXPECT_LT(QorClient::CreateInstance(CLSID_URLReader, IID_AudioModule, &face, nullptr), 0);
  IStreamReader* own = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_URLReader, IID_URLReader, reinterpret_cast<void**>(&own), nullptr));
  own->Release();

  // "Streaming Input" in the stream-reader category, beside "File Input".
  IAudioModule* found = nullptr;
  Guid clsid{};
  int seen = 0;
  while (system->GetNextStreamReader(&found, &clsid) == 0 && found) {
    if (clsid == CLSID_URLReader) {
      ++seen;
      EXPECT_EQ("URLReader", NameOf(found));
    }
    if (clsid == CLSID_FileReader) ++seen;
  }
  EXPECT_EQ(2, seen);

  // The page is the library's one document, under the window "URLReader".
  testsupport::SettingsPageDocument page;
  ASSERT_NO_FATAL_FAILURE(testsupport::LoadSettingsPage(CLSID_URLReader, "dlgs.xml", &page));
  ASSERT_NE(nullptr, page.doc);
  EXPECT_EQ("dlgs.xml", page.entryName);
  EXPECT_EQ("teamzimbrel/zimbrel2_ioprefs/1.0", page.uniqueName);
  EXPECT_EQ("URLReader", page.moduleName);
  IXmlDocument* doc = page.doc;
  IXmlElement* face0 = doc->GetRoot()->FindChildNamed("zml", 0, kXmlElement)->FindChildNamed("interface", 0, kXmlElement);
  IXmlElement* window = face0->FindChildWithAttribute("window", "name", W(u"URLReader"), 0, kXmlElement);
  ASSERT_NE(nullptr, window);
  EXPECT_EQ("0,0,0,130",
            Narrow(TString<unsigned short>(window->FindChildNamed("offset", 0, kXmlElement)->GetTextOr(W(u"")))));
  std::vector<std::string> names;
  for (int i = 0; i < window->CountChildrenNamed("window", kXmlElement); ++i) {
    TString<unsigned short> name;
    window->FindChildNamed("window", i, kXmlElement)->GetAttribute(name, "name", W(u""), false);
    names.push_back(Narrow(name));
  }
  EXPECT_EQ((std::vector<std::string>{"stream_diskbufferenabled", "stream_buffersize_section",
                                      "stream_prebuffer_section"}),
            names);
}

TEST_F(URLReaderTest, SchemesScoresAndScanCosts) {
  struct Case {
    const char* url;
    uint32_t score;
    int cost;
  } cases[] = {
      {"http://host/a.mp3", 100, 768}, {"HTTP://host/a.mp3", 100, 768}, {"raw://host:8000", 100, 768},
      {"ftp://host/a.mp3", 100, 1024}, {"Ftp://host/a.mp3", 100, 1024}, {"file:///a.mp3", 0, 0},
      {"xcst://host/a", 0, 0},         {"http:/host", 0, 0},            {"", 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t s1 = 7, s2 = 7;
    EXPECT_EQ(0, reader->CanRead(Wide(c.url).Chars(), &s1, &s2)) << c.url;
    EXPECT_EQ(c.score, s1) << c.url;
    EXPECT_EQ(c.score, s2) << c.url;
    EXPECT_EQ(c.cost, reader->GetScanCost(Wide(c.url).Chars())) << c.url;
  }
}

TEST_F(URLReaderTest, OpenRefusalsAndClose) {
  EXPECT_EQ(kErrWriteFailed, Open("file:///tmp/a.mp3"));
  EXPECT_EQ(kOk, reader->Close()) << "closing what is not open";
  int64_t total = 0;
  EXPECT_EQ(SoundIo(kSoundIoUnknownSize), reader->GetLength(&total, nullptr));
  uint32_t read = 7;
  char byte;
  EXPECT_EQ(kErrUnknown, reader->ReadAt(0, &byte, 1, &read));
  EXPECT_EQ(0u, read);
  // Nobody listens at a port just freed: the stream's own failure.
  uint16_t port = testsupport::FreePort();
  EXPECT_LT(Open("http://127.0.0.1:" + std::to_string(port) + "/a"), 0);

  ScriptedServer server(Answer(Head("HTTP/1.1 200 OK", {"Content-Length: 5"}), "hello"));
  ASSERT_EQ(0, Open(server.Url("http", "a")));
  EXPECT_EQ(kErrMustCloseFirst, Open(server.Url("http", "a")));
  EXPECT_EQ(0, reader->Close());
  EXPECT_EQ(0, Open(server.Url("http", "a"))) << "open again after Close";
}

// A chain built with less room for scanning than a network stream costs
// refuses it before the reader opens anything: the server hears nothing.
TEST_F(URLReaderTest, ACostlyScanNeverContactsTheServer) {
  ScriptedServer server(Answer(Head("HTTP/1.1 200 OK", {"Content-Length: 5"}), "hello"));
  IAudioChain* scan = system->CreateChain(false);
  ASSERT_NE(nullptr, scan);
  IAudioModule* dummy = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_AudioSystem, IID_DummyOutput, reinterpret_cast<void**>(&dummy), nullptr));
  ASSERT_EQ(0, scan->SetEndpoint(dummy));
  dummy->Release();
  EXPECT_EQ(MediaSystemError(kMsScanTooCostly), scan->Build(Wide(server.Url("http", "a.mp3")).Chars(), 512));
  scan->Release();
  platform::SleepMs(100);
  EXPECT_EQ(0, server.Connections());
}

// A server that serves the probe's range is seekable: the probe is closed and
// the whole resource opened (two connections); one that answers the probe
// with the whole resource is not, and its answer is what the pin delivers.
TEST_F(URLReaderTest, TheProbeFindsOutWhetherTheServerSeeks) {
  testsupport::NginxServer nginx;
  ASSERT_TRUE(nginx.Start()) << nginx.Failure();
  const std::string content = Pattern(30000);
  testsupport::WriteFileBytes(nginx.FilesDir() + "/a.bin", content);
  int64_t before = nginx.Accepted();
  ASSERT_EQ(0, Open(nginx.Url("files/a.bin")));
  EXPECT_EQ(before + 3, nginx.Accepted()) << "the probe, the whole resource and this question";
  EXPECT_TRUE(reader->IsSeekable());
  int64_t total = 0, available = 0;
  ASSERT_EQ(0, reader->GetLength(&total, &available));
  EXPECT_EQ(30000, total);
  EXPECT_EQ(30000, available);
  ASSERT_EQ(0, reader->StateChange(kStatePlaying));
  EXPECT_TRUE(PullBytes(30000) == content);
  // To the stream's end: the connection is over, the reader still open and
  // its URL still answered.
  for (int i = 0; i < 50; ++i) {
    Pulled p = Pull();
    if (p.rc != 0 || (p.flags & kPacketLast)) break;
    platform::SleepMs(10);
  }
  int rc = -1;
  EXPECT_EQ(nginx.Url("files/a.bin"), String(u"url", &rc));
  EXPECT_EQ(0, rc);
  reader->StateChange(kStateStopped);
  reader->Close();
  String(u"url", &rc);
  EXPECT_EQ(kErrMustOpenFirst, rc);

  // The range is ignored: 200 with the whole body, and every request answered
  // alike (the server counts its connections).
  ScriptedServer ignoring(Answer(Head("HTTP/1.1 200 OK", {"Content-Length: 30000"}), content));
  ASSERT_EQ(0, Open(ignoring.Url("http", "a.bin")));
  EXPECT_FALSE(reader->IsSeekable());
  EXPECT_EQ(1, ignoring.Connections());
  EXPECT_NE(std::string::npos, ignoring.Received(0).find("Range: bytes=0-0\r\n"));
  // State 4 (format detection) reads straight from the connection.
  ASSERT_EQ(0, reader->StateChange(kStateFormatDetection));
  EXPECT_TRUE(PullBytes(2048) == content.substr(0, 2048));
  EXPECT_EQ(MediaSystemError(kMsCannotSeek), reader->SeekTo(100)) << "not seekable: only 0";
  ASSERT_EQ(0, reader->SeekTo(0)) << "served from the history";
  EXPECT_EQ(1, ignoring.Connections());
  Pulled first = Pull();
  EXPECT_EQ(kPacketAfterSeek, first.flags & kPacketAfterSeek);
  EXPECT_TRUE(first.bytes == content.substr(0, 1024));
  // Beyond the history, a known length lets the reader connect again.
  PullBytes(12000);
  ASSERT_EQ(0, reader->SeekTo(0));
  EXPECT_EQ(2, ignoring.Connections());
  EXPECT_TRUE(PullBytes(4096) == content.substr(0, 4096));
  reader->StateChange(kStateStopped);
  reader->Close();

  // Without a length (a live stream), the start is lost once it left the
  // history.
  ScriptedServer live(Answer(Head("HTTP/1.0 200 OK", {}), content));
  ASSERT_EQ(0, Open(live.Url("http", "live")));
  EXPECT_EQ(SoundIo(kSoundIoUnknownSize), reader->GetLength(&total, &available));
  ASSERT_EQ(0, reader->StateChange(kStateFormatDetection));
  EXPECT_TRUE(PullBytes(9216) == content.substr(0, 9216));
  EXPECT_EQ(MediaSystemError(kMsCannotSeek), reader->SeekTo(0));
  EXPECT_EQ(1, live.Connections());
}

// The station's title, genre and web page: "icy-" headers first (also behind
// an ICY status line), else the x-audiocast ones; -5 when neither came; -22
// while nothing is open.
TEST_F(URLReaderTest, StationHeadersAndTheirFallBacks) {
  struct Case {
    const char* status;
    std::vector<std::string> headers;
    const char* title;
    const char* genre;
    const char* url;
  } cases[] = {
      {"ICY 200 OK",
       {"icy-title: Morning Show", "icy-genre:Jazz", "icy-url: http://127.0.0.1/jazz"},
       "Morning Show",
       "Jazz",
       "http://127.0.0.1/jazz"},
      {"HTTP/1.0 200 OK",
       {"x-audiocast-name: Cast Name", "x-audiocast-genre: Rock", "x-audiocast-url: http://127.0.0.1/rock"},
       "Cast Name",
       "Rock",
       "http://127.0.0.1/rock"},
      {"ICY 200 OK",
       {"x-audiocast-name: Cast Name", "ICY-TITLE: Shown", "x-audiocast-genre: Rock", "icy-url: http://127.0.0.1/a"},
       "Shown",
       "Rock",
       "http://127.0.0.1/a"},
      {"HTTP/1.1 200 OK", {"icy-name: Not A Title"}, nullptr, nullptr, nullptr},
  };
  int rc = 0;
  String(u"streamtitle", &rc);
  EXPECT_EQ(kErrMustOpenFirst, rc);
  String(u"url", &rc);
  EXPECT_EQ(kErrMustOpenFirst, rc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers.front());
    ScriptedServer server(Answer(Head(c.status, c.headers), Pattern(4000)));
    ASSERT_EQ(0, Open(server.Url("http", "radio")));
    struct Row {
      const char16_t* name;
      const char* value;
    } rows[] = {{u"streamtitle", c.title}, {u"genre", c.genre}, {u"streamurl", c.url}};
    for (const Row& r : rows) {
      std::string value = String(r.name, &rc);
      if (r.value) {
        EXPECT_EQ(0, rc);
        EXPECT_EQ(r.value, value);
      } else {
        EXPECT_EQ(kErrNotFound, rc);
      }
    }
    EXPECT_EQ(server.Url("http", "radio"), String(u"url", &rc));
    reader->Close();
  }
}

// Closed, the listing holds the module's information and "inprebuffer";
// with a stream open, the stream's rows follow, each with its help text.
TEST_F(URLReaderTest, PropertyListingFollowsTheStream) {
  auto listing = [&] {
    PropertyList list;
    EXPECT_EQ(0, settings->EnumProperties(&list));
    std::vector<std::pair<std::string, uint32_t>> rows;
    for (int i = 0; i < list.Count(); ++i) {
      EXPECT_FALSE(list[i].help.IsEmpty()) << Narrow(list[i].name);
      rows.emplace_back(Narrow(list[i].name), list[i].flags);
    }
    return rows;
  };
  const std::vector<std::pair<std::string, uint32_t>> closed = {
      {"modulename", 0x31},  {"moduledescription", 0x31}, {"modulecopyright", 0x31},
      {"moduleversion", 0x33}, {"warmuptime", 0x33},      {"inprebuffer", 0x02},
  };
  EXPECT_EQ(closed, listing());
  ScriptedServer server(Answer(Head("HTTP/1.1 200 OK", {"Content-Length: 4000"}), Pattern(4000)));
  ASSERT_EQ(0, Open(server.Url("http", "a")));
  std::vector<std::pair<std::string, uint32_t>> open = closed;
  for (auto row : std::vector<std::pair<std::string, uint32_t>>{{"url", 0x21},
                                                                  {"streamtitle", 0x91},
                                                                  {"genre", 0x91},
                                                                  {"streamurl", 0x91},
                                                                  {"buffersize", 0x42},
                                                                  {"prebuffer", 0x43},
                                                                  {"bufferlevel", 0x03},
                                                                  {"diskbuffer", 0x42},
                                                                  {"streamid", 0x42}})
    open.push_back(row);
  EXPECT_EQ(open, listing());
  EXPECT_EQ("URLReader", String(u"modulename"));
  EXPECT_EQ("Internet Stream Reader", String(u"moduledescription"));
  EXPECT_EQ(10.0, Double(u"warmuptime"));
  EXPECT_EQ(1.0, Double(u"moduleversion"));
  int32_t value = -1;
  EXPECT_EQ(0, settings->GetInt(W(u"streamdatalength"), &value));
  EXPECT_EQ(4000, value);
  EXPECT_EQ(0, settings->GetInt(W(u"streamdataavailable"), &value));
  EXPECT_EQ(4000, value);
  reader->Close();
  EXPECT_EQ(kErrNotInitialized, settings->GetInt(W(u"streamdatalength"), &value));
  double level = 0;
  EXPECT_EQ(kErrMustOpenFirst, settings->GetDouble(W(u"bufferlevel"), &level));
}

TEST_F(URLReaderTest, SettingsRangesLoadAndSave) {
  struct IntCase {
    const char16_t* name;
    int32_t value;
    int rc;
  } ints[] = {
      {u"buffersize", 4096, kErrOutOfRange}, {u"buffersize", 8191, kErrOutOfRange}, {u"buffersize", 0, kOk},
      {u"buffersize", 8192, kOk},            {u"diskbuffer", 5, kOk},               {u"streamid", 9, kOk},
      {u"instanceid", 3, kOk},               {u"inprebuffer", 1, kErrNotFound},     {u"bufferlevel", 1, kErrNotFound},
  };
  for (const IntCase& c : ints)
    EXPECT_EQ(c.rc, settings->SetInt(W(c.name), c.value)) << Narrow(TString<unsigned short>(W(c.name))) << " " << c.value;
  int32_t value = 0;
  settings->GetInt(W(u"diskbuffer"), &value);
  EXPECT_EQ(1, value);
  for (double bad : {-0.01, 1.01, std::nan("")}) EXPECT_EQ(kErrOutOfRange, settings->SetDouble(W(u"prebuffer"), bad));
  EXPECT_EQ(kOk, settings->SetDouble(W(u"prebuffer"), 1.0));
  EXPECT_EQ(kOk, settings->SetDouble(W(u"prebuffer"), 0.0));

  Use(NewReader());
  IPrefs* prefs = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&prefs), nullptr));
  ASSERT_EQ(0, prefs->OpenSection(W(u"URLReader"), true));
  // Nothing stored: the defaults are written.
  ASSERT_EQ(0, settings->LoadSettings(prefs));
  int32_t stored = 0;
  ASSERT_EQ(0, prefs->GetLong(W(u"buffersize"), stored));
  EXPECT_EQ(65536, stored);
  double proportion = 0;
  ASSERT_EQ(0, prefs->GetDouble(W(u"prebuffer"), proportion));
  EXPECT_EQ(0.75, proportion);
  ASSERT_EQ(0, prefs->GetLong(W(u"diskbuffer"), stored));
  EXPECT_EQ(0, stored);
  // Stored values go through the setters: one out of range is refused.
  prefs->SetLong(W(u"buffersize"), 100);
  prefs->SetDouble(W(u"prebuffer"), 0.5);
  prefs->SetLong(W(u"diskbuffer"), 1);
  ASSERT_EQ(0, settings->LoadSettings(prefs));
  settings->GetInt(W(u"buffersize"), &value);
  EXPECT_EQ(65536, value);
  EXPECT_EQ(0.5, Double(u"prebuffer"));
  settings->GetInt(W(u"diskbuffer"), &value);
  EXPECT_EQ(1, value);
  ASSERT_EQ(0, settings->SetInt(W(u"buffersize"), 131072));
  ASSERT_EQ(0, settings->SaveSettings(prefs));
  ASSERT_EQ(0, prefs->GetLong(W(u"buffersize"), stored));
  EXPECT_EQ(131072, stored);
  prefs->Release();
}

// ReadAt opens a connection of its own for the range asked; from a server that
// ignores ranges it reads the same bytes, passed over from the beginning.
TEST_F(URLReaderTest, ReadAtUsesAConnectionOfItsOwn) {
  testsupport::NginxServer nginx;
  ASSERT_TRUE(nginx.Start()) << nginx.Failure();
  const std::string content = Pattern(40000);
  testsupport::WriteFileBytes(nginx.FilesDir() + "/a.bin", content);
  ASSERT_EQ(0, Open(nginx.Url("files/a.bin")));
  std::vector<char> buffer(3000);
  uint32_t read = 0;
  int64_t before = nginx.Accepted();
  ASSERT_EQ(0, reader->ReadAt(25000, buffer.data(), 3000, &read));
  EXPECT_EQ(3000u, read);
  EXPECT_TRUE(std::string(buffer.data(), 3000) == content.substr(25000, 3000));
  ASSERT_EQ(0, reader->ReadAt(39000, buffer.data(), 3000, &read)) << "cut at the end";
  EXPECT_EQ(1000u, read);
  EXPECT_EQ(before + 3, nginx.Accepted());
  EXPECT_EQ(0, Position()) << "the pin did not move";
  reader->Close();

  ScriptedServer ignoring(Answer(Head("HTTP/1.1 200 OK", {"Content-Length: 40000"}), content));
  ASSERT_EQ(0, Open(ignoring.Url("http", "a.bin")));
  ASSERT_EQ(0, reader->ReadAt(25000, buffer.data(), 3000, &read));
  EXPECT_EQ(3000u, read);
  EXPECT_TRUE(std::string(buffer.data(), 3000) == content.substr(25000, 3000));
  EXPECT_NE(std::string::npos, ignoring.Received(1).find("Range: bytes=25000-27999\r\n"));
}

// A server that served the probe's range answers a reconnecting seek wrongly:
// with the whole resource (the reader goes on from the target, passed over to
// it), or with a part that begins elsewhere (refused: the pin would hand out
// other bytes as the target's).
TEST_F(URLReaderTest, AReconnectTakesOnlyTheBytesItAskedFor) {
  const std::string content = Pattern(60000);
  const std::string whole = Head("HTTP/1.1 200 OK", {"Content-Length: 60000"}) + content;
  const std::string probe =
      Head("HTTP/1.1 206 Partial Content", {"Content-Range: bytes 0-0/60000", "Content-Length: 1"}) +
      content.substr(0, 1);
  struct Case {
    const char* name;
    std::string answer;  // to the reconnect
    bool served;
  };
  const Case cases[] = {
      {"the whole resource", whole, true},
      {"a part from the beginning",
       Head("HTTP/1.1 206 Partial Content", {"Content-Range: bytes 0-59999/60000", "Content-Length: 60000"}) + content,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The probe, the whole resource, then the reconnect.
    const std::string answers[] = {probe, whole, c.answer};
    ScriptedServer server([&](ScriptedConnection& conn, int index) {
      conn.ReadUntil("\r\n\r\n");
      if (index < 3) conn.Send(answers[index]);
    });
    Use(NewReader());
    ASSERT_EQ(0, Open(server.Url("http", "a.bin")));
    ASSERT_TRUE(reader->IsSeekable());
    ASSERT_EQ(0, reader->StateChange(kStateFormatDetection));
    EXPECT_TRUE(PullBytes(1024) == content.substr(0, 1024));
    if (c.served) {
      ASSERT_EQ(0, reader->SeekTo(40000));
      Pulled p = Pull();
      EXPECT_EQ(40000.0, p.start);
      EXPECT_TRUE(p.bytes + PullBytes(4096) == content.substr(40000, p.bytes.size() + 4096));
    } else {
      EXPECT_EQ(MediaSystemError(kMsCannotSeek), reader->SeekTo(40000));
      EXPECT_EQ(MediaSystemError(kMsCannotSeek), Pull().rc) << "no bytes for a position it does not know";
    }
    EXPECT_EQ(3, server.Connections());
    EXPECT_NE(std::string::npos, server.Received(2).find("Range: bytes=40000-\r\n"));
    reader->StateChange(kStateStopped);
    reader->Close();
  }
}

// With the user's proxy enabled, the probe, the reopened resource, a
// reconnecting seek and ReadAt all go through it.
TEST_F(URLReaderTest, EveryStreamUsesTheProxy) {
  testsupport::NginxServer nginx;
  ASSERT_TRUE(nginx.Start()) << nginx.Failure();
  testsupport::TinyproxyServer proxy;
  ASSERT_TRUE(proxy.Start()) << proxy.Failure();
  const std::string content = Pattern(200000);
  testsupport::WriteFileBytes(nginx.FilesDir() + "/a.bin", content);
  IPrefs* prefs = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&prefs), nullptr));
  ASSERT_EQ(0, prefs->OpenSection(W(u"proxy"), true));
  prefs->SetBool(W(u"enabled"), true);
  prefs->SetStringW(W(u"URL"), Wide(proxy.Address()));
  prefs->Release();

  auto requests = [&] {
    std::string log = proxy.Log();
    size_t n = 0;
    for (size_t at = log.find("GET http://"); at != std::string::npos; at = log.find("GET http://", at + 1)) ++n;
    return n;
  };
  ASSERT_EQ(0, Open(nginx.Url("files/a.bin")));
  EXPECT_TRUE(reader->IsSeekable()) << "the range went through the proxy";
  ASSERT_EQ(0, reader->StateChange(kStateFormatDetection));
  EXPECT_TRUE(PullBytes(1024) == content.substr(0, 1024));
  ASSERT_EQ(0, reader->SeekTo(150000));
  EXPECT_TRUE(PullBytes(1024) == content.substr(150000, 1024));
  char buffer[100];
  uint32_t read = 0;
  ASSERT_EQ(0, reader->ReadAt(5000, buffer, 100, &read));
  EXPECT_TRUE(std::string(buffer, read) == content.substr(5000, 100));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return requests() >= 4; })) << proxy.Log();
  EXPECT_EQ(4u, requests()) << "probe, whole resource, reconnect, ReadAt";
}

}  // namespace
}  // namespace urlreadertest

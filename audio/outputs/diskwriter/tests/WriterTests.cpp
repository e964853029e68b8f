// The writers: file names (cleaned, numbered instead of replaced, beside a
// local source), their settings and pages, the disk writer saving network
// streams served by nginx byte for byte, and the wave writer's files (sizes
// in the headers before and after finishing, soxi's reading, samples equal to
// the source's) as an endpoint and inside a chain. The chains are built with
// the audio system (reader, decoder, writer); a test player owns them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "audio/outputs/diskwriter/DiskWriterOutput.h"
#include "audio/outputs/diskwriter/WaveWriterOutput.h"
#include "audio/outputs/waveout/IWaveOutOutput.h"
#include "audio/system/contract/IAudioSystem.h"
#include "core/player/IChainOwner.h"
#include "framework/IExtensionHost.h"
#include "framework/foundation/ExtensionHostObject.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"
#include "ioworks/prefs/IPrefs.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/QueuedPacketPin.h"
#include "testsupport/audio/RecordingListener.h"
#include "testsupport/audio/SettingsPageDocument.h"
#include "testsupport/core/StubPlayer.h"
#include "testsupport/net/NginxServer.h"
#include "zb_test_paths.h"

namespace {

using testsupport::Narrow;
using testsupport::Wide;
using Text = TString<unsigned short>;

// Discards what the command prints and returns std::system's status, so 0 means the shell ran it
// and it succeeded.
int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
// Collects the command's standard output and strips trailing newlines and spaces, so that soxi's
// answers can be compared as plain text. The exit status is not looked at: a command that cannot
// be started gives an empty string, and one that fails shows up as a mismatch in the caller's
// comparison.
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}
// Reads four bytes lowest first, going from the highest down: A0 EA 1A 00 gives 0x1AEAA0, which is
// 1764000. The cast to uint8_t keeps a byte above 127 from being sign-extended into the upper
// bits. The caller must know that at + 4 lies within the string, so the tests assert the size
// first.
uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[at + size_t(i)]);
  return v;
}

// The rows made only of full stops check the rule that looks at the whole name: "..." becomes
// "---", while "..a" stays because one other character is enough. With replaceSpaces the space is
// turned into "_" before the check for permitted characters, and "_" passes that check.
TEST(WriterNamingTest, NamesAreCleanedAndSourceFoldersRead) {
  const struct {
    const char* name;
    bool replaceSpaces;
    const char* cleaned;
  } names[] = {
      {"AC/DC: Live?", false, "AC-DC- Live-"},
      {"AC/DC: Live?", true, "AC-DC-_Live-"},
      {"a\\b*c\"d<e>f|g\th\x01i", false, "a-b-c-d-e-f-g-h-i"},
      {"$%'-_@{}~`!#() .", false, "$%'-_@{}~`!#() ."},
      {".", false, "-"},
      {"..", false, "--"},
      {"...", false, "---"},
      {"..a", false, "..a"},
      {"", false, ""},
  };
  for (const auto& n : names) EXPECT_EQ(n.cleaned, Narrow(CleanFileName(Wide(n.name), n.replaceSpaces))) << n.name;
  EXPECT_EQ(
      "\xC3\x9C"
      "ber",
      Narrow(CleanFileName(Wide("\xC3\x9C"
                                "ber"),
                           false)));  // kept from 128 on

  const struct {
    const char* url;
    const char* folder;
  } urls[] = {
      {"file:///music/a/x.mp3", "/music/a"},
      {"file://C:\\music\\x.mp3", "C:\\music"},
      {"file://x.mp3", "."},
      {"file:///x.mp3", ""},
  };
  for (const auto& u : urls) EXPECT_EQ(u.folder, SourceFolderOf(Wide(u.url))) << u.url;
}

// The rows probe both ends of the sample rate range: 8000 and 96000 are accepted, 7999 and 96001
// refused. The last field is the signedness, which has to match the sample width: 8 bits pass only
// as unsigned, 16 bits only as signed.
TEST(WaveWriterRuleTest, FormatsItCanStoreCorrectly) {
  const struct {
    AudioFormatFields format;
    bool accepted;
  } cases[] = {
      {{FORMAT_PcmAudio, 44100, 2, 16, 0, 1}, true},
      {{FORMAT_PcmAudio, 8000, 1, 8, 0, 0}, true},
      {{FORMAT_PcmAudio, 96000, 2, 32, 0, 1}, true},
      {{FORMAT_PcmAudio, 7999, 2, 16, 0, 1}, false},
      {{FORMAT_PcmAudio, 96001, 2, 16, 0, 1}, false},
      {{FORMAT_PcmAudio, 44100, 2, 24, 0, 1}, false},
      {{FORMAT_PcmAudio, 44100, 2, 32, 1, 1}, false},  // float
      {{FORMAT_PcmAudio, 44100, 3, 16, 0, 1}, false},
      {{FORMAT_PcmAudio, 44100, 2, 8, 0, 1}, false},   // signed 8 bits: stored unsigned
      {{FORMAT_PcmAudio, 44100, 2, 16, 0, 0}, false},  // unsigned 16 bits: stored signed
      {{FORMAT_ByteStream, 0, 0, 0, 0, 0}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.accepted, WaveWriterOutput::Accepts(c.format))
        << c.format.sampleRate << " Hz, " << c.format.channels << " ch, " << c.format.bitsPerSample << " bits";
}

// A player that owns the test's chains: it answers the title information of
// what they play.
class TitlePlayer : public testsupport::StubPlayer {
 public:
  // One status serves whichever chain asks, so a test has to fill it through Entry before the
  // writer opens its file.
  PlayerStatus status;
  int GetChainInfo(PlayerStatus* out, IAudioChain*) override {
    *out = status;
    // The naming code takes a result of 0 or more as success; a negative one would leave the chain
    // without title information and so without a file.
    return 0;
  }
  // Starts from a fresh status so that an artist set for an earlier item cannot leak into the
  // next. A null title or artist is left unset, which steers the default template: title "T" with
  // artist "A" gives "A - T", the title alone gives "T".
  void Entry(const char* url, const char* title, const char* artist) {
    status = PlayerStatus();
    status.uid = 5;
    status.state = 1;
    status.info.uid = 5;
    status.info.SetUrl(Wide(url));
    if (title) status.info.SetTitle(Wide(title));
    if (artist) status.info.SetArtist(Wide(artist));
  }
};

// The IChainOwner extension a player's media chain adds to its chains.
class ChainOwner final : public ExtensionObject<ChainOwner, IChainOwner> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IChainOwner>(IID_ChainOwner)};

  // The player is kept as a plain pointer with no reference taken, so it must outlive the chain
  // that carries this extension. The fixture's player does, since the tests release their chains
  // before they return.
  ChainOwner(IQorObject* host, IPlayer* player) : ExtensionObject(host), m_player(player) {}
  IPlayer* GetOwner() override { return m_player; }

 private:
  IPlayer* m_player;
};

// Runs real chains against temporary folders. SetUp attaches to the object library and creates the
// audio system, Make creates a writer with its destination, and PlayThrough builds a chain around
// it, plays an item and stops it, after which the test reads the files left on disk. The player
// member is shared by the chains of a test: its Entry decides the title, and so the file name, of
// whatever plays next. Tests that need finer control drive the writer directly instead of calling
// PlayThrough.
class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment is prepared before Attach so that the library and the modules it loads find
    // these values from the start. Played audio goes to a file, so no sound device is needed.
    setenv("ZB2_AUDIO_SINK", ("file:" + (dir / "played.raw")).c_str(), 1);
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
    ASSERT_EQ(
        0, QorClient::CreateInstance(CLSID_AudioSystem, IID_AudioSystem, reinterpret_cast<void**>(&system), nullptr));
  }
  void TearDown() override {
    // The system goes before Detach, while the library that made it is still attached. The null
    // check matters because TearDown also runs when SetUp stopped at a failed assertion.
    if (system) system->Release();
    QorClient::Detach();
    unsetenv("QOR_LIBRARY_PATH");
    unsetenv("ZB2_AUDIO_SINK");
  }

  // The callers never release the returned pointer and use it only while they hold the object
  // itself. When the face is not there the expectation fails and null comes back, without ending
  // the test at once.
  static IModuleSettings* SettingsOf(IQorObject* object) {
    void* face = nullptr;
    EXPECT_EQ(0, object->QueryInterface(IID_ModuleSettings, &face, false, nullptr));
    return static_cast<IModuleSettings*>(face);
  }
  // The iid picks the role: the wave writer's class is asked for its endpoint face in some tests
  // and for its in-chain face in others. The destination goes through the checked setter, which
  // tries to create a file there, so dest must be an existing, writable folder. The caller
  // releases the module; writeintosourcedir keeps its default, on.
  IAudioModule* Make(const Guid& clsid, const Guid& iid, const std::string& dest) {
    IAudioModule* module = nullptr;
    EXPECT_EQ(0, QorClient::CreateInstance(clsid, iid, reinterpret_cast<void**>(&module), nullptr));
    if (module) {
      EXPECT_EQ(0, SettingsOf(module)->SetString(W(u"destpath"), Wide(dest).Chars()));
    }
    return module;
  }
  // A chain for the URL with the endpoint, owned by the test's player, and
  // the module inserted once built (when given). Plays it to its end.
  void PlayThrough(const std::string& url, IAudioModule* endpoint, IAudioModule* inserted,
                   const std::function<void(IAudioChain*)>& whilePlaying = nullptr) {
    IAudioChain* chain = system->CreateChain(false);
    ASSERT_NE(nullptr, chain);
    IExtensionHost* host = nullptr;
    ASSERT_EQ(0, chain->QueryInterface(IID_ExtensionHost, reinterpret_cast<void**>(&host), false, nullptr));
    // A writer reaches the title information through this extension, so it has to be in place
    // before playing starts. Without it OpenOutputFile returns false and no file appears.
    ASSERT_EQ(0, host->AddExtension(new ChainOwner(chain, &player)));
    EXPECT_EQ(0, chain->SetEndpoint(endpoint));
    EXPECT_EQ(0, chain->Build(Wide(url).Chars(), 1000)) << url;
    // InsertModule is given only the module and no position, so the same call serves the disk
    // writer, which saves the stream's undecoded bytes, and the wave writer, which stores samples.
    if (inserted) {
      EXPECT_EQ(0, chain->InsertModule(inserted));
    }
    // The listener is registered before Play, so the end of even a very short item cannot be
    // missed.
    QorPtr<testsupport::RecordingListener> listener = testsupport::RecordingListener::Make();
    EXPECT_EQ(0, chain->RegisterCallback(listener.Get(), 1));
    EXPECT_EQ(0, chain->Play(0.2));
    if (whilePlaying) {
      // With a callback the end is not awaited: playing is cut off as soon as the callback
      // returns, which is how a test gets a file that was stopped early.
      whilePlaying(chain);
    } else {
      EXPECT_TRUE(listener->WaitFor(kNotifyEnded, std::chrono::seconds(60))) << url;
    }
    chain->UnregisterCallback(listener.Get(), 1);
    // Stopping comes before the callers read the files, because a writer puts the real sizes into
    // its file when it is stopped.
    chain->SetState(kStateStopped);
    chain->Release();
  }

  // Serves `name`: a tone of 1.5 s in MPEG audio at kbps.
  void Serve(testsupport::NginxServer& nginx, const char* name, int kbps) {
    // Each call writes the same tone.wav over again; only the encoded file carries the given name
    // and bit rate.
    const std::string wav = media / "tone.wav";
    ASSERT_EQ(0, Shell("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 1.5 sine 440 gain -6"));
    // The bit rate sets the size: 1.5 s at 128 kbps is about 24000 bytes, at 96 kbps about 18000.
    // The test of failed writes relies on the first being larger than its limit.
    ASSERT_EQ(
        0, Shell("lame --quiet -b " + std::to_string(kbps) + " '" + wav + "' '" + nginx.FilesDir() + "/" + name + "'"));
  }

  // Has to be declared before data, whose initializer builds its path from it: members are
  // constructed in the order of their declaration.
  testsupport::ScopedHome home;
  // The user's data folder, where a file goes that its folder cannot take.
  testsupport::ScopedEnv data{"XDG_DATA_HOME", (home / "data").c_str()};
  // Scratch space for the played audio, for files under test that are no folders, and for an
  // endpoint's own output, kept apart from out so that files counted there come from the writer
  // under test.
  testsupport::ScopedTempDir dir;
  testsupport::ScopedTempDir out;
  // Holds the sources. A writer that saves beside a local source puts its file here.
  testsupport::ScopedTempDir media;
  IAudioSystem* system = nullptr;
  TitlePlayer player;
};

// Runs the same checks on both writers, since they share their settings. Values are set and
// refused on one module, saved, then loaded into a second, fresh one, so that whatever arrives
// there must have come through the saved section.
TEST_F(WriterTest, SettingsListSaveAndRefuseADestinationWithoutRoom) {
  for (const Guid* clsid : {&CLSID_DiskWriterOutput, &CLSID_WaveWriterOutput}) {
    IAudioModule* module = nullptr;
    ASSERT_EQ(0, QorClient::CreateInstance(*clsid, IID_AudioModule, reinterpret_cast<void**>(&module), nullptr));
    IModuleSettings* s = SettingsOf(module);
    PropertyList rows;
    ASSERT_EQ(0, s->EnumProperties(&rows));
    const struct {
      const char* name;
      uint32_t flags;
      const char* help;
    } listed[] = {
        {"modulename", kPropModuleInfo | kPropString, "the name of this audio component"},
        {"moduledescription", kPropModuleInfo | kPropString, "the human readable name of this audio component"},
        {"modulecopyright", kPropModuleInfo | kPropString, "the owner of the copyright of this audio component"},
        {"moduleversion", kPropModuleInfo | kPropDouble, "the revision number of this audio component"},
        {"destpath", kPropSettable | kPropString, "the directory to save files to"},
        {"destnameformat", kPropSettable | kPropString,
         "the format of the file name (as used by GetTitleString) to save files as"},
        {"writeintosourcedir", kPropSettable | kPropInt,
         "if true, if the file being written is originally from a file then write the output file into the same "
         "directory"},
        {"replacespaces", kPropSettable | kPropInt, "if true, replace spaces in the output file name with underscores"},
    };
    // The count is asserted before the loop, which would otherwise index past the rows. The loop
    // compares by position, so the order of the rows is checked too.
    ASSERT_EQ(int(std::size(listed)), rows.Count());
    for (size_t i = 0; i < std::size(listed); ++i) {
      EXPECT_EQ(listed[i].name, Narrow(rows[int(i)].name));
      EXPECT_EQ(listed[i].flags, rows[int(i)].flags) << listed[i].name;
      EXPECT_EQ(listed[i].help, Narrow(rows[int(i)].help));
    }
    Text text;
    ASSERT_EQ(0, s->GetString(W(u"destnameformat"), &text));
    EXPECT_EQ("%?(title){%?(artist){%(artist) - %(title)}{%(title)}}{%(name)}", Narrow(text));
    int32_t on = 0;
    ASSERT_EQ(0, s->GetInt(W(u"writeintosourcedir"), &on));
    EXPECT_EQ(1, on);
    ASSERT_EQ(0, s->GetInt(W(u"replacespaces"), &on));
    EXPECT_EQ(0, on);
    // A destination that is empty, missing or a file is refused and the old one kept.
    ASSERT_EQ(0, s->SetString(W(u"destpath"), Wide(out.dir).Chars()));
    testsupport::WriteFileBytes(dir / "a-file", "x");
    for (const std::string& bad : {std::string(), dir / "missing", dir / "a-file"})
      EXPECT_EQ(kErrOutOfRange, s->SetString(W(u"destpath"), Wide(bad).Chars())) << bad;
    // The refused paths must leave the last good one in place: SetDestPath assigns only after its
    // test file could be created.
    ASSERT_EQ(0, s->GetString(W(u"destpath"), &text));
    EXPECT_EQ(out.dir, Narrow(text));

    IPrefs* prefs = nullptr;
    ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&prefs), nullptr));
    ASSERT_EQ(0, prefs->OpenSection(W(u"Writer"), true));
    // Each value set here differs from its default, so a setting that was not saved or not loaded
    // would show as the default in the second module. The 7 also stands for any nonzero value,
    // which is stored as true.
    ASSERT_EQ(0, s->SetInt(W(u"writeintosourcedir"), 0));
    ASSERT_EQ(0, s->SetInt(W(u"replacespaces"), 7));
    ASSERT_EQ(0, s->SetString(W(u"destnameformat"), W(u"%(title)")));
    EXPECT_EQ(0, s->SaveSettings(prefs));
    IAudioModule* again = nullptr;
    ASSERT_EQ(0, QorClient::CreateInstance(*clsid, IID_AudioModule, reinterpret_cast<void**>(&again), nullptr));
    IModuleSettings* t = SettingsOf(again);
    EXPECT_EQ(0, t->LoadSettings(prefs));
    ASSERT_EQ(0, t->GetString(W(u"destpath"), &text));
    EXPECT_EQ(out.dir, Narrow(text));
    ASSERT_EQ(0, t->GetString(W(u"destnameformat"), &text));
    EXPECT_EQ("%(title)", Narrow(text));
    ASSERT_EQ(0, t->GetInt(W(u"writeintosourcedir"), &on));
    EXPECT_EQ(0, on);
    ASSERT_EQ(0, t->GetInt(W(u"replacespaces"), &on));
    EXPECT_EQ(0, on);  // not saved
    again->Release();
    prefs->Release();
    module->Release();
  }
}

// The first and third items share title and artist but not their bytes, so the comparison would
// notice a replaced file as well as a wrongly numbered one.
TEST_F(WriterTest, DiskWriterSavesEachStreamByteForByteUnderItsTitle) {
  testsupport::NginxServer nginx;
  ASSERT_TRUE(nginx.Start()) << nginx.Failure();
  Serve(nginx, "a.mp3", 128);
  Serve(nginx, "b.mp3", 96);
  const std::string a = testsupport::ReadFileBytes(nginx.FilesDir() + "/a.mp3");
  const std::string b = testsupport::ReadFileBytes(nginx.FilesDir() + "/b.mp3");
  ASSERT_GT(a.size(), 10000u);

  // The writer is given no extension here; ".mp3" comes from a "*.mp3" pattern of the chain's
  // modules, with the star cut off. For the third item "A - T.mp3" is refused because it exists,
  // and the next name tried is "A - T (1).mp3". The second item has no artist, so the template
  // yields its title alone.
  const struct {
    const char* file;
    const char* title;
    const char* artist;
    const std::string* bytes;
    const char* saved;
  } streams[] = {
      {"a.mp3", "T", "A", &a, "A - T.mp3"},
      {"b.mp3", "AC/DC: Live?", nullptr, &b, "AC-DC- Live-.mp3"},
      {"b.mp3", "T", "A", &b, "A - T (1).mp3"},  // the same title again: a new name
  };
  for (const auto& s : streams) {
    SCOPED_TRACE(s.saved);
    const std::string url = nginx.Url(std::string("files/") + s.file);
    player.Entry(url.c_str(), s.title, s.artist);
    IAudioModule* writer = Make(CLSID_DiskWriterOutput, IID_AudioModule, out.dir);
    // The chain needs an endpoint that takes the decoded audio. A wave writer does, and it writes
    // into dir, so its files are not among the three counted in out.
    IAudioModule* endpoint = Make(CLSID_WaveWriterOutput, IID_WaveWriterEndpoint, dir.dir);
    PlayThrough(url, endpoint, writer);
    endpoint->Release();
    writer->Release();
    const std::string saved = testsupport::ReadFileBytes(out / s.saved);
    // The sizes are compared first because they make a readable failure; the bytes are compared
    // inside EXPECT_TRUE so that a mismatch does not print the whole stream.
    EXPECT_EQ(s.bytes->size(), saved.size());
    EXPECT_TRUE(saved == *s.bytes) << "the saved bytes differ from the stream";
  }
  EXPECT_EQ(3u, testsupport::ReadFilesIn(out.dir).size());
}

// The sizes follow from the format: 44100 frames a second of 2 channels with 2 bytes each are
// 176400 bytes a second, so 10 s make 1764000 bytes and 0.5 s make 88200.
TEST_F(WriterTest, WaveWriterEndpointWritesEachItemWithItsRealSizes) {
  // Two entries of a playlist, each a file of its own.
  const struct {
    const char* name;
    const char* synth;
    const char* title;
    const char* artist;
    uint32_t dataBytes;
    const char* soxi;
    bool intoSourceDir;
  } items[] = {
      {"ten", "synth 10 sine 300", "Ten", "Tone", 1764000, "44100 2 10.00", false},
      {"short", "synth 0.5 sine 500", "Short", nullptr, 88200, "44100 2 0.50", true},  // beside its source
  };
  for (const auto& item : items) {
    SCOPED_TRACE(item.name);
    const std::string source = media / (std::string(item.name) + ".wav");
    ASSERT_EQ(0, Shell("sox -n -r 44100 -c 2 -b 16 '" + source + "' " + item.synth + " gain -6"));
    player.Entry(("file://" + source).c_str(), item.title, item.artist);
    IAudioModule* endpoint = Make(CLSID_WaveWriterOutput, IID_WaveWriterEndpoint, out.dir);
    SettingsOf(endpoint)->SetInt(W(u"writeintosourcedir"), item.intoSourceDir);
    PlayThrough("file://" + source, endpoint, nullptr);
    endpoint->Release();

    const std::string name = item.artist ? std::string(item.artist) + " - " + item.title : item.title;
    // The second item lands in the folder of its own source, where "Short.wav" and "short.wav"
    // differ only in case. The expected name therefore needs a file system that tells the two
    // apart; elsewhere the new file would be numbered.
    const std::string file = (item.intoSourceDir ? media : out) / (name + ".wav");
    const std::string written = testsupport::ReadFileBytes(file);
    // The 44 bytes are 12 for the RIFF header, 24 for the format chunk and 8 for the data chunk's
    // header. The RIFF size at offset 4 leaves out its own first 8 bytes, hence the data plus 36.
    ASSERT_EQ(44u + item.dataBytes, written.size());
    EXPECT_EQ("RIFF", written.substr(0, 4));
    EXPECT_EQ(item.dataBytes + 36, Le32(written, 4));
    EXPECT_EQ("WAVEfmt ", written.substr(8, 8));
    EXPECT_EQ(item.dataBytes, Le32(written, 40));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", std::atof(Output("soxi -D '" + file + "'").c_str()));
    EXPECT_EQ(item.soxi, Output("soxi -r '" + file + "'") + " " + Output("soxi -c '" + file + "'") + " " + seconds);
    // The samples are the source's.
    const std::string reference = testsupport::ReadFileBytes(source);
    // Taking the source's last dataBytes bytes avoids assuming how long a header sox wrote.
    EXPECT_TRUE(written.substr(44) == reference.substr(reference.size() - item.dataBytes));
  }
}

// The console log's lines of the writers from the line numbered `first` on.
std::vector<std::string> SavingStreamsLines(IConsoleLog* log, int first) {
  // The range is read once and walked up to and including the newest line. Given a number from
  // OpenLine, the walk starts with the line that was still to be filled, so the first text written
  // after that call is not lost.
  int newest = 0, count = 0;
  log->GetLineRange(&newest, &count);
  std::vector<std::string> lines;
  for (int n = first; n <= newest; ++n) {
    Text text;
    log->GetLine(text, n, nullptr);
    if (Narrow(text).rfind("Saving streams: ", 0) == 0) lines.push_back(Narrow(text));
  }
  return lines;
}

// The number of the open line, which the next text written fills.
int OpenLine(IConsoleLog* log) {
  int newest = 0, count = 0;
  log->GetLineRange(&newest, &count);
  return newest;
}

// Keeps only the nine permission bits. A path that cannot be read gives 0, which no comparison
// with 0700 accepts.
unsigned Permissions(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// A destination that is gone by the time a file is written (the saved setting names a folder since
// removed) is made again, owner-only; one that cannot be made (under a file) sends the file to the
// user's data folder. Either way the file is whole and the console log has one line about it.
TEST_F(WriterTest, AMissingFolderIsMadeOrTheFileGoesToTheUsersDataFolder) {
  IConsoleLog* log = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, reinterpret_cast<void**>(&log), nullptr));
  IPrefs* prefs = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&prefs), nullptr));
  ASSERT_EQ(0, prefs->OpenSection(W(u"Writer"), true));
  const std::string source = media / "half.wav";
  ASSERT_EQ(0, Shell("sox -n -r 44100 -c 2 -b 16 '" + source + "' synth 0.5 sine 500 gain -6"));
  // A plain file in the place of a parent folder: nothing can be made below it, whatever the
  // permissions of the user running the test.
  testsupport::WriteFileBytes(dir / "a-file", "x");
  player.Entry(("file://" + source).c_str(), "T", "A");
  const struct {
    const char* what;
    std::string destination, folder;
    const char* line;
  } cases[] = {
      {"missing", dir / "gone/saved", dir / "gone/saved", "did not exist; it was made, for its owner only"},
      {"under a file", dir / "a-file/saved", home / "data/Team Zimbrel", "/A - T.wav is written instead"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The path is written straight into the saved section and loaded, because the setter refuses a
    // folder that does not exist, while Load takes the text unchecked.
    ASSERT_EQ(0, prefs->SetStringW(W(u"destpath"), Wide(c.destination)));
    IAudioModule* endpoint = nullptr;
    ASSERT_EQ(0, QorClient::CreateInstance(CLSID_WaveWriterOutput, IID_WaveWriterEndpoint,
                                           reinterpret_cast<void**>(&endpoint), nullptr));
    ASSERT_EQ(0, SettingsOf(endpoint)->LoadSettings(prefs));
    // The source is a local file, so with this setting on the output would go beside it and the
    // destination would never be tried.
    ASSERT_EQ(0, SettingsOf(endpoint)->SetInt(W(u"writeintosourcedir"), 0));
    const int before = OpenLine(log);
    PlayThrough("file://" + source, endpoint, nullptr);
    endpoint->Release();
    EXPECT_EQ(44u + 88200u, testsupport::ReadFileBytes(c.folder + "/A - T.wav").size());
    EXPECT_EQ(0700u, Permissions(c.folder));
    const std::vector<std::string> lines = SavingStreamsLines(log, before);
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(c.line)) << lines[0];
  }
  EXPECT_EQ(0700u, Permissions(dir / "gone"));  // every folder made is owner-only
  prefs->Release();
  log->Release();
}

// A file that cannot be written to its end (here past the process's file size limit, which refuses
// a write as a full disk does) is one console line for each writer; neither writes more of it, and
// the stream plays on to its end.
TEST_F(WriterTest, AFailedWriteIsToldOnceAndTheFileWrittenNoFurther) {
  // One chain holds both writers, so a single play makes two different files fail: the saved
  // stream of about 24000 bytes and its decoded audio of roughly 264600 bytes both exceed the
  // limit.
  testsupport::NginxServer nginx;
  ASSERT_TRUE(nginx.Start()) << nginx.Failure();
  Serve(nginx, "a.mp3", 128);
  IConsoleLog* log = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, reinterpret_cast<void**>(&log), nullptr));
  const std::string url = nginx.Url("files/a.mp3");
  player.Entry(url.c_str(), "T", "A");
  IAudioModule* writer = Make(CLSID_DiskWriterOutput, IID_AudioModule, out.dir);
  IAudioModule* endpoint = Make(CLSID_WaveWriterOutput, IID_WaveWriterEndpoint, dir.dir);
  constexpr rlim_t kLimit = 16384;
  rlimit before{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &before));
  // Passing the file size limit raises SIGXFSZ, whose default action ends the process. Ignored, it
  // lets the write fail with an error, which is the case the writers have to handle.
  void (*const sigxfsz)(int) = std::signal(SIGXFSZ, SIG_IGN);
  const int first = OpenLine(log);
  rlimit limited = before;
  // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged process can
  // raise the soft one again afterwards.
  limited.rlim_cur = kLimit;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
  PlayThrough(url, endpoint, writer);
  // Undone right after playing, with the limit raised before the signal's old handling returns, so
  // that later writes of the process, the test's own included, are not cut off.
  EXPECT_EQ(0, setrlimit(RLIMIT_FSIZE, &before));
  std::signal(SIGXFSZ, sigxfsz);
  endpoint->Release();
  writer->Release();
  const std::vector<std::string> lines = SavingStreamsLines(log, first);
  ASSERT_EQ(2u, lines.size());
  for (const std::string& path : {out / "A - T.mp3", dir / "A - T.wav"}) {
    EXPECT_LE(testsupport::ReadFileBytes(path).size(), size_t{kLimit}) << path;
    // Either writer may be the first to fail, so each path is looked for in both lines. The
    // assertion on the count makes the two indexes valid.
    const bool told = lines[0].find("writing " + path + " failed") != std::string::npos ||
                      lines[1].find("writing " + path + " failed") != std::string::npos;
    EXPECT_TRUE(told) << path << ": " << lines[0] << " / " << lines[1];
  }
  log->Release();
}

// Checks the header at two moments: while the item plays, when the sizes are an estimate, and
// after an early stop, when they must match what was really written.
TEST_F(WriterTest, WaveWriterInAChainHoldsTheExpectedSizesUntilItIsFinished) {
  const std::string source = media / "ten.wav";
  ASSERT_EQ(0, Shell("sox -n -r 44100 -c 2 -b 16 '" + source + "' synth 10 sine 300 gain -6"));
  player.Entry(("file://" + source).c_str(), "In", "Chain");
  IAudioModule* writer = Make(CLSID_WaveWriterOutput, IID_WaveWriterModule, out.dir);
  SettingsOf(writer)->SetInt(W(u"writeintosourcedir"), 0);
  IAudioModule* endpoint = nullptr;
  ASSERT_EQ(
      0, QorClient::CreateInstance(CLSID_WaveOutOutput, IID_AudioModule, reinterpret_cast<void**>(&endpoint), nullptr));
  const std::string path = out / "Chain - In.wav";
  std::string header;
  // The paced sink plays in real time: while the item is being written the
  // header already holds the sizes the total time gives.
  PlayThrough("file://" + source, endpoint, writer, [&](IAudioChain*) {
    // Polls for at most 500 times 10 ms, about 5 s, until 44100 bytes of samples are there. That
    // is a quarter of a second of audio, so the 10 s item is still far from its end when the
    // header is copied.
    for (int i = 0; i < 500 && testsupport::ReadFileBytes(path).size() < 44 + 44100; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    header = testsupport::ReadFileBytes(path).substr(0, 44);
  });
  endpoint->Release();
  writer->Release();
  ASSERT_EQ(44u, header.size());
  EXPECT_EQ(1764000u + 36, Le32(header, 4));
  EXPECT_EQ(1764000u, Le32(header, 40));
  // Stopped early: finished with what was written, the samples the source's.
  const std::string written = testsupport::ReadFileBytes(path);
  ASSERT_GT(written.size(), 44u);
  const uint32_t data = Le32(written, 40);
  // The estimate must have been overwritten by the real size. That the size is also below 1764000
  // proves that the item was indeed cut short; otherwise the estimate and the real size would
  // agree and show nothing.
  EXPECT_EQ(written.size() - 44, data);
  EXPECT_EQ(data + 36, Le32(written, 4));
  EXPECT_LT(data, 1764000u);
  const std::string reference = testsupport::ReadFileBytes(source);
  EXPECT_TRUE(written.substr(44) == reference.substr(reference.size() - 1764000, data));
}

TEST_F(WriterTest, AnItemOfUnknownLengthHasEmptySizesUntilFinished) {
  // A chain that plays nothing: no total time to read.
  IAudioChain* chain = system->CreateChain(false);
  ASSERT_NE(nullptr, chain);
  IExtensionHost* host = nullptr;
  ASSERT_EQ(0, chain->QueryInterface(IID_ExtensionHost, reinterpret_cast<void**>(&host), false, nullptr));
  ASSERT_EQ(0, host->AddExtension(new ChainOwner(chain, &player)));
  player.Entry("http://radio.example/live", "Live", nullptr);
  // Created directly, not through the class factory, because the test needs Device() to open,
  // write and close without a playing chain. The AddRef is matched by the Release at the end.
  WaveWriterOutput* writer = new WaveWriterOutput();
  writer->AddRef();
  ASSERT_EQ(0, writer->SetString(W(u"destpath"), Wide(out.dir).Chars()));
  AudioFormat* cd = AudioFormat::CreatePcm(22050, 1, 8);
  // The writer takes 8-bit samples only as unsigned, so the flag is cleared before the format is
  // used.
  cd->isSigned = 0;
  ASSERT_TRUE(writer->Device().Open(chain, cd, 1.0));
  const uint8_t samples[3] = {0x80, 0x81, 0x7F};
  IPacketAllocator* pool = testsupport::PacketPool();
  AudioPacket* packet = testsupport::MakePcmPacket(pool, *cd, samples, 3);
  ASSERT_NE(nullptr, packet);
  packet->instanceId = 3;
  ASSERT_TRUE(writer->Device().Write(samples, 3, packet));
  packet->Release();
  pool->Release();
  const std::string early = testsupport::ReadFileBytes(out / "Live.wav");
  // Three samples of one byte after the 44-byte header. As the total time is unknown, the sizes
  // stay those of a file without samples: 36 for the RIFF size and 0 for the data.
  ASSERT_EQ(47u, early.size());
  EXPECT_EQ(36u, Le32(early, 4));
  EXPECT_EQ(0u, Le32(early, 40));
  EXPECT_TRUE(writer->Device().Close());
  const std::string done = testsupport::ReadFileBytes(out / "Live.wav");
  ASSERT_EQ(48u, done.size());  // an odd data chunk is padded
  // The padding byte counts in the RIFF size, 36 + 3 + 1 = 40, but not in the data chunk's own
  // size, which stays 3.
  EXPECT_EQ(40u, Le32(done, 4));
  EXPECT_EQ(3u, Le32(done, 40));
  EXPECT_EQ(1u * 22050, Le32(done, 28));  // bytes a second
  cd->Release();
  writer->Release();
  chain->Release();
}

// Drives the writer's pins by hand with two packets of different formats. Both must end up in one
// file, as two pairs of format and data chunks under a single RIFF header.
TEST_F(WriterTest, AFormatChangeInsideAnItemStartsASecondSection) {
  IAudioChain* chain = system->CreateChain(false);
  ASSERT_NE(nullptr, chain);
  IExtensionHost* host = nullptr;
  ASSERT_EQ(0, chain->QueryInterface(IID_ExtensionHost, reinterpret_cast<void**>(&host), false, nullptr));
  ASSERT_EQ(0, host->AddExtension(new ChainOwner(chain, &player)));
  player.Entry("http://radio.example/live", "Two", "Formats");
  IAudioModule* writer = Make(CLSID_WaveWriterOutput, IID_WaveWriterModule, out.dir);
  const AudioFormatFields stereo = {FORMAT_PcmAudio, 44100, 2, 16, 0, 1};
  const AudioFormatFields mono = {FORMAT_PcmAudio, 22050, 1, 16, 0, 1};
  testsupport::QueuedPacketPin upstream;
  // Only the stereo format is offered for connecting; the mono one first appears on the second
  // packet, as a change in the middle of a stream.
  upstream.Offer(stereo);
  IPacketAllocator* pool = testsupport::PacketPool();
  const std::string first(400, '\x11'), second(202, '\x22');
  for (const auto& [format, bytes] : {std::pair{stereo, first}, std::pair{mono, second}}) {
    AudioPacket* p = testsupport::MakePcmPacket(pool, format, bytes.data(), bytes.size());
    ASSERT_NE(nullptr, p);
    // Both packets carry the same id and so belong to one item. What changes between them is the
    // format alone.
    p->instanceId = 9;
    upstream.Push(p);
  }
  IAudioInputPin* in = nullptr;
  IAudioOutputPin* outPin = nullptr;
  ASSERT_EQ(0, writer->GetInput(&in, 0));
  ASSERT_EQ(0, writer->GetOutput(&outPin, 0));
  uint32_t a = 0, b = 0;
  ASSERT_EQ(0, in->CanHandle(&upstream, &a, &b));
  EXPECT_EQ(100u, a);
  ASSERT_EQ(0, in->Connect(&upstream));
  // The chain is set before the state changes to playing, because the writer needs it to get the
  // title and open the file.
  ASSERT_EQ(0, writer->SetChain(chain));
  ASSERT_EQ(0, writer->StateChange(kStatePlaying));
  AudioPacket* holder = nullptr;
  ASSERT_EQ(0, outPin->GetPacket(&holder));
  ASSERT_EQ(0, outPin->GetPacket(&holder));  // passed on as it came
  EXPECT_EQ(202u, holder->dataSize);
  ASSERT_EQ(0, writer->StateChange(kStateStopped));  // finishes the file
  holder->Release();

  const std::string w = testsupport::ReadFileBytes(out / "Formats - Two.wav");
  // Each section costs 32 bytes besides its samples: 24 for the format chunk and 8 for the data
  // header. With the 12-byte RIFF header the total is 678, and the second section starts at 12 +
  // 32 + 400 = 444.
  ASSERT_EQ(12u + 32 + 400 + 32 + 202, w.size());
  EXPECT_EQ(w.size() - 8, Le32(w, 4));
  EXPECT_EQ(400u, Le32(w, 40));  // the first section's real size
  EXPECT_EQ(44100u, Le32(w, 24));
  EXPECT_EQ("fmt ", w.substr(444, 4));
  // Offsets within the second section: the channel count follows the 8-byte chunk header and the
  // 2-byte format tag, the sample rate is at 12, and the data size at 28, after the 24-byte format
  // chunk and the data chunk's 4-byte name.
  EXPECT_EQ(1u, uint8_t(w[444 + 10]));  // one channel
  EXPECT_EQ(22050u, Le32(w, 444 + 12));
  EXPECT_EQ(202u, Le32(w, 444 + 28));
  EXPECT_EQ(first, w.substr(44, 400));
  EXPECT_EQ(second, w.substr(444 + 32));
  // The writer lets go of the chain before either of them is released.
  writer->SetChain(nullptr);
  writer->Release();
  pool->Release();
  chain->Release();
}

// One list of controls serves both pages, so their layouts have to stay alike. The names and ids
// repeat those given with the embedded pages and must be changed together with them.
TEST_F(WriterTest, EachWriterHandsOutItsSettingsPage) {
  const std::vector<testsupport::PageControl> controls = {
      {"DestPath_Title", "10,15,-10,30"},  {"PathEdit", "10,34,-110,50"},     {"BrowseButton", "-100,34,-10,50"},
      {"SameDirCheckbox", "10,55,24,69"},  {"SameDir_title", "30,57,-10,67"}, {"DestNameFormat_Title", "10,75,-10,90"},
      {"NameFormatEdit", "10,94,-10,110"},
  };
  testsupport::ExpectSettingsPage(CLSID_DiskWriterOutput, "dlgs.xml", "teamzimbrel/zimbrel2_diskwriterprefs/1.0",
                                  "DiskWriterOutput", "0,0,0,120", controls);
  testsupport::ExpectSettingsPage(CLSID_WaveWriterOutput, "dlgs.xml", "teamzimbrel/zimbrel2_wavewriterprefs/1.0",
                                  "WaveWriterOutput", "0,0,0,120", controls);
}

}  // namespace

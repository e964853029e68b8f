// End to end: MP3 files tagged by lame (version 1 only, version 2 only), by
// id3v2 and by eyeD3 (2.4 and 2.3) play through chains the audio system
// builds from its registered candidates (file reader, ID3 filter, decoder)
// into the generic output with the waveOut device and the paced file sink.
// While they play, the chain's properties show the tags those tools wrote;
// and what reaches the sink is what the same audio without tags plays as,
// so no tag byte reached the decoder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "audio/outputs/waveout/IWaveOutOutput.h"
#include "audio/system/contract/IAudioSystem.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/RecordingListener.h"
#include "testsupport/audio/SinkPlaybackTest.h"

namespace {

using Tags = std::map<std::string, std::string>;

class Id3Playback : public audiotest::SinkPlaybackTest {
 protected:
  static int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
  // 1.2 s of a chord, encoded by lame with the given options.
  std::string Encode(const std::string& name, const std::string& options) {
    const std::string wav = media / (name + ".wav"), mp3 = media / (name + ".mp3");
    EXPECT_EQ(0, Run("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 1.2 sine 440 sine 660 gain -8"));
    EXPECT_EQ(0, Run("lame --quiet -b 128 " + options + " '" + wav + "' '" + mp3 + "'"));
    return mp3;
  }
  // Plays the file to its end; the chain's tag properties read while it
  // played, and the bytes the sink got (trailing silence removed).
  std::string Play(const std::string& path, Tags* tags) {
    std::remove(sink.c_str());
    chain = system->CreateChain(false);
    IAudioModule* endpoint = nullptr;
    EXPECT_EQ(0, QorClient::CreateInstance(CLSID_WaveOutOutput, IID_AudioModule, reinterpret_cast<void**>(&endpoint),
                                           nullptr));
    EXPECT_EQ(0, chain->SetEndpoint(endpoint));
    endpoint->Release();
    EXPECT_EQ(0, chain->Build(testsupport::Wide("file://" + path).Data(), 1000));
    QorPtr<testsupport::RecordingListener> listener = testsupport::RecordingListener::Make();
    EXPECT_EQ(0, chain->RegisterCallback(listener.Get(), 1));
    EXPECT_EQ(0, chain->Play(0.5));
    IModuleProperties* props = nullptr;
    chain->QueryInterface(IID_ModuleProperties, reinterpret_cast<void**>(&props), false, nullptr);
    for (const char* name : {"title", "artist", "album", "year", "genre", "comment"}) {
      TString<unsigned short> value;
      if (props && props->GetString(testsupport::Wide(name).Data(), &value) == 0)
        (*tags)[name] = testsupport::Narrow(value);
    }
    EXPECT_TRUE(listener->WaitFor(kNotifyEnded, std::chrono::seconds(20))) << path;
    chain->UnregisterCallback(listener.Get(), 1);
    chain->SetState(kStateStopped);
    chain->Release();
    chain = nullptr;
    std::string played = SinkWhenClosed();
    while (!played.empty() && played.back() == '\0') played.pop_back();
    return played;
  }

  // The file's bytes without their tags (a version 2 tag at the start, a
  // version 1 tag in the last 128 bytes), as a copy beside it.
  std::string Untagged(const std::string& path) {
    std::string bytes = testsupport::ReadFileBytes(path);
    if (bytes.size() >= 10 && bytes.compare(0, 3, "ID3") == 0) {
      size_t size = 0;
      for (int i = 6; i < 10; ++i) size = (size << 7) | (uint8_t(bytes[size_t(i)]) & 0x7F);
      bytes.erase(0, 10 + size);
    }
    if (bytes.size() >= 128 && bytes.compare(bytes.size() - 128, 3, "TAG") == 0) bytes.resize(bytes.size() - 128);
    const std::string out = path + ".untagged.mp3";
    testsupport::WriteFileBytes(out, bytes);
    return out;
  }

  // The sink's file once the device has closed it: its writes are buffered
  // until then, and the device closes on its own thread after the stop.
  std::string SinkWhenClosed() {
    std::string played = testsupport::ReadFileBytes(sink);
    for (int quiet = 0, waited = 0; quiet < 5 && waited < 100; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::string again = testsupport::ReadFileBytes(sink);
      quiet = again.size() == played.size() ? quiet + 1 : 0;
      played.swap(again);
    }
    return played;
  }

  testsupport::ScopedTempDir media;
};

TEST_F(Id3Playback, TaggedFilesShowTheirTagsAndPlayAsTheAudioAlone) {
  const std::string plain = Encode("plain", "");
  Tags none;
  const std::string reference = Play(plain, &none);
  ASSERT_GT(reference.size(), 44100u) << "the untagged file played";
  EXPECT_EQ(0u, none.size());

  auto copy = [&](const std::string& name) {
    const std::string to = media / (name + ".mp3");
    EXPECT_EQ(0, Run("cp '" + plain + "' '" + to + "'"));
    return to;
  };
  const std::string lameFields =
      "--tt 'Lame Title' --ta 'Lame Artist' --tl 'Lame Album' --ty 1999 --tg Rock "
      "--tc 'Lame comment'";
  const std::string eyeFields = "-t 'Eye Title' -a 'Eye Artist' -A 'Eye Album' -Y 2002 -G Jazz -c 'Eye comment'";
  struct Case {
    const char* what;
    std::string file;
    Tags expected;
  } const cases[] = {
      {"lame --id3v1-only",
       Encode("lame1", "--id3v1-only " + lameFields),
       {{"title", "Lame Title"},
        {"artist", "Lame Artist"},
        {"album", "Lame Album"},
        {"year", "1999"},
        {"genre", "Rock"},
        {"comment", "Lame comment"}}},
      {"lame --id3v2-only",
       Encode("lame2", "--id3v2-only " + lameFields),
       {{"title", "Lame Title"},
        {"artist", "Lame Artist"},
        {"album", "Lame Album"},
        {"year", "1999"},
        {"genre", "Rock"},
        {"comment", "Lame comment"}}},
      {"id3v2",
       [&] {
         std::string f = copy("id3v2");
         EXPECT_EQ(0,
                   Run("id3v2 -t 'Id Title' -a 'Id Artist' -A 'Id Album' -y 2001 -g 17 -c 'Id comment' '" + f + "'"));
         return f;
       }(),
       {{"title", "Id Title"},
        {"artist", "Id Artist"},
        {"album", "Id Album"},
        {"year", "2001"},
        {"genre", "Rock"},
        {"comment", "Id comment"}}},
      // eyeD3 writes 2.4 by default, its date as a 2.4 frame that is not read.
      {"eyeD3 2.4",
       [&] {
         std::string f = copy("eyed3_24");
         EXPECT_EQ(0, Run("eyeD3 --encoding latin1 " + eyeFields + " '" + f + "'"));
         return f;
       }(),
       {{"title", "Eye Title"},
        {"artist", "Eye Artist"},
        {"album", "Eye Album"},
        {"genre", "Jazz"},
        {"comment", "Eye comment"}}},
      // Converted to 2.3, eyeD3 drops the date it kept as a 2.4 frame.
      {"eyeD3 2.3 UTF-16",
       [&] {
         std::string f = copy("eyed3_23");
         EXPECT_EQ(0, Run("eyeD3 --to-v2.3 --encoding utf16 " + eyeFields + " '" + f + "'"));
         return f;
       }(),
       {{"title", "Eye Title"},
        {"artist", "Eye Artist"},
        {"album", "Eye Album"},
        {"genre", "Jazz"},
        {"comment", "Eye comment"}}},
  };
  const std::string plainBytes = testsupport::ReadFileBytes(plain);
  for (const Case& c : cases) {
    Tags shown;
    const std::string played = Play(c.file, &shown);
    EXPECT_EQ(c.expected, shown) << c.what;
    // The same audio without its tags: the untagged file itself when the
    // tool tagged a copy of it, else the file with its tags cut off.
    const std::string untagged = Untagged(c.file);
    Tags ignored;
    const std::string alone = testsupport::ReadFileBytes(untagged) == plainBytes ? reference : Play(untagged, &ignored);
    EXPECT_TRUE(played == alone) << c.what << ": " << played.size() << " bytes played, " << alone.size()
                                 << " without tags";
  }
}

}  // namespace

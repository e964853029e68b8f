// What the DSP filter suites share: the framework bound (BoundTest), the
// audio system's pool, a preference section of the test's own, a filter
// wired to a queued upstream pin, and samples of every accepted format.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "testsupport/audio/AudioTestSupport.h"
#include "testsupport/audio/QueuedPacketPin.h"

namespace dsptest {

inline AudioFormatFields Pcm(int rate, int channels, int bits, bool isFloat, bool isSigned = true) {
  return {FORMAT_PcmAudio, rate, channels, bits, uint8_t(isFloat), uint8_t(isSigned)};
}

// Every format the filters process, stereo at 44.1 kHz.
inline std::vector<AudioFormatFields> AcceptedFormats(int channels = 2) {
  return {Pcm(44100, channels, 8, false, true),  Pcm(44100, channels, 8, false, false),
          Pcm(44100, channels, 16, false, true), Pcm(44100, channels, 16, false, false),
          Pcm(44100, channels, 32, true),        Pcm(44100, channels, 64, true)};
}

inline std::string FormatName(const AudioFormatFields& f) {
  return std::string(f.isFloat    ? "float"
                     : f.isSigned ? "s"
                                  : "u") +
         std::to_string(f.bitsPerSample) + "x" + std::to_string(f.channels);
}

// frames of uniform noise at the given fraction of full scale.
inline std::vector<uint8_t> Noise(const AudioFormatFields& f, int frames, uint32_t seed, double level = 0.5) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> u(-level, level);
  const int samples = frames * f.channels;
  std::vector<uint8_t> bytes(size_t(samples) * size_t(f.bitsPerSample / 8));
  for (int i = 0; i < samples; ++i) {
    const double v = u(random);
    uint8_t* p = bytes.data() + size_t(i) * size_t(f.bitsPerSample / 8);
    if (f.isFloat && f.bitsPerSample == 32) {
      float s = float(v);
      std::memcpy(p, &s, 4);
    } else if (f.isFloat) {
      std::memcpy(p, &v, 8);
    } else if (f.bitsPerSample == 16) {
      int16_t s = int16_t(std::lrint(v * 32767));
      uint16_t w = f.isSigned ? uint16_t(s) : uint16_t(s + 32768);
      std::memcpy(p, &w, 2);
    } else {
      int8_t s = int8_t(std::lrint(v * 127));
      *p = f.isSigned ? uint8_t(s) : uint8_t(s + 128);
    }
  }
  return bytes;
}

class DspTest : public audiotest::BoundTest {
 protected:
  void SetUp() override {
    BoundTest::SetUp();
    pool = testsupport::PacketPool();
    ASSERT_NE(nullptr, pool);
  }
  void TearDown() override {
    if (pool) pool->Release();
    pool = nullptr;
    BoundTest::TearDown();
  }
  // A fresh accessor on a section of the test's own preferences.
  QorPtr<IPrefs> Section(const char16_t* path) {
    IPrefs* prefs = nullptr;
    EXPECT_EQ(kOk,
              QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&prefs), nullptr));
    EXPECT_EQ(kOk, prefs->OpenSection(W(path), true));
    return QorPtr<IPrefs>(prefs);
  }
  static TArray<double>* List(TArray<double>& list, const std::vector<double>& values) {
    list.RemoveAll();
    for (double v : values) list.Append(v);
    return &list;
  }
  // Writes a complete band layout into the section.
  static void WriteBands(IPrefs* prefs, const std::vector<double>& widths, const std::vector<double>& centres,
                         const std::vector<double>& gains) {
    TArray<double> list;
    prefs->SetLong(W(u"NumBands"), int32_t(gains.size()));
    prefs->SetDoubleList(W(u"BandWidth"), *List(list, widths));
    prefs->SetDoubleList(W(u"Frequency"), *List(list, centres));
    prefs->SetDoubleList(W(u"Gain"), *List(list, gains));
  }
  // Pushes the bytes as one packet of the format into the pin.
  void Queue(testsupport::QueuedPacketPin& pin, const AudioFormatFields& f, const std::vector<uint8_t>& bytes) {
    pin.Push(testsupport::MakePcmPacket(pool, f, bytes.data(), bytes.size()));
  }
  // The bytes of the next packet the module's output hands out; the answer
  // in *rc.
  static std::vector<uint8_t> Pull(IAudioModule* module, int* rc = nullptr, AudioPacket** keep = nullptr) {
    IAudioOutputPin* out = nullptr;
    module->GetOutput(&out, 0);
    AudioPacket* packet = nullptr;
    int answer = out->GetPacket(&packet);
    if (rc) *rc = answer;
    std::vector<uint8_t> bytes;
    if (packet) bytes.assign(packet->data, packet->data + packet->dataSize);
    if (keep) {
      *keep = packet;
    } else if (packet) {
      packet->Release();
    }
    return bytes;
  }
  static void Connect(IAudioModule* module, IAudioOutputPin* upstream) {
    IAudioInputPin* in = nullptr;
    ASSERT_EQ(kOk, module->GetInput(&in, 0));
    ASSERT_EQ(kOk, in->Connect(upstream));
  }
  static IModuleSettings* Settings(IAudioModule* module) {
    void* face = nullptr;
    module->QueryInterface(IID_ModuleSettings, &face, false, nullptr);
    return static_cast<IModuleSettings*>(face);
  }

  IPacketAllocator* pool = nullptr;
};

}  // namespace dsptest

// The contract every IOutputDevice keeps, as a parameterised suite: a device
// library instantiates it with a maker of its device and a format it plays
//
//   INSTANTIATE_TEST_SUITE_P(waveOut, OutputDeviceContract,
//                            ::testing::Values(OutputDeviceCase{"waveOut", &MakeDevice, {...}, 1.2}));
//
// The maker runs on the test's thread; the device it answers has count 0.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "audio/system/contract/AudioPacket.h"
#include "audio/system/genericout/IOutputDevice.h"
#include "platform/Event.h"

// Exercises an audio output device purely through its interface. Each test gets a fresh device and
// format from its case, and the tests that need an open device open it themselves. Free space
// compared with buffer size is the main measure: equal means nothing is queued. Teardown closes
// the device in whatever state the test left it, so Close has to cope with a device already
// closed.
struct OutputDeviceCase {
  const char* name;
  IOutputDevice* (*make)();
  AudioFormatFields format;  // a format the device plays
  double bufferSeconds;
};

// GoogleTest finds this by argument lookup and prints the name for a parameter; otherwise it would
// dump the struct's raw bytes.
inline void PrintTo(const OutputDeviceCase& c, std::ostream* os) { *os << c.name; }

class OutputDeviceContract : public ::testing::TestWithParam<OutputDeviceCase> {
 protected:
  void SetUp() override {
    device = GetParam().make();
    ASSERT_NE(nullptr, device);
    // The maker's device starts at count 0, so this takes the reference that TearDown releases.
    device->AddRef();
    format = AudioFormat::Create(GetParam().format);
  }
  void TearDown() override {
    device->Close();
    device->Release();
    format->Release();
  }
  void OpenIt() {
    ASSERT_TRUE(device->Open(nullptr, format, GetParam().bufferSeconds));
    ASSERT_GT(device->GetBufferSize(), 0u);
  }
  uint32_t Frame() const { return uint32_t(format->bitsPerSample * format->channels / 8); }
  // Silence worth about `bytes`, whole frames.
  std::vector<uint8_t> Silence(uint32_t bytes) const {
    // The division rounds down to whole frames: with 4-byte frames, 10 bytes become 8. Unsigned
    // samples are silent at their midpoint, hence 0x80.
    return std::vector<uint8_t>(bytes / Frame() * Frame(), format->isSigned ? 0 : 0x80);
  }

  IOutputDevice* device = nullptr;
  AudioFormat* format = nullptr;
};

TEST_P(OutputDeviceContract, HasNoInterfaceOfItsOwn) {
  // Starts non-null so that the check below proves the device cleared it.
  void* face = this;
  EXPECT_EQ(kErrUnknownType, device->QueryInterface(IID_ModuleSettings, &face, true, nullptr));
  EXPECT_EQ(nullptr, face);
}

TEST_P(OutputDeviceContract, CloseOfAClosedDeviceIsHarmless) {
  device->Close();
  device->Close();
  OpenIt();
  EXPECT_TRUE(device->Close());
  device->Close();
}

TEST_P(OutputDeviceContract, OpenedDeviceDescribesItsFormat) {
  EXPECT_GT(device->CanHandle(format), 0);
  OpenIt();
  EXPECT_EQ(format->channels, device->GetChannels());
  EXPECT_EQ(format->sampleRate, device->GetSampleRate());
  EXPECT_EQ(format->sampleRate * int32_t(Frame()), device->GetBytesPerSecond());
  EXPECT_FALSE(device->FormatDiffers(format));
  EXPECT_EQ(device->GetBufferSize(), device->GetFreeSpace());
  EXPECT_TRUE(device->SetVolume(0.5));
  EXPECT_TRUE(device->SetBalance(-0.5));
}

TEST_P(OutputDeviceContract, WrittenAudioIsQueuedUntilAFlush) {
  OpenIt();
  const uint32_t size = device->GetBufferSize();
  // Play is not called here, so only the flush can be what gives the space back.
  std::vector<uint8_t> half = Silence(size / 2);
  EXPECT_TRUE(device->Write(half.data(), uint32_t(half.size()), nullptr));
  EXPECT_LT(device->GetFreeSpace(), size);
  EXPECT_TRUE(device->Flush());
  EXPECT_EQ(size, device->GetFreeSpace());
}

TEST_P(OutputDeviceContract, DrainWithTheStopEventSetReturnsAtOnce) {
  OpenIt();
  std::vector<uint8_t> some = Silence(device->GetBufferSize() / 2);
  ASSERT_TRUE(device->Write(some.data(), uint32_t(some.size()), nullptr));
  ASSERT_TRUE(device->Play());
  // Manual reset keeps the event set however often Drain looks at it.
  platform::Event stop(platform::EventReset::Manual, platform::EventStart::Set);
  device->Drain(&stop);  // returns: what it answers is the device's
  EXPECT_TRUE(device->Pause());
  EXPECT_TRUE(device->Flush());
  EXPECT_EQ(device->GetBufferSize(), device->GetFreeSpace());
}

TEST_P(OutputDeviceContract, DrainPlaysOutWhatIsQueued) {
  OpenIt();
  // At 176400 bytes per second this is 8820 bytes, or 2205 frames of 4 bytes.
  std::vector<uint8_t> some = Silence(uint32_t(device->GetBytesPerSecond() / 20));  // 50 ms
  ASSERT_TRUE(device->Write(some.data(), uint32_t(some.size()), nullptr));
  ASSERT_TRUE(device->Play());
  // With no stop event, nothing can cut the wait short, so the whole buffer must be free
  // afterwards.
  EXPECT_TRUE(device->Drain(nullptr));
  EXPECT_EQ(device->GetBufferSize(), device->GetFreeSpace());
}

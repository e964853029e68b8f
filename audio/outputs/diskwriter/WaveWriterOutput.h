// WaveWriterOutput: writes decoded PCM to RIFF WAVE files, one per item
// (instance id), named like the disk writer's files with the extension
// ".wav". One object serves two uses:
// - an endpoint: the device of a GenericOutput, so the chain writes the item
//   to a file instead of playing it, as fast as it decodes;
// - an in-chain module after the decoder, writing every PCM packet on its way
//   to the endpoint.
//
// A file is one RIFF chunk of sections, each a "fmt " chunk and a "data"
// chunk (a format change inside an item on the module path starts a new
// section). While a file is written its headers carry the expected sizes
// (from the chain's "totaltime"), and the real ones once it is finished.
// Formats it writes: integer PCM of 8 bits unsigned or 16 or 32 bits signed
// (the forms WAVE files store), 1 or 2 channels, 8000 to 96000 Hz; others are
// refused rather than written with the wrong sign.
//
// Threading: the endpoint path is called from the GenericOutput's playback
// thread and the module path from the thread that pulls the chain; the module
// lock (m_core.lock) guards the file and the settings.
//
// Ownership: created with count 0, one count for all faces.
#pragma once

#include <memory>
#include <string>

#include "audio/outputs/diskwriter/IWaveWriterOutput.h"
#include "audio/outputs/diskwriter/WriterNaming.h"
#include "audio/system/genericout/IOutputDevice.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "framework/foundation/ExtensionHostObject.h"

class WaveWriterOutput;

// The device face of a writer (IOutputDevice's slots and IAudioModule's
// cannot share one table: both have a Flush).
class WaveWriterDevice final : public ForwardingFace<WaveWriterOutput, IOutputDevice> {
 public:
  using ForwardingFace::ForwardingFace;
  int GetString(const unsigned short* name, TString<unsigned short>* out) override;
  int GetInt(const unsigned short* name, int32_t* out) override;
  int GetDouble(const unsigned short* name, double* out) override;
  int EnumProperties(PropertyList* list) override;
  int SetString(const unsigned short* name, const unsigned short* value) override;
  int SetInt(const unsigned short* name, int32_t value) override;
  int SetDouble(const unsigned short*, double) override { return kErrNotFound; }
  int LoadSettings(IPrefs* prefs) override;
  int SaveSettings(IPrefs* prefs) override;
  int SendMessage(const unsigned short*, int32_t) override { return kOk; }
  int CanHandle(AudioFormat* format) override;
  int32_t RateFormat(AudioFormat* format) override {
    return format ? (format->sampleRate + 1) * format->bitsPerSample : 0;
  }
  bool WriteBlocks() override { return true; }
  bool Open(IAudioChain* chain, AudioFormat* format, double bufferSeconds) override;
  bool Close() override;
  bool FormatDiffers(AudioFormat* format) override;
  bool ChangeFormat(AudioFormat*) override { return false; }
  int32_t GetChannels() override;
  int32_t GetSampleRate() override;
  int32_t GetBytesPerSecond() override;
  uint32_t GetBufferSize() override { return 0; }
  bool Play() override { return true; }
  bool Pause() override { return true; }
  bool Flush() override { return true; }
  bool Drain(platform::Event*) override { return true; }
  uint32_t GetFreeSpace() override { return 0; }
  bool SetVolume(double) override { return true; }
  bool SetBalance(double) override { return true; }
  bool Write(const uint8_t* data, uint32_t length, AudioPacket* packet) override;
  int32_t GetRealTimePriority(bool) override { return kPriorityLowest; }
};

class WaveWriterOutput final : public AudioModule<WaveWriterOutput, IAudioModule> {
 public:
  static void* DeviceFaceOf(WaveWriterOutput* self) { return static_cast<IOutputDevice*>(&self->m_device); }
  static constexpr Face kFaces[] = {
      {&IID_ModuleProperties, &DeviceFaceOf},
      {&IID_ModuleSettings, &DeviceFaceOf},
      Face::Of<IAudioModule>(IID_WaveWriterModule),
      Face::Of<IAudioModule>(IID_AudioModule),
  };
  static const PropertyTable<WaveWriterOutput> kProperties;

  WaveWriterOutput();

  // The writer's format rule.
  static bool Accepts(const AudioFormatFields& format);

  // IAudioModule
  int StateChange(int32_t state) override;
  int Scan(int32_t) override { return kOk; }

  // What the device face does (WaveWriterDevice).
  IOutputDevice& Device() { return m_device; }
  int GetString(const unsigned short* name, TString<unsigned short>* out);
  int GetInt(const unsigned short* name, int32_t* out);
  int GetDouble(const unsigned short* name, double* out);
  int EnumProperties(PropertyList* list);
  int SetString(const unsigned short* name, const unsigned short* value);
  int SetInt(const unsigned short* name, int32_t value);
  int LoadSettings(IPrefs* prefs);
  int SaveSettings(IPrefs* prefs);
  bool Open(IAudioChain* chain, AudioFormat* format);
  bool Close();
  bool FormatDiffers(AudioFormat* format);
  const AudioFormatFields& Format() const { return m_format; }
  bool Write(const uint8_t* data, uint32_t length, AudioPacket* packet);

  int PlaybackPropertyError() const { return kOk; }
  std::string CurrentPath();  // the file being written ("" when none), for tests

  WriterSettings m_settings;  // under m_core.lock

 protected:
  int InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) override;
  int InputConnect(IAudioOutputPin* upstream) override;
  int OutputGetPacket(AudioPacket** holder) override;
  int OutputGetFormats(AudioFormatList* list) override;
  int OutputSetFormat(AudioFormat* format) override;
  int OutputConnect(IAudioInputPin* downstream) override;

 private:
  static const PropertyRow<WaveWriterOutput> kRows[];
  // A file named and opened without the lock (naming calls out), with the
  // total time the chain gives.
  struct NewFile {
    platform::NativeFile file;
    std::string path;
    double totalSeconds = 0;
  };
  bool PrepareFile(const WriterSettings& settings, NewFile* made);
  // The item's file for a new instance id, when one is to be started: made
  // outside the lock and kept when the instance is still the one written.
  void StartFileFor(uint32_t instance, std::unique_ptr<WriterSettings> settings);
  // Under the lock.
  void InstallFile(NewFile* made);
  void FinishFile();
  void StartSection(const AudioFormatFields& next, double secondsLeft);
  void Append(const uint8_t* data, uint32_t length);
  // A write of the file failed: the file is written no further and its path is kept for the console
  // log (under the lock); TellWriteFailure reports it once the lock is left.
  void WriteFailed();
  void TellWriteFailure();
  bool WriteSectionHeader(const AudioFormatFields& format, uint64_t dataBytes);
  bool WriteRiffHeader(uint64_t riffSize);
  uint64_t ExpectedBytes(const AudioFormatFields& format, double seconds) const;

  IAudioOutputPin* m_upstream = nullptr;
  IAudioInputPin* m_downstream = nullptr;
  AudioFormatFields m_format{FORMAT_PcmAudio, 0, 0, 0, 0, 0};
  bool m_haveInstance = false;
  uint32_t m_instance = 0;
  uint64_t m_dataBytes = 0;      // of the current section
  uint64_t m_sectionStart = 12;  // file offset of the current "fmt " chunk
  platform::NativeFile m_file;
  std::string m_path;
  bool m_writeFailed = false;  // of the open file
  std::string m_unreported;    // the file whose failure the console log is yet to be told
  WaveWriterDevice m_device{this};
};

IAudioModule* CreateWaveWriter();
// A new writer answered through its device face (count 0); null when memory ran out.
IOutputDevice* CreateWaveWriterDevice();

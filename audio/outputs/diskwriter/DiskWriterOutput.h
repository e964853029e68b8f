// DiskWriterOutput: the module that saves the undecoded byte stream of a
// network item while it plays. It sits between the stream reader and the
// decoder: every packet the decoder pulls passes through unchanged, and its
// bytes are appended to the current output file. A new file is started
// whenever the packets' instance id changes, named through WriterNaming.h
// with the extension of the chain's decoder ("A - T.mp3").
//
// Threading: GetPacket runs on the thread that pulls the chain, StateChange on
// the thread that changes the chain's state; the module lock (m_core.lock)
// guards the file, the instance id and the settings.
//
// Ownership: created with count 0; the chain and the pins it is connected to
// are not counted. The file is closed when the instance id changes, when the
// chain stops and when the module goes.
#pragma once

#include <string>

#include "audio/outputs/diskwriter/IDiskWriterOutput.h"
#include "audio/outputs/diskwriter/WriterNaming.h"
#include "audio/system/modulebase/AudioModuleBase.h"

class DiskWriterOutput final : public AudioModule<DiskWriterOutput, IStreamReader, TableSettings<DiskWriterOutput>> {
 public:
  static constexpr Face kFaces[] = {
      Face::Of<IAudioModule>(IID_DiskWriterOutput),  Face::Of<IAudioModule>(IID_AudioModule),
      Face::Of<IStreamReader>(IID_StreamReader),     Face::Of<IModuleSettings>(IID_ModuleProperties),
      Face::Of<IModuleSettings>(IID_ModuleSettings),
  };
  static const PropertyTable<DiskWriterOutput> kProperties;

  DiskWriterOutput();

  int StateChange(int32_t state) override;
  int Scan(int32_t) override { return kOk; }
  // IStreamReader: the writer is no reader of its own, but stands in the
  // reader's place for the decoder, whose format probe puts the reader back
  // where it began (so the probed bytes pass, and are saved, once playing).
  // The stream operations go to the upstream reader unchanged.
  int CanRead(const unsigned short*, uint32_t*, uint32_t*) override { return kErrUnimplemented; }
  int GetScanCost(const unsigned short*) override { return kErrUnimplemented; }
  int Open(const unsigned short*) override { return kErrUnimplemented; }
  int Close() override { return kErrUnimplemented; }
  int GetLength(int64_t* length, int64_t* length2) override;
  int ReadAt(int64_t offset, void* buffer, uint32_t length, uint32_t* read) override;
  bool IsSeekable() override;
  int GetPosition(int64_t* position) override;
  int SeekTo(int64_t position) override;

  int LoadSettings(IPrefs* prefs) override;
  int SaveSettings(IPrefs* prefs) override;
  int PlaybackPropertyError() const { return kOk; }

  // The file being written ("" when none), for tests.
  std::string CurrentPath();

  WriterSettings m_settings;  // under m_core.lock

 protected:
  int InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) override;
  int InputConnect(IAudioOutputPin* upstream) override;
  int OutputGetPacket(AudioPacket** holder) override;
  int OutputGetFormats(AudioFormatList* list) override;
  int OutputSetFormat(AudioFormat* format) override;
  int OutputConnect(IAudioInputPin* downstream) override;

 private:
  static const PropertyRow<DiskWriterOutput> kRows[];
  void CloseFile();  // under the lock
  IStreamReader* Upstream() const;

  IAudioOutputPin* m_upstream = nullptr;
  IAudioInputPin* m_downstream = nullptr;
  bool m_haveInstance = false;
  uint32_t m_instance = 0;
  platform::NativeFile m_file;
  std::string m_path;
};

IAudioModule* CreateDiskWriter();

// CDRaw: the stream reader of audio CD tracks (see ICDRaw.h). It finds the
// track in the disc's table of contents, chooses one of two ways of reaching
// the drive (the drive's own control path, or SCSI command blocks through the
// pass-through; the one that worked last is tried first), and reads raw
// sectors ahead of playback on a thread of its own into an EventRingBuffer,
// from which the output pin hands out 1024-byte packets of 16-bit stereo PCM
// at 44100 Hz.
//
// Threading: the chain's thread calls StateChange, Open, Close, Seek, Flush
// and the properties; the endpoint's playback thread calls GetPacket; the
// reading thread runs from the chain leaving state 1 (stopped) into 2, 3 or 5
// until it returns there. Locks, always taken in this order:
//   m_stateLock   serialises StateChange (starting and joining the thread);
//                 never held by the pin or the thread
//   m_core.lock   the module lock: properties, settings, packet flags, the
//                 byte position and packet production. GetPacket holds it
//                 while it waits on the ring; Seek takes it first, so the
//                 packet after a seek is always the one that carries flag 4
//   m_seekLock    the next sector, the seek count, the ring's Clear and its
//                 aborted flag, and every store into the ring
//   m_deviceLock  the access methods: opening, closing, every drive command
// The reading thread takes the device lock for one read and the seek lock
// for one store, never both, and waits for ring space under neither: a Seek
// never waits for a thread that waits for the consumer.
//
// Seeks while reading: every Seek counts m_seekCount up under the seek lock.
// The thread notes the count with each chunk it reads and stores the chunk
// only while the count is unchanged, so no sector read before a seek reaches
// the ring once Seek has returned. At the end of the track (or after a read
// failure) the thread marks the ring's end and waits: a Seek makes it read on
// from the new place.
//
// Ownership: created with count 0 by the library's class object; the last
// Release stops the thread, releases the drive and, when settings were
// loaded, saves them into the accessor kept from LoadSettings.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/sources/zb2_audio_cd_extractor/AspiAccess.h"
#include "audio/sources/zb2_audio_cd_extractor/ICDRaw.h"
#include "audio/sources/zb2_audio_cd_extractor/IoctlAccess.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "audio/system/modulebase/EventRingBuffer.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/TString.h"
#include "platform/Event.h"
#include "platform/Thread.h"

class CDRaw final : public AudioModule<CDRaw, IStreamReader, TableSettings<CDRaw>, IFileTypes> {
 public:
  static constexpr Face kFaces[] = {
      Face::Of<IStreamReader>(IID_CDRaw),
      Face::Of<IAudioModule>(IID_AudioModule),
      Face::Of<IStreamReader>(IID_StreamReader),
      Face::Of<IModuleSettings>(IID_ModuleProperties),
      Face::Of<IModuleSettings>(IID_ModuleSettings),
      Face::Of<IFileTypes>(IID_FileTypes),
  };
  static const PropertyTable<CDRaw> kProperties;

  // Settings' defaults and the sizes of the data.
  static constexpr int32_t kDefaultSectorsAtOnce = 26;
  static constexpr uint32_t kPacketBytes = 1024;
  static constexpr uint32_t kBytesPerSecond = 176400;  // 44100 frames of 2 × 16 bits
  // The ring holds four chunks (less the slot that always stays empty).
  static constexpr int32_t kRingChunks = 4;

  CDRaw();
  ~CDRaw();

  // IAudioModule
  int StateChange(int32_t state) override;
  int Scan(int32_t) override { return ScanAllowed(); }
  int Seek(double time, int32_t mode, bool flush) override;
  int Flush() override;

  // IStreamReader
  int CanRead(const unsigned short* url, uint32_t* score1, uint32_t* score2) override;
  int GetScanCost(const unsigned short* url) override;
  int Open(const unsigned short* url) override;
  int Close() override;
  int GetLength(int64_t* length, int64_t* length2) override;
  int ReadAt(int64_t, void*, uint32_t, uint32_t* read) override;
  bool IsSeekable() override { return true; }
  int GetPosition(int64_t*) override { return kErrNotImplemented; }
  int SeekTo(int64_t) override { return kErrNotImplemented; }

  // IModuleSettings: the table's, and the accessor kept for the save at the end.
  int LoadSettings(IPrefs* prefs) override;

  // IFileTypes
  int GetFileTypes(FileTypeList* list) override;
  int GetMimeTypes(FileTypeList* list) override;

  // Every row decides its own rule for the stopped state (some listed as
  // playback-only answer in every state).
  int PlaybackPropertyError() const { return kOk; }

 protected:
  int OutputGetPacket(AudioPacket** holder) override;
  int OutputGetFormats(AudioFormatList* list) override;
  int OutputSetFormat(AudioFormat*) override { return kOk; }
  int OutputConnect(IAudioInputPin* downstream) override;

 private:
  // The piece of the track the thread reads next.
  struct Chunk {
    uint32_t sector = 0;
    uint32_t count = 0;
    uint64_t seekCount = 0;
  };

  // Open's steps.
  int FindTrack(const std::string& drive, int32_t track);
  bool ChooseMethod(const std::string& drive);
  void ReleaseMethod();  // device lock held

  // Reading.
  void StartReading();
  void StopReading();
  static unsigned ReadMain(void* self);
  void ReadLoop();
  bool TakeChunk(uint32_t chunkSectors, Chunk* chunk);
  int64_t ReadChunk(const Chunk& chunk, uint8_t* buffer);
  void FailChunk(const Chunk& chunk);
  bool StoreChunk(const Chunk& chunk, const uint8_t* bytes, int64_t length);
  bool WaitForSeek();
  void MarkEnd();  // seek lock held

  // The properties' rules.
  bool TrackOpen() const { return m_track >= 0; }
  int StateError() const;
  int GetTotalTime(PropertyValue& v) const;
  int GetDataLength(PropertyValue& v) const;
  int SetSectorsAtOnce(int32_t value);
  int SaveTo(IPrefs* prefs);

  static const PropertyRow<CDRaw> kRows[];

  AudioFormat* m_format = nullptr;  // fixed: PCM 44100 Hz, 2 channels, 16 bits, signed
  IAudioInputPin* m_downstream = nullptr;

  // The open track (-1: none), written by Open and Close.
  static constexpr int32_t kNoTrack = -1;
  std::atomic<int32_t> m_track{kNoTrack};
  std::atomic<uint32_t> m_trackStart{0};
  std::atomic<uint32_t> m_trackSectors{0};
  // From the last ".cda" URL (module lock): its path and its drive.
  TString<unsigned short> m_cdaPath;
  std::string m_drive;

  // Module lock.
  uint64_t m_bytePosition = 0;  // bytes handed out since reading started or the last seek
  uint32_t m_packetFlags = 0;   // kPacketFirst / kPacketLast sent, kPacketAfterSeek pending
  uint32_t m_streamId = 0;
  uint32_t m_instanceId = 0;

  // Settings: atomic, since Open (device lock) writes the method it chose.
  std::atomic<bool> m_useAspi{false};
  std::atomic<uint8_t> m_readType{kNoReadType};
  std::atomic<int32_t> m_sectorsAtOnce{kDefaultSectorsAtOnce};
  IPrefs* m_prefs = nullptr;  // counted; the accessor LoadSettings was given
  bool m_settingsLoaded = false;

  // Device lock.
  IoctlAccess m_ioctl;
  AspiAccess m_aspi;
  CdAccessMethod* m_method = nullptr;  // the one Open chose; null while closed

  // Seek lock.
  uint32_t m_nextSector = 0;
  uint64_t m_seekCount = 0;
  bool m_endMarked = false;
  bool m_failed = false;       // the thread gave up at m_nextSector
  bool m_threadAlive = false;  // the thread still reads (it may be waiting for a seek)

  CriticalSection m_stateLock;
  CriticalSection m_seekLock;
  CriticalSection m_deviceLock;
  std::atomic<bool> m_reading{false};
  std::atomic<int> m_readError{kOk};  // the code the thread left when a read failed
  uint32_t m_threadSectors = 0;       // the chunk size the running thread was started with
  std::unique_ptr<platform::Thread> m_thread;
  EventRingBuffer m_ring{0};
  platform::Event m_stop{platform::EventReset::Auto};
  platform::Event m_seeked{platform::EventReset::Auto};
};

// A new reader with count 0; null when memory ran out.
IAudioModule* CreateCDRaw();

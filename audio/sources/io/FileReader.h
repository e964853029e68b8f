// FileReader: the stream reader for "file://" URLs, the first module of every
// chain built for a local or network-share file. The decoder pulls the file as
// 1024-byte byte-stream packets through the output pin, or reads it through
// the IStreamReader operations. With "readbufferenabled" a read-ahead thread of
// the reader's own keeps an EventRingBuffer filled, so a slow disk or share
// does not starve playback.
//
// Threading: the chain's thread calls StateChange, Open, Close, SeekTo and the
// properties; the playback thread calls GetPacket, ReadAt, GetPosition and
// SeekTo (decoders seek); the read-ahead thread runs from the chain leaving
// state 1 (stopped) until it returns there. Locks, always taken in this order:
//   m_stateLock     serialises StateChange (starting and joining the thread);
//                   never held by the pin or the thread
//   m_core.lock     the properties lock: settings, ids, packet flags and packet
//                   production. GetPacket holds it while it waits on the ring,
//                   so property calls wait during a stall; SeekTo takes it so a
//                   seek never lands in the middle of a packet
//   m_fileLock      the file, its position, the open path and the consumed
//                   counter
//   m_ringLock      every store into the ring, its Clear and its aborted flag
// The read-ahead thread takes only m_fileLock (for one read) and m_ringLock
// (for one store), never both and never while it waits for ring space, so a
// seek from the playback thread cannot wait on a thread that waits on it.
//
// Seeks while reading ahead: every SeekTo counts m_seekCount up under the file
// and ring locks. The thread notes the count with each chunk it reads and
// stores the chunk only while the count is unchanged, under the ring lock; so
// no byte read before a seek reaches the ring once SeekTo has returned.
//
// Ownership: created with count 0 by the library's class object; the last
// Release stops the thread and closes the file. Packets are counted for the
// caller's holder; the byte-stream format is the reader's, counted per packet.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/system/modulebase/EventRingBuffer.h"
#include "audio/sources/io/IFileReader.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/TString.h"
#include "platform/Event.h"
#include "platform/Thread.h"

// True when the path names a file on another computer: "\\host\..." or
// "\\?\UNC\host\..." ("\" or "/" as separators), unless host is "localhost",
// "127.0.0.1" or this computer's name (all without regard to case).
bool IsRemotePath(const unsigned short* path);

class FileReader final : public AudioModule<FileReader, IStreamReader, TableSettings<FileReader>> {
 public:
  static constexpr Face kFaces[] = {
      Face::Of<IAudioModule>(IID_AudioModule),       Face::Of<IStreamReader>(IID_StreamReader),
      Face::Of<IStreamReader>(IID_FileReader),       Face::Of<IModuleSettings>(IID_ModuleProperties),
      Face::Of<IModuleSettings>(IID_ModuleSettings),
  };
  static const PropertyTable<FileReader> kProperties;

  FileReader();
  ~FileReader();

  // IAudioModule
  int StateChange(int32_t state) override;
  int Seek(double time, int32_t mode, bool flush) override;

  // IStreamReader
  int CanRead(const unsigned short* url, uint32_t* score1, uint32_t* score2) override;
  int GetScanCost(const unsigned short* url) override;
  int Open(const unsigned short* url) override;
  int Close() override;
  int GetLength(int64_t* length, int64_t* length2) override;
  int ReadAt(int64_t offset, void* buffer, uint32_t length, uint32_t* read) override;
  bool IsSeekable() override { return true; }
  int GetPosition(int64_t* position) override;
  int SeekTo(int64_t position) override;

 protected:
  int OutputGetPacket(AudioPacket** holder) override;
  int OutputGetFormats(AudioFormatList* list) override;
  int OutputSetFormat(AudioFormat*) override { return kOk; }
  int OutputConnect(IAudioInputPin* downstream) override;

 private:
  static unsigned ReadAheadMain(void* self);
  void ReadAhead();
  // Starts the thread with the current buffer settings; false when it could
  // not be had (the reader then reads directly).
  bool StartReadAhead();
  void StopReadAhead();
  // The file size, or kNoSize when no file is open or it cannot be had.
  static constexpr int64_t kNoSize = -1;
  int64_t FileSize();
  bool ReadingAhead() const { return m_readingAhead && m_core.state != kStateFormatDetection; }
  // The properties' own rules.
  int GetUrl(TString<unsigned short>* out);
  double WarmUpTime();
  static int GetStreamDataLength(FileReader& reader, PropertyValue& value);
  int SetBufferSize(int32_t value);
  int SetBufferChunk(int32_t value);

  static const PropertyRow<FileReader> kRows[];

  AudioFormat* m_format = nullptr;
  IAudioInputPin* m_downstream = nullptr;
  uint32_t m_packetFlags = 0;  // kPacketFirst / kPacketLast delivered, kPacketAfterSeek pending

  TFile m_file;
  TString<unsigned short> m_path;  // what followed "file://"; empty when nothing is open
  CriticalSection m_stateLock;
  CriticalSection m_fileLock;
  CriticalSection m_ringLock;
  int64_t m_consumed = 0;  // file offset of the next byte the pin hands out while reading ahead
  std::atomic<uint64_t> m_seekCount{0};

  bool m_bufferEnabled = false;
  int32_t m_bufferSize = 262144;
  int32_t m_bufferChunk = 65536;
  uint32_t m_streamId = 0;
  uint32_t m_instanceId = 0;

  std::unique_ptr<platform::Thread> m_thread;
  int32_t m_threadChunk = 0;  // the chunk size the running thread was started with
  EventRingBuffer m_ring{0};
  platform::Event m_stop{platform::EventReset::Auto};
  // Set by SeekTo: wakes the thread from its wait at the end of the file, so
  // reading resumes at once rather than at the next poll.
  platform::Event m_resume{platform::EventReset::Auto};
  std::atomic<bool> m_readingAhead{false};
  // Guarded by m_ringLock: the ring is aborted because the thread reached the
  // end of the file (or ended), and whether the thread still runs. A seek
  // re-opens the ring only for a running thread: otherwise the pin would wait
  // for bytes nobody stores.
  bool m_endMarked = false;
  bool m_threadAlive = false;
};

// A new reader with count 0; null when memory ran out.
IAudioModule* CreateFileReader();

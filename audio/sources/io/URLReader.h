// URLReader: the stream reader for network URLs ("http://", "ftp://",
// "raw://"), the first module of a chain built for one. Open learns whether
// the server serves byte ranges (a probe for the first byte), then the pin
// hands the decoder 1024-byte byte-stream packets. A buffering thread reads
// the network ahead into an EventRingBuffer and holds playback back until the
// ring is filled to "prebuffer"; or, with "diskbuffer" and a known length, it
// downloads the whole stream into a cache file that serves seeks. The last
// 8192 bytes received stay in a StreamHistory, so short seeks backwards need
// no new connection. The station's title, genre and web page come from the
// response headers; the audiocast channel rides along on the connection.
//
// Never frozen by a server: every read from the network waits in rounds that
// watch the reader's abort event, and one that hears nothing for
// kSilenceLimitMs (by the platform's millisecond clock) ends with "SoundIO"
// entry 0. Stop, Close, a reconnect and destruction set the abort event before
// they join the buffering thread; the prebuffer wait ends at the abort event
// and after kPrebufferTimeoutMs. Every stream the reader opens (the probe, a
// reconnect, ReadAt's) gets the user's proxy settings from the media core and
// the abort event.
//
// The cache file is made fresh (mkstemp, mode 0600) in a folder of the
// temporary directory that only this user can enter, named "zbrstrm." and six
// characters; a stream longer than kMaxCacheBytes is buffered in the ring
// instead. Close deletes it.
//
// Threading: the chain's threads call StateChange, Open, Close, SeekTo and the
// properties; the playback thread calls GetPacket, ReadAt, GetPosition and
// SeekTo (decoders seek); the buffering thread runs from a start (or, when
// caching on disk, from Open) until it is stopped. Locks, taken in this order:
//   m_stateLock    Open, Close, StateChange and reconnecting seeks: the thread's
//                  start and stop. The prebuffer wait holds it; a stop sets the
//                  abort event before it asks for it, so the wait ends.
//   m_pinLock      what the pin hands out: position, history, rewind, packet
//                  flags, the ring's reading side and the cache reader.
//                  GetPacket holds it while it waits on the ring.
//   m_streamLock   the stream in use (the thread holds it for one read).
// m_core.lock, the properties lock, is a leaf: settings, the header snapshot,
// the URL and the channel's polls; it is never held while waiting. The
// buffering thread takes only m_streamLock.
//
// Ownership: created with count 0 by the library's class object; the last
// Release stops the thread, closes the stream and deletes the cache file.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/sources/io/AudiocastChannel.h"
#include "audio/sources/io/IFileReader.h"
#include "audio/sources/io/StreamHistory.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "audio/system/modulebase/EventRingBuffer.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/TString.h"
#include "platform/Event.h"
#include "platform/File.h"
#include "platform/Thread.h"
#include "stream/INetStream.h"

class URLReader final : public AudioModule<URLReader, IStreamReader, TableSettings<URLReader>> {
 public:
  static constexpr Face kFaces[] = {
      Face::Of<IAudioModule>(IID_AudioModule),       Face::Of<IStreamReader>(IID_StreamReader),
      Face::Of<IStreamReader>(IID_URLReader),        Face::Of<IModuleSettings>(IID_ModuleProperties),
      Face::Of<IModuleSettings>(IID_ModuleSettings),
  };
  static const PropertyTable<URLReader> kProperties;
  // The rows listed while no stream is open.
  static const PropertyTable<URLReader> kClosedListing;

  static constexpr int32_t kPacketBytes = 1024;
  static constexpr int32_t kNetworkReadBytes = 4096;
  static constexpr int32_t kMinBufferSize = 8192;
  static constexpr int64_t kForwardReadLimit = 16384;
  static constexpr uint32_t kSilenceLimitMs = 30000;
  static constexpr uint32_t kPrebufferTimeoutMs = 30000;
  static constexpr int64_t kMaxCacheBytes = int64_t(1) << 30;

  URLReader();
  ~URLReader();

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
  bool IsSeekable() override { return m_seekable; }
  int GetPosition(int64_t* position) override;
  int SeekTo(int64_t position) override;

  // IModuleSettings: the audiocast channel polls before a string is answered;
  // the listing depends on whether a stream is open.
  int GetString(const unsigned short* name, TString<unsigned short>* out) override;
  int EnumProperties(PropertyList* list) override;

  // The reader's own rules answer its playback-only rows (an open stream), so
  // the module base's rule for them does not apply.
  int PlaybackPropertyError() const { return kOk; }

 protected:
  int OutputGetPacket(AudioPacket** holder) override;
  int OutputGetFormats(AudioFormatList* list) override;
  int OutputSetFormat(AudioFormat*) override { return kOk; }
  int OutputConnect(IAudioInputPin* downstream) override;

 private:
  // How a read from the network ended.
  enum class Got { Data, Ended, Aborted, Failed };
  struct Received {
    Got got;
    int32_t count;  // Data: bytes (> 0)
    int code;       // Failed: the code
  };
  // One read of up to size bytes: waits for data in rounds that watch the
  // abort event, and fails with "SoundIO" entry 0 after kSilenceLimitMs
  // without a byte.
  Received Receive(INetStream* stream, void* buffer, int32_t size);
  // The code of a "Stream" position in this process.
  int StreamCode(StreamErrorIndex index);
  // The stream's failure as the pin answers it: a dropped or closed
  // connection is "SoundIO" entry 0.
  int PinError(int code);

  // Whether a new stream reports its progress to the metadata channel (the
  // reader's own connection does) and goes through the user's proxy.
  enum class Channel { kNone, kMetadata };
  enum class Route { kDirect, kUserProxy };
  // A new stream with the abort event, the channel and the route asked for;
  // null when none can be had.
  INetStream* NewStream(Channel channel, Route route);
  void ApplyProxy(INetStream* stream);
  // Copies what the properties answer of the current connection.
  void SnapshotHeaders(INetStream* stream);
  void NoteStreamOpen(INetStream* stream);

  // The buffering thread.
  static unsigned BufferingMain(void* self);
  void Buffering();
  bool StartThread(int32_t ringSize);
  void StopThread();
  void WaitForPrebuffer(double level);

  // Reading for the pin (m_pinLock held).
  int32_t Read(uint8_t* buffer, int32_t count);
  int32_t ReadDirect(uint8_t* buffer, int32_t count);
  int32_t ReadCache(uint8_t* buffer, int32_t count);
  int SkipForward(int64_t distance);
  int Reconnect(int64_t target);
  int Connect(int64_t start, int64_t offset);
  void ResumeConnection();

  // The cache file.
  bool OpenCache();
  void CloseCache();

  // Property rules.
  int GetUrl(TString<unsigned short>* out);
  int GetHeader(const TString<unsigned short>& primary, bool hasPrimary, const TString<unsigned short>& fallBack,
                bool hasFallBack, TString<unsigned short>* out);
  int GetBufferLevel(double* out);
  int GetDataLength(int32_t* out, bool available);
  int SetBufferSize(int32_t value);
  int SetPrebuffer(double value);

  static const PropertyRow<URLReader> kRows[];

  AudioFormat* m_format = nullptr;
  IAudioInputPin* m_downstream = nullptr;
  IErrorStrings* m_errors = nullptr;  // the module core's
  int m_disconnected;                 // "SoundIO" entry 0
  int m_unknownSize;                  // "SoundIO" entry 1

  CriticalSection m_stateLock;
  CriticalSection m_pinLock;
  CriticalSection m_streamLock;

  // Guarded by m_streamLock (and, for the swap of a reconnect, m_pinLock too).
  INetStream* m_stream = nullptr;  // counted
  std::unique_ptr<AudiocastChannel> m_channel;  // exists while a URL is open

  // Guarded by m_pinLock; m_position is also read alone.
  std::atomic<int64_t> m_position{0};  // -1 after a failed reconnect
  uint32_t m_packetFlags = 0;
  StreamHistory m_history;
  int32_t m_rewind = 0;  // 0 or negative: how far behind the newest received byte the pin is
  platform::NativeFile m_cacheReader;

  // Set by Open (under every lock), read anywhere.
  TString<char> m_url;
  std::atomic<bool> m_open{false};
  std::atomic<bool> m_seekable{false};
  std::atomic<int64_t> m_contentLength{kNetUnknownLength};  // of the whole resource
  std::atomic<int64_t> m_connectionOffset{0};

  // Properties (m_core.lock).
  int32_t m_bufferSize = 65536;
  double m_prebuffer = 0.75;
  bool m_diskBuffer = false;
  uint32_t m_streamId = 0;
  uint32_t m_instanceId = 0;
  TString<unsigned short> m_urlText;
  TString<unsigned short> m_icyTitle, m_icyGenre, m_icyUrl, m_castName, m_castGenre, m_castUrl;
  bool m_hasIcyTitle = false, m_hasIcyGenre = false, m_hasIcyUrl = false;
  bool m_hasCastName = false, m_hasCastGenre = false, m_hasCastUrl = false;

  // The buffering thread and what it shares.
  std::unique_ptr<platform::Thread> m_thread;
  EventRingBuffer m_ring{0};
  platform::Event m_stop{platform::EventReset::Auto};
  platform::Event m_abort{platform::EventReset::Manual};
  platform::Event m_cacheGrew{platform::EventReset::Auto};
  std::atomic<bool> m_buffering{false};   // the pin takes data from the ring or the cache file
  std::atomic<bool> m_inPrebuffer{false};
  std::atomic<bool> m_finished{false};    // the network stream reached its end
  std::atomic<bool> m_threadAlive{false};
  std::atomic<bool> m_streamOpen{false};  // the stream in use is open
  std::atomic<bool> m_diskCaching{false};
  std::atomic<int> m_storedError{0};
  std::atomic<int64_t> m_received{0};  // bytes received on the current connection
  std::atomic<int64_t> m_cacheSize{0};  // bytes written to the cache file
  platform::NativeFile m_cacheWriter;    // the thread's
  std::string m_cachePath;
};

// A new reader with count 0; null when memory ran out.
IAudioModule* CreateURLReader();

// AudiocastChannel: the client side of the UDP side channel on which some
// streaming servers send stream metadata. The URL reader makes one per open
// URL and sets it as its streams' progress callback:
//
//   state 13 (connected, request not yet built): a UDP socket is bound next to
//     the TCP connection (its local address, local port + 1, trying up to 11
//     ports) and announced in the request header "x-audiocast-udpport";
//   state 11 (the request was answered): the response's "x-audiocast-udpport"
//     names the server's port; the socket is connected to the TCP peer's
//     address at that port.
//
// Poll, called before the reader answers a string property, registers once
// data has arrived ("x-audiocast-udpport: <port>" with its zero byte),
// receives pending datagrams, keeps their "x-audiocast-" fields,
// acknowledges "x-audiocast-udpseqnr" with "x-audiocast-ack: <number>", and
// after 120 s without datagrams sends a one-byte keep-alive. Time is the
// platform's millisecond clock (MilliClockNow), so tests step it by hand.
//
// Safety: only datagrams from the server's address and announced port count;
// anything else that reaches the socket is read and dropped. At most
// kMaxFields names are kept and at most kMaxDatagramsPerPoll datagrams read
// per Poll, so a flood can neither grow memory nor hold a property call.
//
// Threading: OnProgress runs on the thread inside the stream's Open, Poll on
// whichever thread asks the reader for a string property; one lock of the
// channel's own keeps them apart.
//
// Ownership: the reader owns the channel; destruction closes the socket. The
// streams are not kept: each OnProgress works on the stream it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/foundation/CriticalSection.h"
#include "platform/Socket.h"
#include "stream/INetStreamProgress.h"

// The "x-audiocast-" fields of one datagram, in order: each line ended by LF
// whose text before its first ':' (less trailing blanks) begins with
// "x-audiocast-" (without regard to case) gives that name and the text after
// the ':' (less leading blanks). Lines without ':' and text after the last LF
// give nothing.
void ForEachAudiocastField(const char* bytes, size_t count,
                           const std::function<void(std::string name, std::string value)>& field);

class AudiocastChannel final : public INetStreamProgress {
 public:
  static constexpr int kPortsTried = 11;
  static constexpr uint32_t kKeepAliveMs = 120000;
  static constexpr int kDatagramBytes = 512;
  static constexpr int kMaxFields = 64;
  static constexpr int kMaxDatagramsPerPoll = 64;

  using Field = std::pair<std::string, std::string>;

  AudiocastChannel() = default;
  ~AudiocastChannel();
  AudiocastChannel(const AudiocastChannel&) = delete;
  AudiocastChannel& operator=(const AudiocastChannel&) = delete;

  void OnProgress(int32_t state, const char* text, INetStream* stream) override;
  // transferred: the bytes the reader has received from the stream. Whether a
  // field was stored by this poll.
  bool Poll(int64_t transferred);

  std::vector<Field> Fields() const;
  // The bound UDP port (0 when none) and the server's port (0 unknown).
  uint16_t LocalPort() const;
  uint16_t ServerPort() const;

 private:
  void Announce(INetStream* stream);
  void Connect(INetStream* stream);
  void SendText(const std::string& text);
  void Store(std::string name, std::string value);
  void Acknowledge();
  void CloseSocket();

  mutable CriticalSection m_lock;
  platform::SocketFd m_socket = platform::kNoSocket;
  platform::Ipv4Endpoint m_server;  // port 0: unknown
  uint32_t m_lastActivity = 0;
  bool m_registered = false;
  std::vector<Field> m_fields;
};

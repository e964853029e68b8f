// INetStreamProgress: the callback through which a network stream tells what its Open is doing.
//
// The number passed is the stream's state; the text is the phase that runs from that moment on. A
// number is reported just before its phase begins, so a client that reacts to a moment recognises it
// by number: 13 comes once an HTTP connection is made and before its request is built, 11 once a read
// request was answered (or an FTP retrieval begins).
//
// Threading: called synchronously on the thread inside INetStream::Open, never from another thread.
//
// Ownership: the stream keeps the pointer without counting it; the caller keeps the callback alive
// while it is set. A plain table of one operation: no QueryInterface, no count.
#pragma once

#include <cstdint>

class INetStream;

// The states, by the moment each is reported.
enum NetStreamState : int32_t {
  kNetStateResolving = 1,          // the host's address is looked up
  kNetStateConnecting = 2,         // a connection is being made
  kNetStateSending = 3,            // the HTTP request goes out
  kNetStateWaiting = 4,            // the answer is awaited (HTTP response, FTP greeting)
  kNetStateRedirected = 6,         // an HTTP redirect is followed
  kNetStateLoggingIn = 7,          // FTP user and password
  kNetStateFindingFile = 8,        // FTP: to the file's directory, before a retrieval
  kNetStateChangingDirectory = 9,  // FTP: to the file's directory, before a store
  kNetStateNegotiating = 10,       // FTP: the data connection is set up
  kNetStateRetrieving = 11,        // the data starts to come (HTTP GET answered, FTP RETR)
  kNetStateSendingFile = 12,       // the data may go out (HTTP PUT answered, FTP ALLO or STOR)
  kNetStateConnected = 13,         // HTTP: connected, the request is about to be prepared
};

class INetStreamProgress {
 public:
  virtual void OnProgress(int32_t state, const char* text, INetStream* stream) = 0;  // 0

 protected:
  ~INetStreamProgress() = default;
};

// The text of the phase a state begins; "" for a number no phase begins with. The phases are listed
// in their own order: each state begins the phase listed one place before its number.
inline const char* NetStreamStateText(int32_t state) {
  static const char* const kPhases[] = {
      "resolving host address",
      "connecting to host",
      "sending request",
      "waiting for response",
      "resending request",
      "redirected",
      "logging in",
      "finding requested file",
      "changing to destination directory",
      "negotiating data connection",
      "retrieving file",
      "sending file",
      "preparing request",
  };
  int phase = state - 1;
  return phase >= 0 && phase < static_cast<int>(sizeof kPhases / sizeof kPhases[0]) ? kPhases[phase] : "";
}

// INetFetchProgress: what INetStream::FetchToFile tells while it copies a URL into a file.
//
// Threading: called synchronously on the thread inside FetchToFile, after every piece written.
//
// Ownership: borrowed for the length of the call, not counted. A plain table of one operation: no
// QueryInterface, no count.
#pragma once

#include <cstdint>

class INetFetchProgress {
 public:
  // 0: bytes written so far, and the content length (-1 when unknown).
  virtual void OnBytes(int64_t bytesSoFar, int64_t contentLength) = 0;

 protected:
  ~INetFetchProgress() = default;
};

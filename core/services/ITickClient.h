// ITickClient: what the ticker calls once a second.
//
// Threading: called on the ticker thread with the ticker's lock held, so no
// client is added or removed while a round runs; a client takes its own locks
// inside (the order is ticker lock, then the client's lock).
//
// Ownership: the ticker does not count its clients: a client removes itself
// (ITicker SetClient) before it goes away.
//
// No GUID and no QueryInterface: a plain operation table.
#pragma once

class ITickClient {
 public:
  virtual void Tick() = 0;  // 0

 protected:
  ~ITickClient() = default;
};

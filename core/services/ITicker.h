// ITicker: the process-wide one-second ticker of the media core (handed out
// by the MediaCore class under IID_Ticker). Its thread calls every client
// (ITickClient.h) once a second: a tick is due one second after the end of
// the previous round.
//
// Threading: SetClient may be called from any thread; it waits for a round in
// progress. Ticks run on the ticker thread (below normal priority).
//
// Ownership: counted; the last Release stops and joins the thread (unless it
// runs on the ticker thread itself). Clients are not counted.
//
// Answers: QueryInterface -15 for every identifier; SetClient 0, -6 adding a
// listed client, -5 removing an unlisted one.
#pragma once

#include "core/services/ITickClient.h"
#include "framework/IQorObject.h"

// {F26829B0-3D16-40E7-9FD6-A83333B89988}
inline constexpr Guid IID_Ticker = {0xF26829B0, 0x3D16, 0x40E7, {0x9F, 0xD6, 0xA8, 0x33, 0x33, 0xB8, 0x99, 0x88}};

class ITicker : public IQorObject {
 public:
  virtual int SetClient(ITickClient* client, bool add) = 0;  // 3

 protected:
  ~ITicker() = default;
};

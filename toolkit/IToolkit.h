// IToolkit: the toolkit's GUI thread, the loop that runs on it and the request that ends it; and the
// class that serves every toolkit object.
//
// Threading: Init and Run are called on the GUI thread (the thread that called Init first); Quit
// from any thread. The loop waits on the display connection and on a queue of posted items (calls,
// quit requests, numbered messages) and runs posted calls on the GUI thread in the order they were
// posted.
//
// Ownership: the toolkit object is one per loaded library; its count only counts.
//
// Answers: QueryInterface answers -15 for every interface ID (keep the interface creation handed
// out). Slots after the three IQorObject slots:
//   3 Init(unused)   0; 1 when already initialised (the GUI thread stays the first one)
//   4 Run()          the exit code: Quit's code, 0 when the last window closed; kErrNotInitialized
//                    (-13) before Init; kErrInvalidParameter (-9) on another thread than the GUI
//                    thread. Returns only when no toolkit window is left; may be called again.
//   5 Shutdown()     0; does nothing else
//   6 Quit(code)     0 once the request is posted; kErrNotInitialized (-13) before Init
//   7 Post(call, arg)  0 once call(arg) is queued to run on the GUI thread, in its turn with the other
//                    posted items, while the loop (or a loop nested in it) runs; kErrNotInitialized
//                    (-13) before Init; kErrInvalidParameter (-9) for a null call; kErrOutOfMemory.
//                    This is how another library has work done on the GUI thread (the launcher hands
//                    a second start's command line over this way). A call still queued when the loop
//                    has ended runs only if the loop runs again: what arg points to must stay valid as
//                    long as the toolkit library is loaded, or the call must find out it is stale.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"

// {086FE20A-9F52-44DA-B3DB-EE87864D1939}
inline constexpr Guid CLSID_Tovrin = {0x086FE20A, 0x9F52, 0x44DA, {0xB3, 0xDB, 0xEE, 0x87, 0x86, 0x4D, 0x19, 0x39}};
// {7C8E6860-3A16-47D0-A33C-B50636FAFEC1}
inline constexpr Guid IID_Toolkit = {0x7C8E6860, 0x3A16, 0x47D0, {0xA3, 0x3C, 0xB5, 0x06, 0x36, 0xFA, 0xFE, 0xC1}};

class IToolkit : public IQorObject {
 public:
  virtual int Init(int32_t unused) = 0;
  virtual int Run() = 0;
  virtual int Shutdown() = 0;
  virtual int Quit(int32_t code) = 0;
  virtual int Post(void (*call)(void* arg), void* arg) = 0;

 protected:
  ~IToolkit() = default;
};

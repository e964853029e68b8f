// IAudioSystem: the entry point of the audio library (class AudioSystem,
// registered as "zimbrel audio system"): audio chains, the modules of each
// category, the default endpoint, and through the class object the packet
// pool and the silent endpoint.
//
// Threading: any thread may call any slot. The default endpoint is read and
// written under the object's lock (CreateDefaultEndpoint holds it while it
// creates the module); CreateChain and the GetNext... operations keep no
// shared state. The pool has its own lock.
//
// Ownership: CreateChain's chain and every module handed out are counted once
// for the caller. The GetNext... walks take over the module passed in: it is
// released whenever another (or none) is answered.
//
// Class object (the library's factory): CreateInstance(IID_AudioSystem) the
// IAudioSystem face, (IID_PacketAllocator) the pool, (IID_DummyOutput) a new
// DummyOutput as its IAudioModule, (IID_AudioMixer) a new mixer; any other
// identifier -15, out of memory -3.
#pragma once

#include "audio/system/contract/IAudioChain.h"
#include "audio/system/contract/IAudioModule.h"
#include "audio/system/contract/IPacketAllocator.h"

// {56C9F896-6289-4C9A-A2B9-1C692B9BB879}
inline constexpr Guid CLSID_AudioSystem = {0x56C9F896, 0x6289, 0x4C9A, {0xA2, 0xB9, 0x1C, 0x69, 0x2B, 0x9B, 0xB8, 0x79}};
// {97B66169-2421-4189-B853-75F9E283CDA1}
inline constexpr Guid IID_AudioSystem = {0x97B66169, 0x2421, 0x4189, {0xB8, 0x53, 0x75, 0xF9, 0xE2, 0x83, 0xCD, 0xA1}};
// {84F1B2A1-2AC3-43A0-8384-70B780CEADC8} a new DummyOutput
inline constexpr Guid IID_DummyOutput = {0x84F1B2A1, 0x2AC3, 0x43A0, {0x83, 0x84, 0x70, 0xB7, 0x80, 0xCE, 0xAD, 0xC8}};

class IAudioSystem : public IQorObject {
 public:
  // QueryInterface answers -15 for every identifier.
  virtual IAudioChain* CreateChain(bool withFilters) = 0;  // 3: null when it cannot be made
  // 4..8: the next module of the category after classId (module null: the
  // first); module null at the end. Always 0.
  virtual int GetNextDecoder(IAudioModule** module, Guid* classId) = 0;       // 4
  virtual int GetNextEndpoint(IAudioModule** module, Guid* classId) = 0;      // 5
  virtual int GetNextStreamReader(IAudioModule** module, Guid* classId) = 0;  // 6: as IStreamReader
  virtual int GetNextFilter(IAudioModule** module, Guid* classId) = 0;        // 7
  virtual int GetNextWriter(IAudioModule** module, Guid* classId) = 0;        // 8
  virtual int SetDefaultEndpoint(const Guid& classId) = 0;                    // 9: 0
  virtual int GetDefaultEndpoint(Guid* classId) = 0;                          // 10: 0
  virtual int CreateDefaultEndpoint(IAudioModule** module) = 0;               // 11: 0, -5 none at all

 protected:
  ~IAudioSystem() = default;
};

// IExtension: the face an extension hands to its host (IExtensionHost.h).
// Its first three slots act on the host; its own count keeps the extension
// alive while the host holds it.
#pragma once

#include "framework/foundation/Guid.h"

// The face an extension hands to its host; it has no interface ID of its own
// (the host asks for it by the ID given to CreateExtension).
class IExtension {
 public:
  virtual int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) = 0;  // 0: forwarded to outer
  virtual int AddRef() = 0;                                                               // 1: forwarded to outer
  virtual int Release() = 0;                                                              // 2: forwarded to outer
  virtual void* GetInterface(const Guid& iid) = 0;  // 3: own interfaces, not counted; null when none
  virtual int OwnAddRef() = 0;                      // 4
  virtual int OwnRelease() = 0;                     // 5: deletes the extension at 0

 protected:
  ~IExtension() = default;
};

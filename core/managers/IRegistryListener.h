// IRegistryListener: what a player or playlist manager tells about its
// names: added, removed or renamed.
//
// Threading: called on the thread that changed the registry, with the
// registry's lock held (so it sees the registry as the change left it and
// must not wait for another thread that uses the registry).
//
// Ownership: the manager does not count its listeners: a listener removes
// itself before it goes away. The names are the manager's, valid for the
// call.
//
// No GUID and no QueryInterface: a plain operation table.
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"

enum RegistryChange : int32_t { kRegistryAdded = 0, kRegistryRemoved = 1, kRegistryRenamed = 2 };

class IRegistryListener {
 public:
  // 0: newName is empty for kRegistryAdded and kRegistryRemoved.
  virtual void OnRegistryChanged(int32_t change, const TString<unsigned short>& name,
                                 const TString<unsigned short>& newName) = 0;

 protected:
  ~IRegistryListener() = default;
};

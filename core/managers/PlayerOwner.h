// PlayerOwner: what a player asks of the player manager that made it: the
// audio modules the manager lists and the player's own instances of them,
// kept in the manager's cache.
//
// Threading: any thread (players call it from their own threads); the cache
// locks itself.
//
// Ownership: Identity is the face through which a player counts the media
// core, so the core lives as long as any of its players; a player takes one
// reference on it while it runs and drops it at its shutdown.
#pragma once

#include "core/managers/IModuleListListener.h"
#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"

class IPrefs;

class PlayerOwner {
 public:
  virtual IQorObject* Identity() = 0;
  // The names of every listed module, in list order; 0.
  virtual int GetModuleNames(StringArray<unsigned short>* out) = 0;
  // kErrAlreadyExists, kErrNotFound; the listener is told after every refresh.
  virtual int SetModuleListListener(IModuleListListener* listener, bool add) = 0;
  // The instance of the named module kept under key (made and given settings
  // on first use), counted; kErrNotFound for an unknown module, else the
  // failing step's code.
  virtual int GetModule(const TString<unsigned short>& module, const TString<unsigned short>& key, IPrefs* settings,
                        IQorObject** out) = 0;

 protected:
  ~PlayerOwner() = default;
};

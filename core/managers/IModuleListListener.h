// IModuleListListener: told after the player manager has read the list of
// audio modules again (the framework's registry changed).
//
// Threading: called on the thread that refreshed the list, with the module
// lock held.
//
// Ownership: not counted; a listener removes itself before it goes away.
//
// No GUID and no QueryInterface: a plain operation table.
#pragma once

class IModuleListListener {
 public:
  virtual void OnModuleListChanged() = 0;  // 0

 protected:
  ~IModuleListListener() = default;
};

// IQorRegistrar: the registration face of the framework's registry
// (IQorLibrary.h), reached through QCreateInstance of CLSID_QorLibrary with
// IID_QorRegistrar: it writes factory and analog lines into the library
// configuration and loads it.
//
// Threading and ownership: as IQorLibrary (IQorLibrary.h).
#pragma once

#include "framework/IQorObject.h"

// RegisterLibrary's targets: the registry asked itself, or a registry of its
// own (dropped when the call ends) whose writes go to the configuration
// directory given and never to the file QOR_LIBRARY_PATH names.
constexpr int kRegisterIntoThisRegistry = 0;
constexpr int kRegisterIntoConfigDirectory = 2;

class IQorRegistrar : public IQorObject {
 public:
  // 3: loads the library without attaching it and calls its RegisterQOR with
  // the absolute path, registering into target; -1 when it does not load or
  // exports no RegisterQOR.
  virtual int RegisterLibrary(bool add, const unsigned short* path, int target,
                              const unsigned short* configDirectory) = 0;
  virtual int AddFactory(bool add, const Guid& clsid, const unsigned short* path, const char* name) = 0;  // 4: -1 kind
  virtual int AddAnalog(bool add, const Guid& category, const Guid& clsid, const char* name) = 0;         // 5: -1 kind
  virtual void SetPersistent(bool persistent) = 0;  // 6: per thread: whether Add* also rewrite the file
  virtual bool IsPersistent() = 0;                  // 7: true for a thread that never set it
  virtual int LoadConfig() = 0;                     // 8: 1 for the first caller, then 2, 3...
  virtual int UnloadAll() = 0;                      // 9
  virtual int SetConfigDirectory(const unsigned short* directory) = 0;  // 10: only before the first LoadConfig

 protected:
  ~IQorRegistrar() = default;
};

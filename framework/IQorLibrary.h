// The framework's registry of classes and categories (IQorLibrary) and its
// registration face (IQorRegistrar.h), both reached through QCreateInstance of
// CLSID_QorLibrary.
//
// Threading: any thread may create objects (CreateInstance, GetFactory,
// GetAnalogCount, GetAnalog, GetDllPath) while others register (the user
// interface adds categories while player threads create objects): the entry
// list is guarded by a reader/writer lock, and loading an entry's library is
// serialised by the load lock so two threads asking for one class load its
// library once. No lock is held while a factory creates the object.
// LoadConfig and every rewrite of the configuration file run under the
// system-wide named mutex "QorLibraryConfig", so processes never interleave.
//
// Ownership: factories and names handed out are counted or shared copies;
// GetFactory's factory is counted for the caller.
#pragma once

#include "framework/IQorFactory.h"
#include "framework/IQorObject.h"
#include "framework/IQorRegistrar.h"
#include "framework/foundation/TString.h"

class IQorLibrary : public IQorObject {
 public:
  virtual int RegisterFactory(const Guid& clsid, IQorFactory* factory) = 0;  // 3: -6 duplicate
  virtual int UnregisterFactory(const Guid& clsid) = 0;                      // 4: -5 absent
  virtual int GetFactory(const Guid& clsid, IQorFactory** out) = 0;          // 5: -5 absent
  // 6: -5 unknown class, -9 a category, -4 library or factory not obtainable
  // (retried on the next call); otherwise the factory's answer.
  virtual int CreateInstance(const Guid& clsid, const Guid& iid, void** out, IQorObject* outer) = 0;
  virtual int GetAnalogCount(const Guid& category, int* count) = 0;                                        // 7: -5
  virtual int GetAnalog(const Guid& category, int index, Guid* clsid, TString<unsigned short>* name) = 0;  // 8: -5
  virtual int SetListener(void* listener, bool add) = 0;                         // 9: -6 listed / -5 not listed
  virtual int GetDllPath(const Guid& clsid, TString<unsigned short>* path) = 0;  // 10: -5

 protected:
  ~IQorLibrary() = default;
};

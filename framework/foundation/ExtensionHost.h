// Aggregation: an outer object (the host) carries a stack of inner objects
// (extensions), each created with the host as its outer object. Asking the host
// for an interface asks the extensions, newest first, so a later extension can
// supply or replace an interface; the extensions forward QueryInterface, AddRef
// and Release to the host, so the assembly has one identity and one count.
//
// Threading: extensions are attached while the outer object is being built,
// before it is shared; after that the list is only read. The host's count is
// atomic.
//
// Ownership: the host holds one own reference (OwnAddRef) on every extension
// and drops them newest first when it is destroyed.
#pragma once

#include <atomic>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"

class IExtension {
 public:
  virtual int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) = 0;  // forwarded to outer
  virtual int AddRef() = 0;                                                              // forwarded to outer
  virtual int Release() = 0;                                                             // forwarded to outer
  virtual void* GetInterface(const Guid& iid) = 0;  // own interfaces, not counted; null when none
  virtual int OwnAddRef() = 0;
  virtual int OwnRelease() = 0;  // deletes the extension at 0

 protected:
  ~IExtension() = default;
};

class IExtensionHost : public IQorObject {
 public:
  virtual int CreateExtension(const Guid& clsid, const Guid& iid) = 0;  // 0, or -1 when the class cannot be made
  virtual int AddExtension(IExtension* extension) = 0;                  // 0, or -1 for null

 protected:
  ~IExtensionHost() = default;
};

// The host logic, for every class that hosts extensions.
class ExtensionList {
 public:
  ExtensionList() = default;
  ~ExtensionList() { ReleaseAll(); }
  ExtensionList(const ExtensionList&) = delete;
  ExtensionList& operator=(const ExtensionList&) = delete;

  // Asks the extensions from the newest down; with after, continues below the
  // extension that answered exactly after (-1 when none did). -1 when nobody
  // answers; otherwise 0, counted with the answer's AddRef when addRef.
  int Query(const Guid& iid, void** out, bool addRef, void* after) const;
  int Add(IExtension* extension);
  // QCreateInstance(clsid, iid, outer) through create, then Add; the creator's
  // own reference is dropped. -1 when the class cannot be made.
  int Create(QCreateInstanceProc create, const Guid& clsid, const Guid& iid, IQorObject* outer);
  void ReleaseAll();
  int Count() const { return m_extensions.Count(); }

 private:
  TArray<IExtension*, 1> m_extensions;  // the last is the newest
};

// The stand-alone host: answers IID_ExtensionHost with itself and every other
// interface from its extensions (-1 when none supplies it).
class ExtensionHost : public IExtensionHost {
 public:
  explicit ExtensionHost(QCreateInstanceProc create) : m_create(create) {}
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;
  int AddRef() override;
  int Release() override;
  int CreateExtension(const Guid& clsid, const Guid& iid) override;
  int AddExtension(IExtension* extension) override;
  virtual ~ExtensionHost() = default;

 private:
  std::atomic<int> m_refs{0};  // the creating factory counts it once
  QCreateInstanceProc m_create;
  ExtensionList m_list;
};

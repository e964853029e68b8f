// Aggregation (the faces are in framework/IExtensionHost.h): the host logic
// every class that hosts extensions compiles in, and the stand-alone host. A
// later extension can supply or replace an interface; the extensions forward
// QueryInterface, AddRef and Release to the host, so the assembly has one
// identity and one count.
//
// Threading: extensions are attached while the outer object is being built,
// before it is shared; after that the list is only read. The stand-alone
// host's count is the counted-object mixin's, atomic.
//
// Ownership: the host holds one own reference (OwnAddRef) on every extension
// and drops them newest first when it is destroyed.
#pragma once

#include "framework/IExtensionHost.h"
#include "framework/IQorObject.h"
#include "framework/foundation/QorObject.h"
#include "framework/foundation/TArray.h"

// The host logic, for every class that hosts extensions.
class ExtensionList {
 public:
  ExtensionList() = default;
  ~ExtensionList() { ReleaseAll(); }
  ExtensionList(const ExtensionList&) = delete;
  ExtensionList& operator=(const ExtensionList&) = delete;

  // Asks the extensions from the newest down; with after, continues below the
  // extension that answered exactly after (kErrUnknown when none did). kErrUnknown when nobody
  // answers; otherwise 0, counted with the answer's AddRef when addRef.
  int Query(const Guid& iid, void** out, bool addRef, void* after) const;
  // Stacks the extension on top with one own reference: kOk, kErrUnknown for
  // null, kErrOutOfMemory when the list cannot grow.
  int Add(IExtension* extension);
  // QCreateInstance(clsid, iid, outer) through create, then Add; the creator's
  // own reference is dropped. kErrUnknown when the class cannot be made.
  int Create(QCreateInstanceProc create, const Guid& clsid, const Guid& iid, IQorObject* outer);
  void ReleaseAll();
  int Count() const { return m_extensions.Count(); }

 private:
  TArray<IExtension*, 1> m_extensions;  // the last is the newest
};

// The stand-alone host: answers IID_ExtensionHost with itself and every other
// interface from its extensions (kErrUnknown when none supplies it). Its count starts
// at 0; the creating factory counts it once.
class ExtensionHost : public QorObject<ExtensionHost, IExtensionHost> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IExtensionHost>(IID_ExtensionHost)};

  explicit ExtensionHost(QCreateInstanceProc create) : m_create(create) {}
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;
  int CreateExtension(const Guid& clsid, const Guid& iid) override;
  int AddExtension(IExtension* extension) override;
  // The deleting destructor follows the interface's slots.
  virtual ~ExtensionHost() = default;

 private:
  QCreateInstanceProc m_create;
  ExtensionList m_list;
};

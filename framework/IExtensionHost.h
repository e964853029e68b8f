// IExtensionHost and IExtension (IExtension.h): the two faces of aggregation.
// An outer object (the host) carries a stack of inner objects (extensions),
// each made with the host as its outer object; asking the host for an
// interface asks the extensions, newest first, so the assembly has one
// identity and one count.
//
// Threading: extensions are attached while the host is being built, before it
// is shared; after that the stack is only read.
//
// Ownership: the host holds one own reference (OwnAddRef) on every extension
// and drops them newest first when it is destroyed. An extension lives by its
// own count; its QueryInterface, AddRef and Release act on the host.
//
// Answers: 0, or kErrUnknown (-1) as each slot says.
#pragma once

#include "framework/IExtension.h"
#include "framework/IQorObject.h"

// IID_ExtensionHost. QueryInterface answers IID_ExtensionHost with the host
// and every other interface from its extensions, kErrUnknown (-1, not -15)
// when none supplies it or none answered `after`.
class IExtensionHost : public IQorObject {
 public:
  // 3: QCreateInstance(clsid, iid, outer = this host), then AddExtension; 0, or
  // kErrUnknown when the class cannot be made (nothing is attached).
  virtual int CreateExtension(const Guid& clsid, const Guid& iid) = 0;
  // 4: 0, or kErrUnknown for null.
  virtual int AddExtension(IExtension* extension) = 0;

 protected:
  ~IExtensionHost() = default;
};

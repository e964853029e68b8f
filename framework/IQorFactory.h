// IQorFactory: the class object of a class, handed out by a library's
// QOFactory and kept by the framework's registry. Slot 3 CreateInstance(iid,
// out, outer): 0 and a counted interface, or a negative code; outer is the
// aggregating object or null.
//
// Threading: a class object may be asked on any thread at once; its
// CreateInstance must be safe so. Ownership: counted as every IQorObject.
#pragma once

#include "framework/IQorObject.h"

class IQorFactory : public IQorObject {
 public:
  virtual int CreateInstance(const Guid& iid, void** out, IQorObject* outer) = 0;

 protected:
  ~IQorFactory() = default;
};

// The framework library's two exports.
#include "framework/foundation/Export.h"
#include "framework/qor/QorLibrary.h"

// An op of 1 attaches and -1 detaches; 0 comes back only when attaching fails.
ZB_EXPORT int DLLAttach(int op) { return QorAttach(op); }

ZB_EXPORT int QCreateInstance(const Guid& clsid, const Guid& iid, void** out, IQorObject* outer) {
  return QorCreateInstance(clsid, iid, out, outer);
}

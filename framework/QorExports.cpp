// The framework library's two exports.
#include "framework/Export.h"
#include "framework/QorLibrary.h"

ZB_EXPORT int DLLAttach(int op) { return QorAttach(op); }

// The signature must stay the same as QCreateInstanceProc, through which callers may reach this
// export.
ZB_EXPORT int QCreateInstance(const Guid& clsid, const Guid& iid, void** out, IQorObject* outer) {
  return QorCreateInstance(clsid, iid, out, outer);
}

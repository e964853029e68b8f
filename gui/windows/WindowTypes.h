// WindowTypes: the class objects of the user interface's own window types (gui/IGuiClasses.h),
// through which the markup engine makes and configures the windows a skin names with a
// `windowtype` element. A type object holds nothing: the types differ only in the window they make
// and their own configure step, which each window kind brings when it is built (the kind table in
// WindowTypes.cpp). A type whose window kind is not built yet makes no window (CreateWindow answers
// null, which the markup reports as a window it could not make).
//
// Configure runs the type's own step, then has the interface definition configure the same window
// as a Generic window, so every player window also gets the properties, scripts and dock points of
// the markup's windows; that answer is Configure's.
//
// Threading: type objects hold only their count; any thread.
//
// Ownership: counted; QueryInterface answers -15 for every ID, IZmlWindowClass included.
#pragma once

#include "framework/foundation/Guid.h"

namespace gui {

// The window-type classes, in registration order: WindowTypeClass(0) to (WindowTypeCount() - 1).
int WindowTypeCount();
const Guid& WindowTypeClass(int index);

// A new type object of the class (counted once for the caller) for IID_ZmlWindowClass;
// kErrUnknownType for another interface or a class that is none of the window types.
int CreateWindowTypeObject(const Guid& classId, const Guid& iid, void** out);

}  // namespace gui

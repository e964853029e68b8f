// ElementTypes: the class objects of the user interface's element types (gui/IGuiClasses.h): the
// text, time display and player information elements over the markup's TextDisplay, the progress
// and seek bar over its FillBar. A type object holds the markup's class object of its base type for
// its whole life: CreateWindow makes a base window, adds the element's extension to the window's
// host and answers the window's face (the element, which forwards the rest to the base window);
// Configure reads the element's own attributes from the window definition's property element, then
// runs the base type's Configure, whose answer it answers.
//
// Threading: type objects hold only their count and the base type; any thread.
//
// Ownership: counted; QueryInterface answers -15 for every ID. Without the base type (the markup
// library missing) the type makes no windows.
#pragma once

#include "framework/foundation/Guid.h"

namespace gui {

// A new type object of one of the four element classes (counted once for the caller) for
// IID_ZmlWindowClass; kErrUnknownType for another interface or class.
int CreateElementTypeObject(const Guid& classId, const Guid& iid, void** out);

}  // namespace gui

// InterfaceWindowEvents: what every window class of this module does with a notification before
// the window's own handling. Files dropped on the window (notification 18, a DropRecord) are
// queued into the playlist "default" with the GUI object's add-file flags.
//
// The end of an interface window (notification 4) needs nothing here: the program's window list
// listens to every interface window, whatever its type, and takes it off the list when it goes.
//
// A window takes drops only where it answers the drop-target hit bit (kModeDropTarget); the frame
// window, the type a top-level interface window of this module is made of, answers it over its
// whole area.
//
// Threading: the window's GUI thread (the GUI object's queue takes files from any thread).
#pragma once

#include <cstdint>

namespace gui {

void HandleInterfaceWindowNotify(int32_t code, intptr_t value);

}  // namespace gui

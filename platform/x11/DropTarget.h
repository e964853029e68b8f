#pragma once
// DropTarget: how a toolkit window takes files dropped on it from another program, through the
// drag-and-drop protocol of X (XDND, versions 3 to 5). The window says it takes drops (its XdndAware
// property); a source's XdndEnter names its data types, XdndPosition asks whether the window takes
// the drop there (answered with XdndStatus: yes with the copy action when the source offers
// text/uri-list), XdndDrop asks for the data (the XdndSelection converted to text/uri-list into a
// property of the window), and once it arrived the source hears XdndFinished. The list's file URIs
// become paths (the host part skipped, %XX decoded); other URIs and comment lines are left out.
//
// Threading: the GUI thread (the Display's), called from the window's event handling.

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/x11/DisplayState.h"

namespace platform::x11 {

struct DropState {
  Window source = 0;  // the source of the drag over the window, 0 when none
  int version = 0;
  bool offersUris = false;
  int rootX = 0;  // where the source last said the pointer is (root coordinates)
  int rootY = 0;
  bool waiting = false;  // the data was asked for
};

// The window takes drops from now on.
void AnnounceDropTarget(Display::State& s, Window id);
// Handles the event when it belongs to a drop (true). With paths filled in (and the drop point in
// window coordinates), files were dropped.
bool HandleDropEvent(Display::State& s, Window id, DropState& drop, XEvent& e, std::vector<std::string>* paths,
                     int* x, int* y);
// The paths of the file URIs in a text/uri-list.
std::vector<std::string> PathsOfUriList(const std::string& list);

}  // namespace platform::x11

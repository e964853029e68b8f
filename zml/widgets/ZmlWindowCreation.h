// CreateWindow, the window method that makes a child window from a window definition of the
// calling window's interface, or of a module's settings page.
//
//   CreateWindow(type, name, placement name, [l, t, r, b], [al, at, ar, ab], flag1, flags, flag2,
//                value, flag3, factory ID)
//
// The type is looked up in the interface's window-type registry; the child is made under the
// calling window with the rectangle, the alignment, the flag word (1 with flag1, ORed with flags),
// attach mode 7 with flag2 (else 3), and owned by the calling window. With a factory ID the class
// of that ID is asked for a settings page only (nothing else is made by ID), whose dialog document
// is loaded in the context of the window's interface, and the page's interface takes the place of
// the window's for the look-up and the creation.
//
// Answers "success", "failed to create window; window code invalid?" (the call succeeds), or a
// settings-page text; reports "Failed to find window type \"%s\"" and the dialog load errors
// (ZmlWidgetTexts.h).
#pragma once

struct ScriptCallContext;

namespace zml_window_creation {

int CreateWindow(ScriptCallContext* context);

}  // namespace zml_window_creation

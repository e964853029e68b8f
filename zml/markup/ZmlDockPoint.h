// Dock points and script texts of window definitions.
//
// A `dock_point` element makes a named docking position of a window, a toolkit placement record
// that master and slave windows snap to:
//
//   <dock_point name="below" type="master" offset="0,0" alignment="0,1"/>
//
// its position an offset plus fractions of the window's width and height; "type" is "master" or
// "slave" (the default).
//
// A `script` element's text is assembled with the texts of its `include` children inserted where
// they stand: <include source="common"/> inserts the script element named "common" found in the
// element or its ancestors, itself assembled with its own includes. Includes nest at most
// kZmlIncludeDepth deep, and a script that includes itself (directly or through others) is
// reported and the include left out.
//
// Threading: no state; any thread.
#pragma once

#include "framework/foundation/TString.h"

class IXmlElement;
class IZmlInterfaceDefinition;
class IPlacement;

// Makes the record and puts it into *placement (the record held there before is released); false
// when the element has no name ("Dock points must be named." is reported; the record is still
// made) or no record could be made.
bool ZmlReadDockPoint(IXmlElement* element, IZmlInterfaceDefinition* definition, IPlacement** placement);

inline constexpr int kZmlIncludeDepth = 16;
TString<unsigned short> ZmlReadScriptText(IXmlElement* element);

// The application class and the GUI object's interface identifiers: the object that the user
// interface's parts reach the rest of the interface through (its status hub among them,
// gui/IStatusListener.h). The object's own operations come with the GUI object; until then parts
// ask it only for its other faces by QueryInterface.
#pragma once

#include "framework/foundation/Guid.h"

// {F162D629-2EE1-4620-BB79-C6C50E1424F7} the application class "Zimbrel2"
inline constexpr Guid CLSID_Zimbrel2 = {0xF162D629, 0x2EE1, 0x4620, {0xBB, 0x79, 0xC6, 0xC5, 0x0E, 0x14, 0x24, 0xF7}};
// {F42CDE00-5A08-4932-A8EE-F28AAB987466} the GUI object
inline constexpr Guid IID_QuarnGui = {0xF42CDE00, 0x5A08, 0x4932, {0xA8, 0xEE, 0xF2, 0x8A, 0xAB, 0x98, 0x74, 0x66}};

// The class objects of the markup module's window types (IZmlWindowClass): each makes its windows
// stand-alone or inside a given host, and configures a window from its definition.
#pragma once

#include "framework/foundation/Guid.h"

class IZmlWindowClass;

// The class object of a built-in type, counted once; null for a type not served yet.
IZmlWindowClass* NewZmlWindowTypeClass(const Guid& type);

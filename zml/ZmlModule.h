// The markup module's class table: the module (CLSID_ZmlModule), whose create
// function makes each class of the library by its GUID (IZmlModule.h), and the
// ten built-in window types, whose class factories answer their class objects.
//
// The script runtime starts on the first request, with the console log and
// the language services of ioworks, and stops at the library's last detach.
#pragma once

#include "framework/IQorObject.h"

class IZmlWindowClass;

// Makes the object of class clsid (given in the place of the interface ID),
// counted once; kErrUnknownType for a class the module does not serve.
int CreateZmlObject(const Guid& clsid, void** out, IQorObject* outer);
// The class object of a built-in window type, counted once; null for a type
// whose windows are not built yet (its class factory then answers -15).
IZmlWindowClass* NewZmlWindowClass(const Guid& type);
// The runtime's start from the framework's services, once; and its stop.
bool EnsureZmlScriptRuntime();
void ZmlTeardown();

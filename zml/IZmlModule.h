// The markup module's class ID. Every class of the markup library (script
// objects, values, functions, the script engine, markup documents, the state-
// image painter, the window-type registry, the list and menu items) is made through the
// framework with this class ID and the class's own GUID in the place of the
// interface ID:
//
//   QCreateInstance(CLSID_ZmlModule, CLSID_ScriptDataObject, &out, nullptr)
//
// Answers: 0 and the object counted once (the face each class's header
// names), kErrUnknownType (-15) for a GUID the module does not serve.
#pragma once

#include "framework/IQorObject.h"

// {5D24FC4D-FB2F-4783-9D75-0B034132082E}, registered as "ZML".
inline constexpr Guid CLSID_ZmlModule = {0x5D24FC4D, 0xFB2F, 0x4783, {0x9D, 0x75, 0x0B, 0x03, 0x41, 0x32, 0x08, 0x2E}};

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

// The scroll bars (IElement; IScrollbar), which other windows show over an element they scroll.
// {35104D7F-7E49-4CE7-9658-D2DB971A4957}: a vertical bar.
inline constexpr Guid CLSID_ZmlVerticalScrollBar = {
    0x35104D7F, 0x7E49, 0x4CE7, {0x96, 0x58, 0xD2, 0xDB, 0x97, 0x1A, 0x49, 0x57}};
// {AE8A10C5-5AF2-433F-9460-A56E107DDF60}: a horizontal bar.
inline constexpr Guid CLSID_ZmlHorizontalScrollBar = {
    0xAE8A10C5, 0x5AF2, 0x433F, {0x94, 0x60, 0xA5, 0x6E, 0x10, 0x7D, 0xDF, 0x60}};

// What the user interface's window kinds share: a kind stands in its window's extension host below
// the markup's Generic window, is found again through the host by an interface ID of its own, and
// registers its script methods on the window's script object under its class name.
//
// Threading: the GUI thread (the window's attach and its type's configure step).
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/IExtensionHost.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/TString.h"
#include "toolkit/element/ElementBase.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptObject.h"

namespace gui {

// A new window of the kind made in the host (counted once for the caller); null on failure.
template <class Kind>
IElement* MakeWindowKind(IExtensionHost* host) {
  void* out = nullptr;
  if (HandOutElement<Kind, IElement>(&out, static_cast<IQorObject*>(host)) != kOk) return nullptr;
  return static_cast<IElement*>(out);
}

// The kind inside the window's host, answered for its own interface ID (not counted); null when the
// window is of another kind.
template <class Kind>
Kind* FindWindowKind(IElement* window, const Guid& kindId) {
  void* face = nullptr;
  if (!window || window->QueryInterface(kindId, &face, false, nullptr) != kOk) return nullptr;
  return static_cast<Kind*>(face);
}

struct WindowKindMethod {
  const char16_t* name;
  intptr_t selector;
};

// Adds the class name to the window's script object and registers each method there with the help
// key helpPrefix + name, calling call with self as the context. False (nothing registered) while the
// window has no script container.
inline bool RegisterWindowKindMethods(IElement* window, const char16_t* className, const char16_t* helpPrefix,
                                      const WindowKindMethod* methods, size_t count, ScriptMethodCallback call,
                                      void* self) {
  void* face = nullptr;
  if (!window || window->QueryInterface(IID_ScriptObject, &face, false, nullptr) != kOk || !face) return false;
  auto* script = static_cast<IScriptObject*>(face);
  auto* container = static_cast<IScriptContainer*>(script->QueryScriptInterface(IID_ScriptContainer));
  if (!container) return false;
  script->AddClassName(TString<unsigned short>(W(className)));
  for (size_t i = 0; i < count; ++i) {
    TString<unsigned short> help(W(helpPrefix));
    help.Assign(W(methods[i].name), -1, false);
    container->RegisterMethod(TString<unsigned short>(W(methods[i].name)), help, true, call, script,
                              reinterpret_cast<intptr_t>(self), static_cast<int32_t>(methods[i].selector));
  }
  return true;
}

}  // namespace gui

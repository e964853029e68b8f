// A window's script methods, registered once on its script face: the class name it answers to, and
// each method under the help key prefix + name, called back with the window as the context.
#pragma once

#include <cstdint>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/TString.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptObject.h"

namespace gui {

// False while the window has no script face yet (so the caller tries again later).
template <class Window, class Method, size_t N>
bool RegisterWindowMethods(Window* window, const char16_t* className, const char16_t* helpPrefix,
                           const Method (&methods)[N], ScriptMethodCallback callback, intptr_t context) {
  void* face = nullptr;
  if (window->QueryInterface(IID_ScriptObject, &face, false, nullptr) != kOk || !face) return false;
  auto* script = static_cast<IScriptObject*>(face);
  auto* container = static_cast<IScriptContainer*>(script->QueryScriptInterface(IID_ScriptContainer));
  if (!container) return false;
  script->AddClassName(TString<unsigned short>(W(className)));
  for (const Method& m : methods) {
    TString<unsigned short> help(W(helpPrefix));
    help.Assign(W(m.name), -1, false);
    container->RegisterMethod(TString<unsigned short>(W(m.name)), help, true, callback, script, context, m.selector);
  }
  return true;
}

}  // namespace gui

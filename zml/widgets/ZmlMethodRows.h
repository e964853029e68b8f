// A window type's own script methods as a table: each row's name, callback and selector,
// registered on the window's script object with the help key of the type's prefix followed by the
// name, and the window (or whatever the type chooses) as the context the callbacks read.
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

namespace zml_method_rows {

struct Row {
  const char16_t* name;
  ScriptMethodCallback callback;
  int32_t selector;
};

template <size_t N>
void Register(IScriptObject* script, const Row (&rows)[N], const char16_t* helpPrefix, const void* context) {
  auto* container =
      script ? static_cast<IScriptContainer*>(script->QueryScriptInterface(IID_ScriptContainer)) : nullptr;
  if (!container) return;
  for (const Row& row : rows) {
    const TString<unsigned short> name{W(row.name)};
    TString<unsigned short> help{W(helpPrefix)};
    help += name;
    container->RegisterMethod(name, help, true, row.callback, script, reinterpret_cast<intptr_t>(context),
                              row.selector);
  }
}

// The context a callback was registered with.
template <class T>
T* ContextOf(const ScriptCallContext* context) {
  return reinterpret_cast<T*>(context->context);
}

}  // namespace zml_method_rows

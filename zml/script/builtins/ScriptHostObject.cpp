/*
 * Builds what the built-in script objects share: a script face made on the host, added as its
 * extension and then filled with methods.
 */
#include "zml/script/builtins/ScriptHostObject.h"

#include "zml/script/ScriptObject.h"

ScriptHostObject::ScriptHostObject(const char16_t* name, const char16_t* classChain) {
  auto* face = new ScriptObject(this);
  AddExtension(face);
  // Both pointers lead to the same object and hold no count of their own.
  m_script = face;
  m_container = face;
  m_script->SetName(TString<unsigned short>(W(name)));
  m_script->AddClassName(TString<unsigned short>(W(classChain)));
  m_script->SetVersion(kScriptVersion1);
}

ScriptHostObject::~ScriptHostObject() = default;

int ScriptHostObject::CreateExtension(const Guid&, const Guid&) { return kErrUnknown; }

void ScriptHostObject::AddMethod(const char16_t* name, const char16_t* helpPrefix, ScriptMethodCallback callback,
                                 int32_t selector, ScriptNumberMethod numbers) {
  TString<unsigned short> help(W(helpPrefix));
  help += W(name);
  m_container->RegisterMethod(TString<unsigned short>(W(name)), help, true, callback, m_script,
                              reinterpret_cast<intptr_t>(this), selector);
  if (!numbers) return;
  // The number form is bound to the function object that the registration made, so that object is
  // looked up again by name. The reference FindChild hands out is released at the end.
  IScriptObject* made = nullptr;
  if (!m_script->FindChild(TString<unsigned short>(W(name)), &made) || !made) return;
  if (auto* function = static_cast<GenericObject*>(made->QueryScriptInterface(IID_OwnScriptFunction)))
    function->BindNumbers(numbers);
  made->Release();
}

#include "zml/script/builtins/ScriptHostObject.h"

#include "zml/script/ScriptObject.h"

ScriptHostObject::ScriptHostObject(const char16_t* name, const char16_t* classChain) {
  auto* face = new ScriptObject(this);
  m_list.Add(face);
  m_script = face;
  m_container = face;
  m_script->SetName(TString<unsigned short>(W(name)));
  m_script->AddClassName(TString<unsigned short>(W(classChain)));
  m_script->SetVersion(kScriptVersion1);
}

ScriptHostObject::~ScriptHostObject() = default;

int ScriptHostObject::QueryInterface(const Guid& iid, void** out, bool addRef, void* after) {
  if (iid == IID_ExtensionHost) {
    if (out) *out = static_cast<IExtensionHost*>(this);
    if (addRef) AddRef();
    return kOk;
  }
  return m_list.Query(iid, out, addRef, after) == 0 ? kOk : kErrUnknownType;
}

int ScriptHostObject::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

int ScriptHostObject::Release() {
  const int n = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) delete this;
  return n;
}

int ScriptHostObject::CreateExtension(const Guid&, const Guid&) { return kErrUnknown; }

int ScriptHostObject::AddExtension(IExtension* extension) { return m_list.Add(extension); }

void ScriptHostObject::AddMethod(const char16_t* name, const char16_t* helpPrefix, ScriptMethodCallback callback,
                                 int32_t selector) {
  TString<unsigned short> help(W(helpPrefix));
  help += W(name);
  m_container->RegisterMethod(TString<unsigned short>(W(name)), help, true, callback, m_script,
                              reinterpret_cast<intptr_t>(this), selector);
}

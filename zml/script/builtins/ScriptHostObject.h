// ScriptHostObject: the shape of every built-in global (console, math,
// system, language, timer, app): an extension host that carries an
// AggregatedScriptObject as its script face. The host is the identity and
// the count of the whole; the script face forwards its counting to it, so
// holding the face (the root's child list does) keeps the native object
// alive. It keeps its own IQorObject slots because it is the outer object of
// an aggregate, which the counted-object mixin does not model.
//
// Threading: the extensions are attached in the constructor, before the
// object is shared; the count is atomic.
#pragma once

#include <atomic>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/ExtensionHost.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptObject.h"

class ScriptHostObject : public IExtensionHost {
 public:
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;
  int AddRef() override;
  int Release() override;
  int CreateExtension(const Guid& clsid, const Guid& iid) override;
  int AddExtension(IExtension* extension) override;

  // The script face and its container face, uncounted.
  IScriptObject* Script() const { return m_script; }
  IScriptContainer* Container() const { return m_container; }

 protected:
  // Makes the script face named name with the class chain and version 1.0.
  ScriptHostObject(const char16_t* name, const char16_t* classChain);
  virtual ~ScriptHostObject();
  // Registers a method on the script face with the face as owner, this
  // object as context and the help key "<helpPrefix><name>".
  void AddMethod(const char16_t* name, const char16_t* helpPrefix, ScriptMethodCallback callback, int32_t selector = 0);

 private:
  std::atomic<int> m_refs{0};
  ExtensionList m_list;
  IScriptObject* m_script = nullptr;
  IScriptContainer* m_container = nullptr;
};

// ScriptHostObject: the shape of every built-in global (console, math,
// system, language, timer, app): an extension host that carries an
// AggregatedScriptObject as its script face. The host is the identity and
// the count of the whole; the script face forwards its counting to it, so
// holding the face (the root's child list does) keeps the native object
// alive. Its counting and host slots are ExtensionHostObject's; it is not an
// extension of its own list (its script face is the first), and an
// interface none of its extensions supplies answers kErrUnknownType.
//
// Threading: the extensions are attached in the constructor, before the
// object is shared; the count is atomic.
#pragma once

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/ExtensionHostObject.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/GenericObject.h"
#include "zml/script/IScriptObject.h"

class ScriptHostObject : public ExtensionHostObject<ScriptHostObject, IExtensionHost> {
 public:
  static constexpr int kNoFaceAnswer = kErrUnknownType;

  // A built-in object makes no further extensions: kErrUnknown.
  int CreateExtension(const Guid& clsid, const Guid& iid) override;

  // The script face and its container face, uncounted.
  IScriptObject* Script() const { return m_script; }
  IScriptContainer* Container() const { return m_container; }

 protected:
  // Makes the script face named name with the class chain and version 1.0.
  ScriptHostObject(const char16_t* name, const char16_t* classChain);
  friend class ExtensionHostObject<ScriptHostObject, IExtensionHost>;
  virtual ~ScriptHostObject();
  // Registers a method on the script face with the face as owner, this
  // object as context and the help key "<helpPrefix><name>"; numbers is
  // the callback's number form, if it has one.
  void AddMethod(const char16_t* name, const char16_t* helpPrefix, ScriptMethodCallback callback, int32_t selector = 0,
                 ScriptNumberMethod numbers = nullptr);

 private:
  IScriptObject* m_script = nullptr;
  IScriptContainer* m_container = nullptr;
};

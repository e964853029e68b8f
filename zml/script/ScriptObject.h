// ScriptObject: the container class, stand-alone or aggregated into an outer
// object (AggregatedScriptObject): an extension object (ExtensionHostObject.h)
// attached to the outer object when there is one. Then QueryInterface, AddRef
// and Release of the container and object faces act on the outer object, and
// the own count behind the IExtension face decides the object's life; without
// one they act on the own count.
#pragma once

#include "framework/foundation/ExtensionHostObject.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/ScriptDataPool.h"
#include "zml/script/ScriptObjectCore.h"

// Containers are taken from and given back to their pool (ScriptDataPool.h).
class ScriptObject final : public ExtensionObject<ScriptObject, ScriptObjectCore, IScriptContainer>,
                           public ScriptPooled<&ScriptDataPool::Containers> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IScriptObject>(IID_ScriptObject),
                                    Face::Of<IScriptContainer>(IID_ScriptContainer)};

  // outer: the aggregating object, or null for a stand-alone container.
  // withBase: false for the objects made before the base objects exist.
  explicit ScriptObject(IQorObject* outer = nullptr, bool withBase = true);

  // IScriptObject
  int GetKind() override { return kScriptContainer; }
  bool Call(IScriptObject** result, IScriptEngine* engine, IScriptObject* callerThis, IScriptObject* thisObject,
            IScriptObject* arguments) override;
  bool Assign(IScriptObject* source, bool share) override;
  void* GetKindInterface() override { return static_cast<IScriptContainer*>(this); }
  void* QueryScriptInterface(const Guid& iid) override;

  // IScriptContainer
  bool AddChild(IScriptObject* child) override { return AddChildObject(child); }
  bool RemoveChildObject(IScriptObject* child) override { return RemoveChildByObject(child); }
  bool RemoveChild(const TString<unsigned short>& name) override { return RemoveChildByName(name); }
  bool RemoveAllChildren() override { return RemoveEveryChild(); }
  void RegisterMethod(const TString<unsigned short>& name, const TString<unsigned short>& help, bool helpIsKey,
                      ScriptMethodCallback callback, IScriptObject* owner, intptr_t context, int32_t selector) override;

 private:
  friend AttachableObject;
  ~ScriptObject() = default;
};

// A new stand-alone container, counted once.
IScriptObject* NewScriptContainer();
// The container face of an object that is a container, else null (uncounted).
IScriptContainer* AsScriptContainer(IScriptObject* object);

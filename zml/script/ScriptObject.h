// ScriptObject: the container class, stand-alone or aggregated into an outer
// object (AggregatedScriptObject). With an outer object, QueryInterface,
// AddRef and Release of the container and object faces act on the outer
// object, and the own count behind the IExtension face decides the object's
// life; without one they act on the own count. This is why the container
// keeps its own IQorObject slots instead of the counted-object mixin: its
// identity may belong to another object.
#pragma once

#include <atomic>

#include "framework/foundation/ExtensionHost.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/ScriptDataPool.h"
#include "zml/script/ScriptObjectCore.h"

// Containers are taken from and given back to their pool (ScriptDataPool.h).
class ScriptObject final : public ScriptObjectCore,
                           public IScriptContainer,
                           public IExtension,
                           public ScriptPooled<&ScriptDataPool::Containers> {
 public:
  // outer: the aggregating object, or null for a stand-alone container.
  // withBase: false for the objects made before the base objects exist.
  explicit ScriptObject(IQorObject* outer = nullptr, bool withBase = true);

  // IQorObject (all three faces)
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;
  int AddRef() override;
  int Release() override;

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

  // IExtension
  void* GetInterface(const Guid& iid) override;
  int OwnAddRef() override;
  int OwnRelease() override;

  // The own count (a stand-alone container's only one).
  int32_t OwnRefCount() const { return m_ownRefs.load(std::memory_order_acquire); }

 private:
  ~ScriptObject() = default;
  void* OwnFace(const Guid& iid);

  IQorObject* m_outer;
  std::atomic<int32_t> m_ownRefs{0};
};

// A new stand-alone container, counted once.
IScriptObject* NewScriptContainer();
// The container face of an object that is a container, else null (uncounted).
IScriptContainer* AsScriptContainer(IScriptObject* object);

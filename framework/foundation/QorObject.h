// QorObject: the IQorObject slots of every counted object, written once.
//
//   class XmlDocument final : public QorObject<XmlDocument, IXmlDocument> {
//    public:
//     static constexpr Face kFaces[] = {Face::Of<IXmlDocument>(IID_XmlDocument)};
//     ...
//   };
//
// The class lists the interfaces it derives from as template arguments and the
// interface IDs it answers in kFaces (one interface may answer several IDs,
// an interface and the one it extends, say; an object that answers none, a
// class object, lists Face::None()). QueryInterface searches kFaces
// in order: the first row whose ID matches answers, else kErrUnknownType with
// a null out. One declaration of QueryInterface, AddRef and Release overrides
// the slots of every listed interface, so all faces share one count.
//
// Threading: the count is a RefCount (RefCount.h: its one memory order), so
// references may be taken and dropped on any thread.
//
// Ownership: an object starts at count 0; its creator's AddRef makes it 1 and
// the Release that reaches 0 deletes it as Self (Self's destructor must be
// reachable from here: public, or private with `friend QorObject`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "framework/IQorObject.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/RefCount.h"

template <class Self, class Interface>
void* QorCastTo(Self* self) {
  return static_cast<Interface*>(self);
}

// One row of a face table: an interface ID and the cast to the interface.
template <class Self>
struct QorFace {
  const Guid* iid;
  void* (*cast)(Self*);

  template <class Interface>
  static constexpr QorFace Of(const Guid& iid) {
    return {&iid, &QorCastTo<Self, Interface>};
  }
  // The only row of an object that answers no interface (a class object).
  static constexpr QorFace None() { return {nullptr, nullptr}; }
};

// The interface for iid from a table of faces of self, uncounted (the first
// row whose ID matches); null when none.
template <class Self, size_t N>
void* FindQorFace(Self* self, const QorFace<Self> (&faces)[N], const Guid& iid) {
  for (const QorFace<Self>& face : faces)
    if (face.iid && *face.iid == iid) return face.cast(self);
  return nullptr;
}

template <class Self, class... Interfaces>
class QorObject : public Interfaces... {
 public:
  int QueryInterface(const Guid& iid, void** out, bool addRef, void*) override {
    void* face = FindFace(iid);
    if (out) *out = face;
    if (!face) return kErrUnknownType;
    if (addRef) AddRef();
    return kOk;
  }
  int AddRef() override { return m_refs.Add(); }
  int Release() override {
    int n = m_refs.Drop();
    if (n == 0) delete static_cast<Self*>(this);
    return n;
  }

 protected:
  using Face = QorFace<Self>;

  QorObject() = default;
  ~QorObject() = default;
  QorObject(const QorObject&) = delete;
  QorObject& operator=(const QorObject&) = delete;

  // The interface for iid from the face table, uncounted; null when none.
  void* FindFace(const Guid& iid) { return FindQorFace(static_cast<Self*>(this), Self::kFaces, iid); }
  int32_t RefCount() const { return m_refs.Value(); }

 private:
  ::RefCount m_refs;
};

// A new object for the caller, counted once, as the interface I; answers
// kErrOutOfMemory when it could not be made.
template <class Object, class I, class... Args>
int HandOutNew(void** out, Args&&... args) {
  Object* made = new (std::nothrow) Object(static_cast<Args&&>(args)...);
  if (out) *out = made ? static_cast<I*>(made) : nullptr;
  if (!made) return kErrOutOfMemory;
  made->AddRef();
  return kOk;
}

// LibraryObject: the counting of a library's process-wide service objects (the toolkit, the window
// list and the clipboard; the surface library's colour ramps and processor mode; the audio system's
// packet pool; the player core's playlist loaders and loader manager). They live as long as the
// library and are handed out to every caller, so their Release counts but never deletes (which
// QorObject would do at 0); and they answer no interface ID, their own included (kErrUnknownType):
// callers keep the interface creation handed out.
//
// Threading: the count is atomic.
#pragma once

#include "framework/IQorObject.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/RefCount.h"

template <class... Interfaces>
class LibraryObject : public Interfaces... {
 public:
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return kErrUnknownType;
  }
  int AddRef() override { return m_refs.Add(); }
  int Release() override { return m_refs.Drop(); }

 protected:
  LibraryObject() = default;
  ~LibraryObject() = default;
  LibraryObject(const LibraryObject&) = delete;
  LibraryObject& operator=(const LibraryObject&) = delete;

 private:
  RefCount m_refs;
};

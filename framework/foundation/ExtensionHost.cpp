#include "framework/foundation/ExtensionHost.h"

#include "framework/foundation/BasicErrors.h"

int ExtensionList::Query(const Guid& iid, void** out, bool addRef, void* after) const {
  if (out) *out = nullptr;
  int i = m_extensions.Count() - 1;
  if (after) {
    while (i >= 0 && m_extensions[i]->GetInterface(iid) != after) --i;
    if (i < 0) return kErrUnknown;
    --i;  // continue with the one below
  }
  for (; i >= 0; --i) {
    void* answer = m_extensions[i]->GetInterface(iid);
    if (answer) {
      // Every face of an extension counts its host, as the extension's own first slots do: the
      // reference is taken there, so no face needs to be an IQorObject in C++ terms.
      if (addRef) m_extensions[i]->AddRef();
      if (out) *out = answer;
      return kOk;
    }
  }
  return kErrUnknown;
}

int ExtensionList::Add(IExtension* extension) {
  if (!extension) return kErrUnknown;
  if (!m_extensions.Append(extension)) return kErrOutOfMemory;
  extension->OwnAddRef();
  return kOk;
}

int ExtensionList::Create(QCreateInstanceProc create, const Guid& clsid, const Guid& iid, IQorObject* outer) {
  void* made = nullptr;
  if (!create || create(clsid, iid, &made, outer) < 0 || !made) return kErrUnknown;
  IExtension* extension = static_cast<IExtension*>(made);
  int rc = Add(extension);
  extension->OwnRelease();  // the list holds the one reference that remains
  return rc < 0 ? kErrUnknown : kOk;
}

void ExtensionList::ReleaseAll() {
  for (int i = m_extensions.Count() - 1; i >= 0; --i) m_extensions[i]->OwnRelease();
  m_extensions.SetCount(0);
}

int ExtensionHost::QueryInterface(const Guid& iid, void** out, bool addRef, void* after) {
  // The host answers for itself from its face table; everything else is the
  // extensions' to supply.
  if (FindFace(iid)) return QorObject::QueryInterface(iid, out, addRef, after);
  return m_list.Query(iid, out, addRef, after);
}

int ExtensionHost::CreateExtension(const Guid& clsid, const Guid& iid) {
  return m_list.Create(m_create, clsid, iid, this);
}

int ExtensionHost::AddExtension(IExtension* extension) { return m_list.Add(extension); }

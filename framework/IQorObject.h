// The object conventions every interface of the system shares, and the
// framework's own interface identifiers.
//
// IQorObject: slot 0 QueryInterface(iid, out, addRef, after) answers 0 and the
// interface (counted when addRef), or a negative code (-15 as a rule); slot 1
// AddRef and slot 2 Release answer the new count, and an object deletes itself
// at 0. Counts change atomically, so references may be taken and dropped on
// any thread. `after` is non-null only when continuing a search inside an
// extension host.
//
// The class object's face, IQorFactory, is in IQorFactory.h.
//
// Interfaces declare their operations in slot order and have no virtual
// destructor, so slot numbers hold across libraries; an object is destroyed
// only through its own Release.
#pragma once

#include "framework/foundation/Guid.h"

class IQorObject {
 public:
  virtual int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;

 protected:
  ~IQorObject() = default;
};

// Exports of the framework library and of every component library (C linkage).
typedef int (*QCreateInstanceProc)(const Guid& clsid, const Guid& iid, void** out, IQorObject* outer);
class IQorFactory;
typedef int (*QOFactoryProc)(const Guid& clsid, IQorFactory** out);
class IQorRegistrar;
typedef int (*RegisterQORProc)(bool add, IQorRegistrar* registrar, const unsigned short* path);

// {50145CDE-CEA8-4041-B07E-337FAF511BFC}
inline constexpr Guid CLSID_QorLibrary = {0x50145CDE, 0xCEA8, 0x4041, {0xB0, 0x7E, 0x33, 0x7F, 0xAF, 0x51, 0x1B, 0xFC}};
// {45AC0C05-34E2-4F52-90DF-2DB2C28608FA}
inline constexpr Guid IID_QorLibrary = {0x45AC0C05, 0x34E2, 0x4F52, {0x90, 0xDF, 0x2D, 0xB2, 0xC2, 0x86, 0x08, 0xFA}};
// {F316B898-717E-451E-8518-79714110B00F}
inline constexpr Guid IID_QorRegistrar = {0xF316B898, 0x717E, 0x451E, {0x85, 0x18, 0x79, 0x71, 0x41, 0x10, 0xB0, 0x0F}};
// {5A7F3DEB-6D89-4645-9A56-704421EE3E89}
inline constexpr Guid IID_ExtensionHost = {0x5A7F3DEB, 0x6D89, 0x4645, {0x9A, 0x56, 0x70, 0x44, 0x21, 0xEE, 0x3E, 0x89}};
// {69C40EFD-1EBF-477D-8E13-C6BEF8B406F7}
inline constexpr Guid IID_ErrorStrings = {0x69C40EFD, 0x1EBF, 0x477D, {0x8E, 0x13, 0xC6, 0xBE, 0xF8, 0xB4, 0x06, 0xF7}};

// Reference holder for any IQorObject-shaped interface.
template <typename I>
class QorPtr {
 public:
  QorPtr() = default;
  explicit QorPtr(I* adopt) : m_p(adopt) {}
  QorPtr(const QorPtr& o) : m_p(o.m_p) {
    if (m_p) m_p->AddRef();
  }
  QorPtr(QorPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  ~QorPtr() { Reset(); }
  QorPtr& operator=(QorPtr o) noexcept {
    I* t = m_p;
    m_p = o.m_p;
    o.m_p = t;
    return *this;
  }
  void Reset() {
    if (m_p) m_p->Release();
    m_p = nullptr;
  }
  I* Get() const { return m_p; }
  I* operator->() const { return m_p; }
  I& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // For out parameters: drops the current reference.
  void** Out() {
    Reset();
    return reinterpret_cast<void**>(&m_p);
  }
  I* Detach() {
    I* t = m_p;
    m_p = nullptr;
    return t;
  }

 private:
  I* m_p = nullptr;
};

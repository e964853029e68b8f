// GuardedSource: what the two archive sources that any thread may call (the
// memory archive and the multi-archive) share: the one lock that guards every
// slot, and the name they answer under it, the set one or, when none is set,
// the kind's own (Self::OwnName()).
//
// Threading: GetName and SetName take the lock; the kind takes m_lock in each
// of its own slots.
#pragma once

#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/QorObject.h"
#include "framework/foundation/TString.h"
#include "ioworks/archives/ArchiveBuffers.h"

template <class Self, class I>
class GuardedSource : public QorObject<Self, I> {
 public:
  // QueryInterface answers -15 for every interface.
  static constexpr typename QorObject<Self, I>::Face kFaces[] = {QorObject<Self, I>::Face::None()};

  void GetName(TString<unsigned short>& out) override {
    LockGuard guard(m_lock);
    AnswerName(out, m_name, TString<unsigned short>(Self::OwnName()));
  }
  void SetName(const unsigned short* name) override {
    LockGuard guard(m_lock);
    m_name = name;
  }

 protected:
  GuardedSource() = default;
  ~GuardedSource() = default;

  CriticalSection m_lock;

 private:
  TString<unsigned short> m_name;
};

#include "gui/windows/MemberList.h"

#include <algorithm>
#include <new>

namespace gui {

namespace {

// Adds value to list (kErrAlreadyExists when it is there) or takes it out (kErrNotFound when it is
// not).
template <class T>
int Change(std::vector<T*>& list, T* value, bool add) {
  auto at = std::find(list.begin(), list.end(), value);
  if (add) {
    if (at != list.end()) return kErrAlreadyExists;
    list.push_back(value);
  } else {
    if (at == list.end()) return kErrNotFound;
    list.erase(at);
  }
  return kOk;
}

}  // namespace

int MemberList::SetMember(IQorObject* member, bool add) {
  if (!member) return kErrInvalidParameter;
  LockGuard guard(m_lock);
  const int answer = Change(m_members, member, add);
  if (answer != kOk) return answer;
  for (IMemberListObserver* observer : m_observers) observer->OnChanged();
  return kOk;
}

int MemberList::GetMembers(TArray<IQorObject*>& out) {
  for (IQorObject* old : out)
    if (old) old->Release();
  out.RemoveAll();
  LockGuard guard(m_lock);
  for (IQorObject* member : m_members) {
    member->AddRef();
    if (!out.Append(member)) {
      member->Release();
      return kErrOutOfMemory;
    }
  }
  return kOk;
}

int MemberList::SetObserver(IMemberListObserver* observer, bool add) {
  if (!observer) return kErrInvalidParameter;
  LockGuard guard(m_lock);
  return Change(m_observers, observer, add);
}

int CreateMemberList(IQorObject* outer, void** out) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  MemberList* list = new (std::nothrow) MemberList(outer);
  if (!list) return kErrOutOfMemory;
  // The own count, which the creator holds: alone it is the list's only count; for an outer
  // object it is what the host's CreateExtension takes over, so the answer is the extension face.
  list->OwnAddRef();
  *out =
      outer ? static_cast<void*>(static_cast<IExtension*>(list)) : static_cast<void*>(static_cast<IMemberList*>(list));
  return kOk;
}

}  // namespace gui

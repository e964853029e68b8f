// MemberList: the member list a window carries (gui/IMemberList.h): an extension object that
// stands alone or is attached to the window's extension host.
//
// Threading: one re-entrant lock over both arrays for the whole of each operation.
#pragma once

#include <vector>

#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/ExtensionHostObject.h"
#include "gui/IMemberList.h"

namespace gui {

class MemberList final : public ExtensionObject<MemberList, IMemberList> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IMemberList>(IID_MemberList)};

  explicit MemberList(IQorObject* outer = nullptr) : ExtensionObject(outer) {}

  int SetMember(IQorObject* member, bool add) override;
  int GetMembers(TArray<IQorObject*>& out) override;
  int SetObserver(IMemberListObserver* observer, bool add) override;

 private:
  friend AttachableObject;
  ~MemberList() = default;

  CriticalSection m_lock;
  std::vector<IQorObject*> m_members;             // not counted, oldest first
  std::vector<IMemberListObserver*> m_observers;  // not counted, in the order added
};

// A new member list, its own count held once for the caller: alone (outer null) as IMemberList;
// for an outer object as the IExtension face that IExtensionHost::CreateExtension adds to the
// host, which then answers IID_MemberList with it.
int CreateMemberList(IQorObject* outer, void** out);

}  // namespace gui

// IMemberList: a set of member objects that a window carries for the windows inside it (the
// display windows of a popup menu register there), and tells its observers of every change. It is
// an extension object: attached to a window's extension host it shares the window's identity and
// count; made alone (the popup menu window makes one directly) it answers only IID_MemberList.
// The window classes of this library make it (gui/windows/MemberList.h: CreateMemberList), with
// their extension host as outer object or none.
//
// Threading: any thread; every operation holds the list's lock for its whole run, and observers
// are called under it, so an observer must not call back into the list from another thread.
//
// Ownership: members and observers are not counted; each leaves the list before it goes away.
// GetMembers counts what it hands out.
//
// Answers: slots after the three IQorObject slots:
//   3 SetMember(member, add)      add: 0, kErrAlreadyExists (-6) when it is a member already;
//                                 remove: 0, kErrNotFound (-5) when it is none; after every change
//                                 each observer's OnChanged, in the order they were added;
//                                 kErrInvalidParameter (-9) for a null member
//   4 GetMembers(out)             0: out holds the members, oldest first, each counted for the
//                                 caller (what it held before is released)
//   5 SetObserver(observer, add)  as SetMember, without telling anybody
#pragma once

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"

// {D130B0D4-6FF6-4016-8ACF-2C2F30C7711E}
inline constexpr Guid IID_MemberList = {0xD130B0D4, 0x6FF6, 0x4016, {0x8A, 0xCF, 0x2C, 0x2F, 0x30, 0xC7, 0x71, 0x1E}};

// What an observer of a member list is told: the set has changed.
class IMemberListObserver {
 public:
  virtual void OnChanged() = 0;

 protected:
  ~IMemberListObserver() = default;
};

class IMemberList : public IQorObject {
 public:
  virtual int SetMember(IQorObject* member, bool add) = 0;
  virtual int GetMembers(TArray<IQorObject*>& out) = 0;
  virtual int SetObserver(IMemberListObserver* observer, bool add) = 0;

 protected:
  ~IMemberList() = default;
};

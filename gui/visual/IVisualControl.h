// IVisualControl: the user interface's owner of the visual groups, named sets of visual windows
// that always show the same visual with the same post effects. A group lives while a window
// belongs to it (or for one group operation); its visual's display name ("VisualName") and its
// post effects' class IDs ("PostEffects") are kept in the settings section
// "zimbrel/gui/visualcontrol/<group>" when its last window leaves, and a group made again under
// that name starts from them. Group names compare without regard to case.
//
// The application class (CLSID_Zimbrel2) makes a new control for IID_VisualControl; its extension
// host carries the script object "visuals" (gui/visual/VisualControl.h lists its methods).
//
// Threading: script methods and AddWindow/RemoveWindow run on the GUI thread, windows render on
// their own threads. The group lock guards the group list; a window's own locks may be taken while
// the group lock is held (the control switches windows under it), never the other way round.
//
// Ownership: windows and listeners are not counted: each leaves (RemoveWindow, SetGroupListener
// false) before it goes. Post effects the control makes are counted by the group and handed to the
// group's windows, which take their own references.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/Guid.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "gui/IGuiClasses.h"

class IPlayer;
class IVisualPostEffect;

// What the control asks of a window of a group.
class IVisualGroupWindow {
 public:
  virtual uint32_t GetCurrentVisual() = 0;  // the module shown, 0 none
  // Switches to the module without asking the group (nothing changes when no instance is made).
  virtual void SetVisual(uint32_t moduleId) = 0;
  // Adds the effect under its class ID (the window counts it); a null effect removes that entry.
  virtual void SetPostEffect(const Guid& clsid, IVisualPostEffect* effect) = 0;
  virtual void GetPostEffects(TArray<Guid>* clsids) = 0;  // appends the listed class IDs in order
  // Every post effect of the window in order; the first negative answer stops and is the answer.
  virtual int SendFilterMessage(const unsigned short* message, int32_t value) = 0;
  // The player the window shows (uncounted, may be null): a first-version module has its display
  // name only once it is started, so names are asked of instances attached to it.
  virtual IPlayer* GetAssociatedPlayer() = 0;

 protected:
  ~IVisualGroupWindow() = default;
};

// A native listener of group changes (IVisualControl::SetGroupListener).
class IVisualGroupListener {
 public:
  virtual void OnGroupChanged(const unsigned short* group, bool added) = 0;

 protected:
  ~IVisualGroupListener() = default;
};

class IVisualControl : public IQorObject {
 public:
  virtual int GetGroupNames(StringArray<unsigned short>* out) = 0;                // 3: appends every group's name
  virtual int GroupNextVisual(const unsigned short* group) = 0;                    // 4: 0
  virtual int GroupPrevVisual(const unsigned short* group) = 0;                    // 5: 0
  virtual int GroupSetVisual(const unsigned short* group, uint32_t moduleId) = 0;  // 6: 0
  // 7: 0, or the effect's creation error (0 when nothing had to be made).
  virtual int GroupEnablePostEffect(const unsigned short* group, Guid clsid, bool enable) = 0;
  virtual bool GroupIsPostEffectEnabled(const unsigned short* group, const Guid& clsid) = 0;  // 8
  // 9: every window's effects get the message: 0, -5 an unknown group, the first negative answer.
  virtual int SendFilterMessage(const unsigned short* group, const unsigned short* message, int32_t value) = 0;
  virtual int SetGroupListener(IVisualGroupListener* listener, bool add) = 0;  // 10: 0, -6 listed, -5 absent
  virtual void AddWindow(IVisualGroupWindow* window, const unsigned short* group) = 0;     // 11: window may be null
  virtual void RemoveWindow(IVisualGroupWindow* window, const unsigned short* group) = 0;  // 12: window may be null

 protected:
  ~IVisualControl() = default;
};

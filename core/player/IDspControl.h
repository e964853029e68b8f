// IDspControl: the script control object of a DSP filter (the equalizer's,
// the pitch, amplification and balance filter's). The player core creates
// every member of CATID_DspControls with this interface, one per player,
// gives it the player's preference position and hangs its script object
// under the player's script object.
//
// Threading: the player calls these from the thread that loads its settings
// or attaches its script object; the control locks its own state.
//
// Ownership: the player keeps one reference per control from LoadSettings to
// its shutdown, which detaches the control first. The prefs accessor is the
// caller's; the control copies its position.
//
// Answers: 0 for success, a negative code for failure (-1 when the parent
// refuses the child).
#pragma once

#include "framework/IQorObject.h"

class IPrefs;
class IScriptObject;

// {619AEA1C-44A6-4558-AC4D-44819711803A}
inline constexpr Guid IID_DspControl = {0x619AEA1C, 0x44A6, 0x4558, {0xAC, 0x4D, 0x44, 0x81, 0x97, 0x11, 0x80, 0x3A}};

class IDspControl : public IQorObject {
 public:
  virtual int LoadSettings(IPrefs* prefs) = 0;                  // 3: its section below prefs
  virtual int AttachToScriptObject(IScriptObject* parent) = 0;  // 4
  virtual int Detach() = 0;                                     // 5

 protected:
  ~IDspControl() = default;
};

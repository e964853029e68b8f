// IPlayerSettingsSink: how the player's script object hands its settings
// object to the player, which hangs every DSP control's script object below
// it.
//
// Threading: any thread; the player reads its control list under its own lock.
//
// Ownership: the parent is the caller's; the controls' script objects become
// its children.
//
// Answers: the last control's answer, 0 when the player has none.
#pragma once

#include "framework/IQorObject.h"

class IScriptObject;

// {7C1B48F8-A84F-4866-A39A-56CA941BE5AB}
inline constexpr Guid IID_PlayerSettingsSink = {
    0x7C1B48F8, 0xA84F, 0x4866, {0xA3, 0x9A, 0x56, 0xCA, 0x94, 0x1B, 0xE5, 0xAB}};

class IPlayerSettingsSink : public IQorObject {
 public:
  virtual int AttachSettings(IScriptObject* parent) = 0;  // 3

 protected:
  ~IPlayerSettingsSink() = default;
};

// IVisualPostEffect: an effect that changes a visual's work surface after the plug-in has drawn
// (trails, blur, zoom), so that simple visuals look richer. Effects are the classes of the category
// CATID_VisPostEffects that make IID_VisualPostEffect; the visual library's own class
// (CLSID_VisualHandler) is one of them and makes the built-in fade, blur, smoke and zoom effect.
// Walk them with IVisualHandler::GetNextPostEffect.
//
// Properties are named values compared without regard to case; every effect answers "modulename",
// "moduledescription", "modulecopyright", "moduleversion" and "iscumulative" (whether it expects the
// visual to draw over the previous frame), and lists its rows (EnumProperties) with the module
// property flags of audio/system/contract/IModuleProperties.h.
//
// Threading: Apply runs on rendering threads while scripts change values on the GUI thread; an effect
// locks its values and applies a snapshot of them.
//
// Ownership: counted; every request for the interface makes a new effect with its defaults.
//
// Answers: 0; -5 an unknown name; -21 a value out of its range (the value is kept). QueryInterface
// answers -15 for every identifier.
#pragma once

#include <cstdint>

#include "audio/system/contract/IModuleProperties.h"
#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class IPrefs;
class ISurface;

// {7E833A2B-DB84-4BDC-8A56-C1066B3BF16D}
inline constexpr Guid IID_VisualPostEffect = {
    0x7E833A2B, 0xDB84, 0x4BDC, {0x8A, 0x56, 0xC1, 0x06, 0x6B, 0x3B, 0xF1, 0x6D}};
// {EDBBBB41-6332-4877-8D12-508C41BF71C0}
inline constexpr Guid CATID_VisPostEffects = {
    0xEDBBBB41, 0x6332, 0x4877, {0x8D, 0x12, 0x50, 0x8C, 0x41, 0xBF, 0x71, 0xC0}};

class IVisualPostEffect : public IQorObject {
 public:
  virtual int GetString(const unsigned short* name, TString<unsigned short>* out) = 0;  // 3
  virtual int GetBool(const unsigned short* name, int32_t* out) = 0;                    // 4: 1 or 0
  virtual int GetDouble(const unsigned short* name, double* out) = 0;                   // 5
  virtual int EnumProperties(PropertyList* list) = 0;                                   // 6: appends
  virtual int SetString(const unsigned short* name, const unsigned short* value) = 0;   // 7
  virtual int SetBool(const unsigned short* name, int32_t value) = 0;                   // 8: stored as value != 0
  virtual int SetDouble(const unsigned short* name, double value) = 0;                  // 9
  // 10: reads the effect's keys from the section the prefs have open (and keeps a copy of the
  // accessor for a later reload); values out of range are clamped, missing ones keep the current.
  virtual int LoadSettings(IPrefs* prefs) = 0;
  virtual int SaveSettings(IPrefs* prefs) = 0;  // 11: writes them into the open section
  virtual int SendFilterMessage(const unsigned short* text, int32_t value) = 0;  // 12: 0
  // 13: runs the effect over the surface's clip area; true when anything ran.
  virtual bool Apply(ISurface* surface) = 0;

 protected:
  ~IVisualPostEffect() = default;
};

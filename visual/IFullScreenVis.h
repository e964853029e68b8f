// IFullScreenVis: a visual shown on a whole monitor, made by CLSID_VisualHandler's class object for
// IID_FullScreenVis (a new object per call). It gives a script object the methods that start it:
//
//   LaunchFullScreenVis("Ww2i": visual name; player name, default "default"; width and height,
//     defaults 640 and 480): shows the named visual (the first module when the name is empty or
//     unknown) of the player full screen on the chosen display device; "true", or "false" when the
//     launch was refused (no display, no visual, no such player, the device already shows one).
//   GetDeviceList(): one data object per display device appended to the result, with members "id"
//     (its index), "name", "description" and "GUID" (the primary device's is all zeros).
//   SetDisplayDevice("W": a GUID's text form): the device later launches use (setting "DDDevice"
//     of the section "visuals"); a GUID no longer listed means the primary device.
//
// The methods answer 0, -3 for bad arguments, -1 when the devices cannot be read or the GUID text
// does not parse. The setting "useGDI" (section "visuals") sends the pixels by the plain request
// instead of shared memory.
//
// QueryInterface answers -15 for every interface.
//
// Threading: the methods run on the calling script's thread; each output runs on a thread of its
// own (visual/fullscreen/FullScreenOutput.h).
#pragma once

#include "framework/IQorObject.h"
#include "framework/foundation/Guid.h"

class IScriptObject;

inline constexpr Guid IID_FullScreenVis = {
    0x298C1DB3, 0x522B, 0x435B, {0xAE, 0xDF, 0xD3, 0x3E, 0x70, 0xA9, 0x07, 0x7A}};

class IFullScreenVis : public IQorObject {
 public:
  // 3: registers the three methods on the object; 0, -1 without a script container.
  virtual int AddScriptMethods(IScriptObject* script) = 0;

 protected:
  ~IFullScreenVis() = default;
};

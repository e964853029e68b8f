// FullScreenVis: the object behind IFullScreenVis (IFullScreenVis.h): the launch of full-screen
// outputs with its checks, the display devices and the setting that picks one.
//
// A launch, on the calling thread: reads the monitors (false when no X server answers), picks the
// device by the setting "DDDevice" (visuals), refuses a device that already shows an output, makes
// the visual (by name, else the handler's first module) and attaches it to the player; only then
// does the output's thread start (FullScreenOutput.h), so every refusal is answered as false rather
// than a thread that ends at once.
//
// Threading: any thread; launches are serialised so two at once cannot both take one device.
#pragma once

#include <vector>

#include "framework/foundation/QorObject.h"
#include "framework/foundation/TString.h"
#include "visual/IFullScreenVis.h"
#include "visual/fullscreen/DisplayDevices.h"

class IPlayer;

namespace visual {

class VisualHandler;

class FullScreenVis final : public QorObject<FullScreenVis, IFullScreenVis> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  int AddScriptMethods(IScriptObject* script) override;

  // The launch with the player found by name in the media core ("default" for the empty name).
  static bool Launch(const TString<unsigned short>& visualName, const TString<unsigned short>& playerName,
                     int32_t width, int32_t height);
  // The launch on a player the caller holds (the output takes a reference of its own).
  static bool LaunchOn(VisualHandler* handler, const TString<unsigned short>& visualName, IPlayer* player,
                       int32_t width, int32_t height);
  // The display devices, the primary first; false when no X server answers.
  static bool Devices(std::vector<DisplayDevice>* out);
  // Stores the device's GUID as "DDDevice" of the section "visuals"; false when the section cannot
  // be opened or written.
  static bool StoreDevice(const Guid& device);
  // The stored "DDDevice" (all zeros when none is stored); false when the section cannot be opened.
  static bool StoredDevice(Guid* out);
};

}  // namespace visual

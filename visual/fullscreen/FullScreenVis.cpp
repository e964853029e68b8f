/*
 * Starts a visual full screen on one monitor, and lets scripts start it, list the display devices
 * and store which one to use. A script launch goes from its callback through Launch, which finds
 * the player by name, to LaunchOn, which picks the device, makes the attached visual and hands
 * everything to FullScreenOutput::Start. The preferences section "visuals" links the calls:
 * StoreDevice writes the device there and the next launch reads it back. Nothing is held in an
 * object; the state shared here is the launch lock, which spans the check for a free device and
 * the start.
 */
#include "visual/fullscreen/FullScreenVis.h"

#include <mutex>

#include "core/managers/IPlayerManager.h"
#include "core/mediacore/IMediaCore.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/x11/Monitors.h"
#include "visual/VisualHandler.h"
#include "visual/fullscreen/FullScreenOutput.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

namespace visual {

namespace {

using Text = TString<unsigned short>;

// Both types are 16 bits wide but distinct in C++, hence the cast. No text is copied, so the
// result lives as long as the argument; the callers here pass string literals or pointers to them,
// which last for the whole program.
const unsigned short* W(const char16_t* text) { return reinterpret_cast<const unsigned short*>(text); }

// What the section "visuals" says about full screen.
struct VisualsSettings {
  Guid device = kNullGuid;
  bool plainTransfer = false;
};

// Runs use on the opened section and gives back its answer. False can mean that the preferences
// object could not be made, that the section did not open, or that use itself returned false.
template <class Use>
bool WithVisualsSection(Use use) {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &made, nullptr) != kOk || !made) return false;
  IPrefs* prefs = static_cast<IPrefs*>(made);
  // The && keeps use from running on a section that did not open. The result is held in ok so that
  // Release below is reached on success and failure alike; use must not keep the pointer.
  const bool ok = prefs->OpenSection(W(u"visuals"), true) == kOk && use(prefs);
  prefs->Release();
  return ok;
}

VisualsSettings ReadSettings() {  // defaults where the section or an item is missing
  VisualsSettings s;
  // The result is dropped on purpose: a launch goes on with a null device GUID and shared memory
  // allowed when the preferences cannot be read.
  WithVisualsSection([&](IPrefs* prefs) {
    prefs->GetGuid(W(u"DDDevice"), s.device);
    prefs->GetBool(W(u"useGDI"), s.plainTransfer);
    return true;
  });
  return s;
}

// One launch at a time: the device check and the start are one step.
std::mutex& LaunchLock() {
  // Made at the first call, which C++ guarantees to happen once even when two threads arrive
  // together.
  static std::mutex lock;
  return lock;
}

// An instance of the module attached to the player; null when it cannot draw for it.
IVisualInstance* AttachedInstance(VisualHandler* handler, uint32_t id, IPlayer* player) {
  IVisualInstance* instance = nullptr;
  // An id of 0 means no module, which is how an empty handler comes out as null here. The instance
  // returned carries a reference that the caller must release or pass on.
  if (!id || handler->CreateInstanceById(id, &instance) != kOk || !instance) return nullptr;
  if (instance->Attach(player, kVisualRendering)) return instance;
  instance->Release();
  return nullptr;
}

// The named visual attached to the player, else the first module's. A first-version module has
// its name only once it has been started, so a module that no window has shown yet is started to
// be asked (the look-up by name finds only the started ones).
IVisualInstance* MakeInstance(VisualHandler* handler, const Text& name, IPlayer* player) {
  if (!name.IsEmpty()) {
    // Id 0 both starts the walk and ends it. Each candidate is attached to the player before its
    // name is asked for, and one that does not match is released before the next is tried.
    for (uint32_t id = handler->GetNextModuleId(0); id; id = handler->GetNextModuleId(id)) {
      IVisualInstance* instance = AttachedInstance(handler, id, player);
      if (!instance) continue;
      Text shown;
      if (instance->GetName(&shown) == kOk && CompareTextW(shown.Chars(), name.Chars(), false) == 0) return instance;
      instance->Release();
    }
  }
  // Reached for an empty name and also when no module matched, so a misspelt name still shows
  // something. If this first module cannot attach, the result is null; later modules are not
  // tried.
  return AttachedInstance(handler, handler->GetNextModuleId(0), player);
}

// The script methods.

int LaunchMethod(ScriptCallContext* context) {
  Text visualName, playerName;
  // Set before the unpacking, so a size the script leaves out can stay at 640 by 480.
  int32_t size[2] = {640, 480};
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Ww2i"), &visualName, &playerName, size) < 0)
    return kScriptBadArguments;
  const bool launched = FullScreenVis::Launch(visualName, playerName, size[0], size[1]);
  // A refused launch is not a script error: the method still returns kOk and the script reads the
  // text "true" or "false". A call without a result object launches all the same.
  if (IScriptData* result = context->result
                                ? static_cast<IScriptData*>(context->result->QueryScriptInterface(IID_ScriptData))
                                : nullptr)
    result->SetText(Text(W(launched ? u"true" : u"false")));
  return kOk;
}

// Sets one named member of a list entry to a text. Each step is tried only if the one before gave
// an object, so any gap in the chain comes back as false.
bool AppendMember(IScriptObject* entry, const char16_t* name, const Text& text) {
  IScriptData* data = static_cast<IScriptData*>(entry->QueryScriptInterface(IID_ScriptData));
  IScriptObject* member = data ? data->GetMemberByName(Text(W(name)), true, false) : nullptr;
  IScriptData* value = member ? static_cast<IScriptData*>(member->QueryScriptInterface(IID_ScriptData)) : nullptr;
  return value && value->SetText(text);
}

Text Wide(const std::string& text) {
  Text wide;
  wide.AssignA(text.c_str());
  return wide;
}

int DeviceListMethod(ScriptCallContext* context) {
  IScriptData* arguments =
      context->params ? static_cast<IScriptData*>(context->params->QueryScriptInterface(IID_ScriptData)) : nullptr;
  // The method takes no arguments; a call that passes some is refused before the monitors are
  // read.
  if (arguments && arguments->GetCount() > 0) return kScriptBadArguments;
  std::vector<DisplayDevice> devices;
  if (!FullScreenVis::Devices(&devices)) return -1;
  IScriptData* result =
      context->result ? static_cast<IScriptData*>(context->result->QueryScriptInterface(IID_ScriptData)) : nullptr;
  if (!result) return -1;
  for (size_t i = 0; i < devices.size(); ++i) {
    IScriptObject* entry = result->AddElement();
    if (!entry) return -1;
    TString<char> guid;
    devices[i].guid.ToStringA(guid);
    // The id is the place in the list as decimal text, so two monitors get "0" and "1". It is not
    // what SetDisplayDevice takes: that method wants the text of the GUID member.
    if (!AppendMember(entry, u"id", Wide(std::to_string(i))) || !AppendMember(entry, u"name", Wide(devices[i].name)) ||
        !AppendMember(entry, u"description", Wide(devices[i].description)) ||
        !AppendMember(entry, u"GUID", Wide(guid.Chars())))
      return -1;
  }
  return kOk;
}

int SetDeviceMethod(ScriptCallContext* context) {
  Text text;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &text) < 0) return kScriptBadArguments;
  Guid device = kNullGuid;
  // The text is parsed before anything is written, so text that is no GUID leaves the stored
  // device as it was. The GUID is not compared with the monitors present; choosing among them is
  // left to the launch.
  if (!device.FromString(text) || !FullScreenVis::StoreDevice(device)) return -1;
  return kOk;
}

struct ScriptMethod {
  const char16_t* name;
  const char16_t* help;
  ScriptMethodCallback callback;
};

constexpr ScriptMethod kMethods[] = {
    {u"LaunchFullScreenVis", u"/zimbrel/help/FullScreenVis/LaunchFullScreenVis", &LaunchMethod},
    {u"GetDeviceList", u"/zimbrel/help/FullScreenVis/GetDeviceList", &DeviceListMethod},
    {u"SetDisplayDevice", u"/zimbrel/help/FullScreenVis/SetDisplayDevice", &SetDeviceMethod},
};

}  // namespace

// Registers each row of kMethods on the script object; an object without the container interface
// gets none and the call returns kErrUnknown.
int FullScreenVis::AddScriptMethods(IScriptObject* script) {
  auto* container = script ? static_cast<IScriptContainer*>(script->QueryScriptInterface(IID_ScriptContainer)) : nullptr;
  if (!container) return kErrUnknown;
  // The methods keep no pointer to this object: the outputs and the handler are the library's, so a
  // script may call them after the object that registered them is gone.
  for (const ScriptMethod& m : kMethods) container->RegisterMethod(Text(W(m.name)), Text(W(m.help)), true, m.callback,
                                                                   script, 0, 0);
  return kOk;
}

bool FullScreenVis::Launch(const Text& visualName, const Text& playerName, int32_t width, int32_t height) {
  VisualHandler* handler = VisualHandler::Instance();
  if (!handler) return false;
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, &made, nullptr) != kOk || !made) return false;
  IMediaCore* core = static_cast<IMediaCore*>(made);
  IPlayer* player = nullptr;
  IPlayerManager* players = core->GetPlayerManager();
  if (players) players->Find(playerName.IsEmpty() ? Text(W(u"default")) : playerName, &player);
  // The core is needed just for the look-up. The player found has a reference of its own, which is
  // released below whether or not the launch worked.
  core->Release();
  if (!player) return false;
  const bool launched = LaunchOn(handler, visualName, player, width, height);
  player->Release();
  return launched;
}

bool FullScreenVis::LaunchOn(VisualHandler* handler, const Text& visualName, IPlayer* player, int32_t width,
                             int32_t height) {
  if (!handler || !player) return false;
  std::vector<DisplayDevice> devices;
  if (!Devices(&devices)) return false;
  // Read afresh for every launch, so a device stored by SetDisplayDevice counts from the next
  // launch on.
  const VisualsSettings settings = ReadSettings();
  const int32_t chosen = ChooseDevice(devices, settings.device);
  if (chosen < 0) return false;
  // Held until Start has returned. If it were released after the check, two launches could both
  // find the device free and both start on it.
  std::lock_guard<std::mutex> guard(LaunchLock());
  // Asked before the visual is made, so a refusal here starts no module and leaves nothing to
  // release.
  if (FullScreenOutput::DeviceInUse(devices[size_t(chosen)].guid)) return false;
  IVisualInstance* instance = MakeInstance(handler, visualName, player);
  if (!instance) return false;
  // This reference goes to the output. It must be taken before the start, because Launch drops its
  // own as soon as this function returns, while the output's thread may still be using the player.
  player->AddRef();
  return FullScreenOutput::Start(FullScreenLaunch{handler, instance, player, devices[size_t(chosen)],
                                                  settings.plainTransfer, width, height});
}

bool FullScreenVis::Devices(std::vector<DisplayDevice>* out) {
  std::vector<platform::x11::NamedMonitor> monitors;
  if (!platform::x11::ListMonitors(nullptr, &monitors)) return false;
  *out = DisplayDevicesOf(monitors);
  // An empty list counts as failure too, so callers that get true have at least one device to
  // choose from.
  return !out->empty();
}

bool FullScreenVis::StoreDevice(const Guid& device) {
  return WithVisualsSection([&](IPrefs* prefs) { return prefs->SetGuid(W(u"DDDevice"), device) == kOk; });
}

bool FullScreenVis::StoredDevice(Guid* out) {
  *out = kNullGuid;
  return WithVisualsSection([&](IPrefs* prefs) {
    // The outcome of the read is ignored: with no stored item the answer is still true and *out
    // keeps the null GUID set above.
    prefs->GetGuid(W(u"DDDevice"), *out);
    return true;
  });
}

}  // namespace visual

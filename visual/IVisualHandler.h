// IVisualHandler: the visual host of the process. It loads visual plug-ins (first-version modules
// and component visuals, visual/ZvpPlugin.h), keeps one module per visual, hands out instances of a
// module by its ID or display name, and renders an instance into a caller's surface: the audio
// being heard from its audio store (IVisAudioStore.h), the plug-in drawing into a work surface, the
// post effects (IVisualPostEffect.h), then a copy to the caller's target.
//
// The class CLSID_VisualHandler's object makes, by interface ID: IID_VisualHandler the handler (one
// per process, made at the first request, living until the library's last detach; its Release
// never deletes), IID_VisualFilter or IID_AudioModule a new audio tap (IVisualFilter.h),
// IID_VisualPostEffect a new built-in post effect, IID_SettingsPage that effect's settings page,
// IID_FullScreenVis a new full-screen visual (IFullScreenVis.h); anything else -15. The class is also a member of CATID_VisPostEffects.
//
// Where plug-ins come from: LoadAllModules loads "vis/<anything>.zvp" in the program's folder and,
// after it, in the user's data folder ($XDG_DATA_HOME/Team Zimbrel/<program>/vis), each folder with
// its subfolders. First-version modules keep their settings in "vis.ini" beside that folder.
//
// Faults: every call into a plug-in that queries, initialises, saves or draws runs inside a crash
// guard. A fault is reported once as the status line "Visual '<name>' crashed! (in <call>)"
// (through the GUI object's status hub, gui/IStatusListener.h, kind error; dropped while there is
// no GUI object) and the plug-in is disabled: it is never called again, its module is skipped by the
// ID walk and makes no new instances, and a window that shows it keeps its last picture (with the
// post effects and the copy to the window still made). A file whose QueryModule faulted is not
// called again by later loads.
//
// Threading: loading, look-ups and script calls run on the GUI thread, renders on the threads of
// the windows and of the full-screen outputs; any thread may call any operation. Locks, outermost
// first: the module list's, a module's (its name and renderers), a renderer's work-surface lock
// (writer while drawing and post effects run, reader while copying out), a renderer's read position,
// the store's. Instances of one module showing one player share one renderer, one plug-in
// initialisation and one work surface (as large as the largest area asked of it; a smaller
// destination gets a stretched copy).
//
// Ownership: instances, render faces and post effects handed out are counted for the caller. A
// module stays loaded while instances of it live: unloading one that has instances only marks it,
// and its last instance unloads it. Listeners are not counted.
//
// Answers: 0; -5 unknown module (or marked, or disabled), -6 a listener or module already there;
// loads answer the library's load error (-1 missing, -2 out of memory, -3 anything else).
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "toolkit/IRegion.h"
#include "visual/IVisAudioStore.h"
#include "visual/IVisualPostEffect.h"

class IPlayer;
class ISurface;

// {10B82A0E-1B28-4F4E-AF53-145248A73AB5}
inline constexpr Guid CLSID_VisualHandler = {
    0x10B82A0E, 0x1B28, 0x4F4E, {0xAF, 0x53, 0x14, 0x52, 0x48, 0xA7, 0x3A, 0xB5}};
// {7AB904A0-C933-4CEF-9017-82D939EA4396}
inline constexpr Guid IID_VisualHandler = {
    0x7AB904A0, 0xC933, 0x4CEF, {0x90, 0x17, 0x82, 0xD9, 0x39, 0xEA, 0x43, 0x96}};

// One post effect a render applies: its class and the effect (not counted by the list's owner
// for the render; the window that built the list holds it).
struct PostEffectEntry {
  Guid clsid;
  IVisualPostEffect* effect;
};
using PostEffectList = TArray<PostEffectEntry>;

// How a render's picture is copied to the target: the surface's blend words (ISurface::Blit).
struct VisualBlend {
  uint32_t pixelFlags = 15;  // a plain copy
  uint32_t alphaFlags = 0;
  uint32_t opacity = 256;  // 256ths; 256 and above: none
  const uint32_t* colourTable = nullptr;
  ISurface* mask = nullptr;
};

// Attach modes.
enum VisualAttachMode : int32_t {
  kVisualDetached = 0,
  kVisualRendering = 1,  // the instance renders into windows (what windows and full screen ask)
};

// The render face of an instance attached in mode 1 (IVisualInstance::GetRenderFace). Its
// QueryInterface answers -15; its count is the instance's.
class IVisualRender : public IQorObject {
 public:
  // 3: renders a frame into target's destination rectangle and answers the renderer's frame count
  // (0 for a component visual), which changes when the picture changed; -1 when the instance is not
  // attached in mode 1; the player's error when it cannot say what is being heard ("heardbytes").
  // effects (may be null) run in list order. A new destination size reaches the work surface once it
  // has been asked for on ten further frames (so dragging a window does not remake it per frame).
  virtual int32_t Render(ISurface* target, TRect destination, const PostEffectList* effects,
                         const VisualBlend& blend) = 0;

 protected:
  ~IVisualRender() = default;
};

// What callers hold of a module. QueryInterface answers -15.
class IVisualInstance : public IQorObject {
 public:
  // 3: shows the player (counted while attached). A first-version module always takes mode 1; a
  // component visual takes the mode when its plug-in accepts it, else 0. True when attached in a
  // mode other than 0; false (and no player) for mode 0 or a null player.
  virtual bool Attach(IPlayer* player, int32_t mode) = 0;
  virtual int GetName(TString<unsigned short>* out) = 0;    // 4: the module's display name
  virtual int GetAuthor(TString<unsigned short>* out) = 0;  // 5: "unknown"
  virtual double GetVersion() = 0;                          // 6: 1.0
  virtual uint32_t GetModuleVersion() = 0;                  // 7: the record's version word (0 component)
  virtual uint32_t GetModuleId() = 0;                       // 8
  virtual int SetString(const unsigned short* name, const unsigned short* value) = 0;  // 9: -5
  // 10: whether a render now would show something new (mode 1 only; false otherwise).
  virtual bool NeedsRender() = 0;
  virtual int32_t GetModuleFlag(int32_t index) = 0;  // 11: as IVisualHandler::GetModuleFlag
  virtual IVisualRender* GetRenderFace() = 0;        // 12: counted, in mode 1; else null
  virtual int MarkModuleForUnload() = 0;             // 13: 0; the module goes with its last instance

 protected:
  ~IVisualInstance() = default;
};

// A listener of the handler (IVisualHandler::SetListener): told when the framework's registry of
// classes changed, so holders of post effects can walk the category again.
class IVisualHandlerListener {
 public:
  virtual void OnVisualsChanged() = 0;

 protected:
  ~IVisualHandlerListener() = default;
};

class IVisualHandler : public IQorObject {
 public:
  // QueryInterface answers only IID_VisualHandler.
  virtual int32_t GetModuleCount() = 0;  // 3: marked and disabled modules included
  // 4, 5: id 0: the first (last) module of the list, whatever its state; else the next (previous)
  // module after id that is neither marked nor disabled. 0 when id is unknown or nothing follows.
  virtual uint32_t GetNextModuleId(uint32_t id) = 0;
  virtual uint32_t GetPrevModuleId(uint32_t id) = 0;
  // 6: flag byte 1, 2 or 3 of the module (nothing sets them: 0); 0 for an unknown id or index.
  virtual int32_t GetModuleFlag(uint32_t id, int32_t index) = 0;
  virtual int CreateInstanceById(uint32_t id, IVisualInstance** out) = 0;  // 7: 0, -5
  // 8: the first module in load order whose display name equals name without regard to case; -5
  // when none does or that one is marked or disabled. A first-version module is named once a
  // renderer has initialised it; until then its name is empty.
  virtual int CreateInstanceByName(const unsigned short* name, IVisualInstance** out) = 0;
  // 9: loads every file matching the pattern's last component ("*", "?", without regard to case) in
  // its folder and all folders below; relative patterns are taken from the current directory. 0
  // when a file added a module or when no load failed (nothing matched, no file held a visual);
  // otherwise the last failed load's answer: -6 when the file is loaded already (its mark is
  // cleared), a load error.
  virtual int LoadModules(const unsigned short* pattern) = 0;
  virtual int LoadAllModules(int32_t unused) = 0;  // 10: -1 when the program's path is unknown
  virtual int UnloadModuleById(uint32_t id) = 0;   // 11: 0 (unloaded, or marked while in use); -5
  // 12: the loaded module(s) of that library file; -5 when the file is not loaded (a file that is
  // not is never loaded to be compared, so a path from a script runs no code).
  virtual int UnloadModuleByPath(const unsigned short* path) = 0;
  virtual int UnloadUnused() = 0;                       // 13: UnloadModules(false)
  virtual int GetAudioStore(IVisAudioStore** out) = 0;  // 14: uncounted
  // 15: with a null *effect the first member of CATID_VisPostEffects that can be made; else the
  // first after the member *clsid. The previous effect is released; null at the end. Always 0.
  virtual int GetNextPostEffect(IVisualPostEffect** effect, Guid* clsid) = 0;
  virtual int SetListener(IVisualHandlerListener* listener, bool add) = 0;  // 16: -6 listed, -5 absent
  // 17: unloads every module without instances and marks the others; with force unloads all.
  virtual int UnloadModules(bool force) = 0;

 protected:
  ~IVisualHandler() = default;
};

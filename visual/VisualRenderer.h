// VisualRenderer: one visual showing one player: the plug-in's entry (the record of a first-version
// module, the IVisualPlugin of a component visual), its host for the player (RendererHost), the
// position of the audio it last read, and the work surface the plug-in draws into, sized to the
// largest render area its instances ask for.
//
// Drawing a frame (Render):
//   1. the work surface is made when it has no pixels; a frame after the surface was made anew (also
//      for a new size) is drawn afresh;
//   2. with new audio, or afresh, the plug-in draws (inside the crash guard; a disabled module is
//      not called);
//   3. the post effects run, for a component visual or a record that asks for them, on every frame;
//   4. the work surface is copied to the target: as it is when the destination holds as many pixels,
//      else stretched over the destination.
//
// Threading: the work-surface lock (platform::ThreadRWLock) is held as writer while the surface is
// sized, the plug-in draws and the effects run, then as reader while the picture is copied out,
// so two windows showing one renderer share its picture and a plug-in never draws into a surface
// being read. The renderer's lock guards the read position, the instance ID and the frame counts.
// Binding and giving a player run under the module's lock.
//
// Ownership: counted by its module and by the instances that use it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/QorObject.h"
#include "framework/foundation/RefCount.h"
#include "platform/ThreadRWLock.h"
#include "visual/IVisualHandler.h"
#include "visual/RendererHost.h"
#include "visual/ZvpPlugin.h"

class IQorFactory;

namespace visual {

class VisualModule;

// The sizes one instance asked for, for the rule that a new size is taken once it has been asked
// on ten further frames.
struct SizeRequests {
  int32_t width = 0;
  int32_t height = 0;
  int32_t repeats = 0;
};

class VisualRenderer {
 public:
  explicit VisualRenderer(VisualModule* module);
  VisualRenderer(const VisualRenderer&) = delete;
  VisualRenderer& operator=(const VisualRenderer&) = delete;

  void AddRef() { m_refs.Add(); }
  void Release();

  // Under the module's lock. Bind finds the plug-in's entry (first-version: QueryModule, guarded;
  // component: the library's class object and its IVisualPlugin); false when there is none.
  bool Bind();
  // The plug-in goes: an initialised first-version module saves its settings (and, version 1 or
  // more, deinitialises), a component visual's objects are released. Waits for a frame in progress.
  void Unbind();
  bool IsBound() const { return m_bound.load(std::memory_order_acquire); }
  bool HasHost() const { return m_host != nullptr; }
  bool Shows(IPlayer* player) const { return m_host && m_host->Player() == player; }
  // Under the module's lock: a first-version module's settings are saved when it showed another
  // player; the host is made for the player; the module is initialised when it was not.
  void GivePlayer(IPlayer* player);

  // Component visuals (Attach).
  bool AcceptsMode(int32_t mode);
  void Start();
  void Stop();

  int32_t Render(IPlayer* player, uint32_t key, SizeRequests* requests, ISurface* target, const TRect& destination,
                 const PostEffectList* effects, const VisualBlend& blend);
  bool NeedsRender(IPlayer* player);
  // The instance's area is gone; the work surface may shrink.
  void RemoveArea(uint32_t key);

  // The record a bind of a first-version module read (for the module's version and flags).
  const VisModuleRecord* Record() const { return m_record; }

 private:
  struct Area {
    uint32_t key;
    int32_t width;
    int32_t height;
  };
  // What a component visual's output-settings face reaches: the renderer.
  struct SettingsRecord {
    VisOutputSettings face;
    VisualRenderer* owner;
  };
  struct OutputValues {
    int32_t bitsPerPixel = 32;
    int32_t choice1 = 1;
    int32_t choice2 = 1;
    int32_t width = -1;
    int32_t height = -1;
    int32_t user = 0;
  };
  friend struct OutputSettingsTable;

  ~VisualRenderer();
  bool BindFirstVersion();
  bool BindComponent();
  void SaveSettings();
  void Initialise();
  // With the writer lock held.
  void SetArea(uint32_t key, int32_t width, int32_t height);
  void SizeWorkSurface();
  int32_t DrawFrame(const VisData* block, bool fresh, ISurface* target, const TRect& destination,
                    const PostEffectList* effects, const VisualBlend& blend);
  void CallPlugin(const VisData* block);
  bool WorkClip(TRect* clip);

  RefCount m_refs{1};
  VisualModule* const m_module;
  std::atomic<bool> m_bound{false};
  bool m_initialised = false;
  const bool m_firstVersion;
  CriticalSection m_lock;                // the read position, instance and frame counts
  platform::ThreadRWLock m_surfaceLock;  // the work surface and the areas
  std::vector<Area> m_areas;
  ISurface* m_work = nullptr;
  bool m_remade = false;  // the work surface was made anew since the last frame
  uint32_t m_frames = 0;
  uint64_t m_readPosition = 0;
  uint32_t m_framesReturned = 0;
  uint32_t m_lastInstance = 0;
  const VisModuleRecord* m_record = nullptr;
  IQorFactory* m_factory = nullptr;
  IVisualPlugin* m_plugin = nullptr;
  VisRenderer* m_componentRenderer = nullptr;  // the plug-in's, not counted
  std::unique_ptr<RendererHost> m_host;
  SettingsRecord m_settings{};
  OutputValues m_output;
};

}  // namespace visual

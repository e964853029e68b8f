/*
 * Runs one plug-in visual into an off-screen work surface and copies the picture to the caller's
 * target. A first-version plug-in is a record of functions that gets an audio block and locked
 * pixels; a component visual is an object that draws on the surface itself. Render settles the
 * area's size and fetches the block, then DrawFrame calls the plug-in, applies the effects and
 * copies. Holding m_surfaceLock for writing keeps the plug-in and the surface from changing under
 * a frame; m_lock guards the frame counters and the audio read position.
 */
#include "visual/VisualRenderer.h"

#include <algorithm>
#include <cstring>

#include "framework/IQorFactory.h"
#include "framework/foundation/QorClient.h"
#include "surface/ISurface.h"
#include "visual/BytePosition.h"
#include "visual/PluginIds.h"
#include "visual/VisualHandler.h"
#include "visual/VisualModule.h"

namespace visual {

namespace {

// A new size reaches the work surface once it has been asked for on this many further frames.
constexpr int32_t kRepeatsBeforeResize = 10;

// The guarded calls: each a plain call of the plug-in with its arguments and results in a record,
// nothing with a destructor between the guard and the plug-in's code.
struct QueryCall {
  VisQueryModuleProc query;
  const VisModuleRecord* record;
  uint32_t version;
  uint32_t flags;
  uint32_t abiVersion;
};
void RunQuery(void* context) {
  QueryCall* c = static_cast<QueryCall*>(context);
  c->record = c->query();
  // The words below are copied while still inside the guard, because the returned pointer may be
  // bad. A null record leaves them zero.
  if (!c->record) return;
  c->version = c->record->version;
  c->flags = c->record->flags;
  c->abiVersion = c->record->abiVersion;
}

constexpr size_t kNameBytes = 256;
struct InitialiseCall {
  const VisModuleRecord* record;
  const char* iniPath;
  IVisHostQuery* query;
  // Zeroed by the initialiser in Initialise. The copy fills at most 255 bytes, so a name of 300
  // characters is cut to 255 and still ends in a zero.
  char name[kNameBytes];
};
void RunInitialise(void* context) {
  InitialiseCall* c = static_cast<InitialiseCall*>(context);
  const VisModuleRecord* r = c->record;
  if (r->Initialize) r->Initialize();
  if (r->OpenSettings) r->OpenSettings(c->iniPath);
  // The slot is looked at only from record version 1 on; a version 0 record is not read that far.
  if (r->version >= 1 && r->SetHostQuery) r->SetHostQuery(c->query);
}
// The record's name is read apart: a plug-in's name may point anywhere.
void RunReadName(void* context) {
  InitialiseCall* c = static_cast<InitialiseCall*>(context);
  if (c->record->name) std::strncpy(c->name, c->record->name, kNameBytes - 1);
}

struct SaveCall {
  const VisModuleRecord* record;
  const char* iniPath;
};
void RunSave(void* context) {
  SaveCall* c = static_cast<SaveCall*>(context);
  if (c->record->SaveSettings) c->record->SaveSettings(c->iniPath);
  // From version 1 on, saving also ends the plug-in's initialised state, so it needs a new
  // Initialise before it is used again.
  if (c->record->version >= 1 && c->record->Deinitialize) c->record->Deinitialize();
}

struct RenderCall {
  const VisModuleRecord* record;
  SurfaceLockInfo* pixels;
  VisData* block;
};
void RunRender(void* context) {
  RenderCall* c = static_cast<RenderCall*>(context);
  if (c->record->Render)
    c->record->Render(static_cast<uint32_t*>(c->pixels->pixels), c->pixels->width, c->pixels->height, c->pixels->pitch,
                      c->block);
}

struct DrawCall {
  VisRenderer* renderer;
  ISurface* surface;
};
void RunDraw(void* context) {
  DrawCall* c = static_cast<DrawCall*>(context);
  c->renderer->ops->Draw(c->renderer, c->surface);
}

int32_t Width(const TRect& r) { return r.right - r.left; }
int32_t Height(const TRect& r) { return r.bottom - r.top; }

}  // namespace

// The output-settings face a component visual states its output through: checked and kept.
struct OutputSettingsTable {
  static VisualRenderer::OutputValues& Of(VisOutputSettings* face) {
    // The plug-in knows only the face's address. The cast leads back to the record around it,
    // which requires face to stay the first member of SettingsRecord.
    return reinterpret_cast<VisualRenderer::SettingsRecord*>(face)->owner->m_output;
  }
  static bool SetBitsPerPixel(VisOutputSettings* self, int32_t bits) {
    if (bits != 8 && bits != 32) return false;
    Of(self).bitsPerPixel = bits;
    return true;
  }
  static bool SetChoice1(VisOutputSettings* self, int32_t value) {
    if (value != 1 && value != 2) return false;
    Of(self).choice1 = value;
    return true;
  }
  static bool SetChoice2(VisOutputSettings* self, int32_t value) {
    if (value != 1 && value != 2) return false;
    Of(self).choice2 = value;
    return true;
  }
  static bool SetSize(VisOutputSettings* self, int32_t width, int32_t height) {
    // A size is taken whole or refused whole: 640 by 480, 0 by 0 and the pair -1, -1 pass, while
    // -1 by 480 is refused and leaves the former values.
    const bool sized = width >= 0 && height >= 0;
    const bool unset = width == -1 && height == -1;
    if (!sized && !unset) return false;
    Of(self).width = width;
    Of(self).height = height;
    return true;
  }
  static bool SetUserValue(VisOutputSettings* self, int32_t value) {
    Of(self).user = value;
    return true;
  }
  // Two slots share SetSize, so both write the same width and height and the later call wins.
  static constexpr VisOutputSettingsOps kOps = {&SetBitsPerPixel, &SetChoice1, &SetChoice2,
                                                &SetSize,         &SetSize,    &SetUserValue};
};

VisualRenderer::VisualRenderer(VisualModule* module) : m_module(module), m_firstVersion(module->IsFirstVersion()) {
  m_settings.face.ops = &OutputSettingsTable::kOps;
  m_settings.owner = this;
  void* surface = nullptr;
  // Without a surface m_work stays null: WorkClip then reports nothing visible, and DrawFrame
  // neither calls the plug-in nor copies.
  if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_Surface, &surface, nullptr) >= 0)
    m_work = static_cast<ISurface*>(surface);
}

VisualRenderer::~VisualRenderer() {
  if (m_work) m_work->Release();
}

void VisualRenderer::Release() {
  if (m_refs.Drop() == 0) delete this;
}

// Binding ------------------------------------------------------------------------

bool VisualRenderer::Bind() {
  if (IsBound()) return true;
  const bool bound = m_firstVersion ? BindFirstVersion() : BindComponent();
  // Stored after the binding has set its pointers, so that a thread seeing the flag through an
  // acquiring read sees them as well.
  m_bound.store(bound, std::memory_order_release);
  return bound;
}

bool VisualRenderer::BindFirstVersion() {
  QueryCall call{reinterpret_cast<VisQueryModuleProc>(m_module->Library().Symbol("QueryModule")), nullptr, 0, 0, 0};
  if (!call.query || !m_module->Guarded("query", &RunQuery, &call)) return false;
  // A record of another interface version is not read further.
  if (!call.record || call.abiVersion != ZVP_ABI_VERSION) return false;
  m_record = call.record;
  // Taken from the words read inside the guard, so later tests of the flags need not touch the
  // plug-in's memory.
  m_module->version = call.version;
  m_module->recordFlags = call.flags;
  return true;
}

bool VisualRenderer::BindComponent() {
  QOFactoryProc factoryProc = reinterpret_cast<QOFactoryProc>(m_module->Library().Symbol("QOFactory"));
  if (!factoryProc) return false;
  IQorFactory* factory = nullptr;
  if (factoryProc(m_module->ClassId(), &factory) < 0 || !factory) return false;
  void* plugin = nullptr;
  if (factory->CreateInstance(IID_VisualPlugin, &plugin, nullptr) < 0 || !plugin) {
    factory->Release();
    return false;
  }
  // The members are set only once both objects exist; a failed bind leaves them as they were and
  // has released the factory.
  m_factory = factory;
  m_plugin = static_cast<IVisualPlugin*>(plugin);
  return true;
}

void VisualRenderer::Unbind() {
  // Waits for a frame in progress and keeps the next one out. The bound flag is tested under the
  // lock, so a second unbind does nothing.
  platform::ScopedThreadLock write(&m_surfaceLock, platform::RwMode::Write);
  if (!IsBound()) return;
  // A disabled plug-in is not called again, not even to let it go.
  const bool callable = !m_module->Disabled();
  if (m_firstVersion) {
    // Saving needs m_record, so it comes before the pointer is cleared.
    if (m_initialised && callable) SaveSettings();
    m_initialised = false;
    m_record = nullptr;
  } else {
    // The plug-in goes before the factory that made it. The component renderer is only forgotten,
    // here and in Stop; no release is called on it.
    if (m_plugin && callable) m_plugin->ops->Release(m_plugin);
    if (m_factory && callable) m_factory->Release();
    m_plugin = nullptr;
    m_factory = nullptr;
    m_componentRenderer = nullptr;
  }
  m_bound.store(false, std::memory_order_release);
}

void VisualRenderer::SaveSettings() {
  const std::string& ini = m_module->Handler()->SettingsFile();
  SaveCall call{m_record, ini.c_str()};
  m_module->Guarded("savesettings", &RunSave, &call);
}

void VisualRenderer::Initialise() {
  // The folder has to be there before OpenSettings is handed the file's path. The caller has made
  // sure that m_record and m_host are set.
  m_module->Handler()->PrepareSettingsFolder();
  const std::string& ini = m_module->Handler()->SettingsFile();
  InitialiseCall call{m_record, ini.c_str(), m_host->Query(), {}};
  // The name is read only after initialising returned. A fault in either call leaves the display
  // name as it was.
  if (m_module->Guarded("initialize", &RunInitialise, &call) && m_module->Guarded("read name", &RunReadName, &call)) {
    TString<unsigned short> name;
    name.AssignA(call.name);
    m_module->SetDisplayName(name);
  }
  // Initialised even when it faulted: it is not initialised again.
  m_initialised = true;
}

void VisualRenderer::GivePlayer(IPlayer* player) {
  // A change from player A to player B saves under A's host, drops that host, makes B's and
  // initialises again. Saving comes first because the plug-in was given a pointer into the old
  // host.
  if (m_firstVersion && m_initialised) {
    if (!m_module->Disabled()) SaveSettings();
    m_initialised = false;
  }
  m_host.reset();
  if (player) m_host = std::make_unique<RendererHost>(player, m_module, m_module->Store());
  // A null player ends here without a host and uninitialised. RendererFor binds first, since an
  // unbound renderer would be skipped.
  if (m_firstVersion && !m_initialised && m_host && IsBound() && !m_module->Disabled()) Initialise();
}

// Component visuals -----------------------------------------------------------------

bool VisualRenderer::AcceptsMode(int32_t mode) {
  // False for a first-version renderer too, as it has no m_plugin.
  return IsBound() && m_plugin && !m_module->Disabled() && m_plugin->ops->AcceptsMode(m_plugin, mode);
}

void VisualRenderer::Start() {
  platform::ScopedThreadLock write(&m_surfaceLock, platform::RwMode::Write);
  if (!IsBound() || !m_plugin || !m_host || m_module->Disabled()) return;
  // The plug-in can state its output through the settings face during this call, before it has its
  // host and is started. If it returns null, CallPlugin draws nothing. The write lock keeps frames
  // out until all three calls are done.
  m_componentRenderer = m_plugin->ops->CreateRenderer(m_plugin, 1, &m_settings.face);
  m_plugin->ops->SetHost(m_plugin, m_host->Host());
  m_plugin->ops->Start(m_plugin);
}

void VisualRenderer::Stop() {
  platform::ScopedThreadLock write(&m_surfaceLock, platform::RwMode::Write);
  if (IsBound() && m_plugin && !m_module->Disabled()) m_plugin->ops->Stop(m_plugin);
  // Forgotten even when the plug-in could not be called, so nothing is drawn until the next Start.
  m_componentRenderer = nullptr;
}

// Rendering -----------------------------------------------------------------------

bool VisualRenderer::WorkClip(TRect* clip) {
  if (!m_work) return false;
  // A freed surface keeps its last clip rectangle: only its bounds say it holds no pixels.
  TRect bounds{};
  m_work->GetBounds(&bounds);
  if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return false;
  m_work->GetClip(clip);
  return clip->right > clip->left && clip->bottom > clip->top;
}

void VisualRenderer::SetArea(uint32_t key, int32_t width, int32_t height) {
  auto at = std::find_if(m_areas.begin(), m_areas.end(), [key](const Area& a) { return a.key == key; });
  // A size of 0 by 0 takes the area out. Callers hold m_surfaceLock for writing, because the
  // surface may be freed or made anew below.
  if (width == 0 && height == 0) {
    if (at != m_areas.end()) m_areas.erase(at);
  } else if (at != m_areas.end()) {
    at->width = width;
    at->height = height;
  } else {
    m_areas.push_back({key, width, height});
  }
  SizeWorkSurface();
}

void VisualRenderer::SizeWorkSurface() {
  if (!m_work) return;
  int32_t width = 0, height = 0;
  for (const Area& a : m_areas) {
    // Width and height are taken apart: areas of 640 by 200 and 300 by 480 need a surface of 640
    // by 480. Without areas both stay 0 and the surface is freed.
    width = std::max(width, a.width);
    height = std::max(height, a.height);
  }
  TRect bounds{};
  m_work->GetBounds(&bounds);
  // An unchanged size returns here and keeps the picture, which lets Render set its area on each
  // settled frame.
  if (Width(bounds) == width && Height(bounds) == height) return;
  if (width <= 0 || height <= 0) {
    m_work->Free();
    return;
  }
  // Rows start on a multiple of four pixels. A surface made anew holds no picture: its next frame is
  // drawn afresh, with or without new audio.
  const int32_t pitch = (width + 3) & ~3;
  // A width of 641 gives rows of 644 pixels, while 640 stays 640.
  if (m_work->Create(width, height, pitch, false)) m_work->Clear(0);
  m_remade = true;
}

void VisualRenderer::CallPlugin(const VisData* block) {
  // Runs under the write lock with a visible work surface. The block is read only for a
  // first-version plug-in, so a component visual may be given null.
  if (!IsBound() || m_module->Disabled()) return;
  if (m_firstVersion) {
    SurfaceLockInfo pixels{};
    if (!m_record || !m_work->Lock(&pixels, kSurfaceWrite)) return;
    VisData data = *block;  // the plug-in's own copy: it may write into it
    RenderCall call{m_record, &pixels, &data};
    m_module->Guarded("render", &RunRender, &call);
    // Reached after a fault too, since Guarded returns then; otherwise the surface would stay
    // locked.
    m_work->Unlock(&pixels, kSurfaceWrite);
    return;
  }
  if (!m_componentRenderer) return;
  TRect bounds{};
  m_work->GetBounds(&bounds);
  // Draw starts from the whole surface and origin 0, 0, whatever the last frame or effect left
  // set.
  m_work->SetClip(&bounds);
  const TPoint origin{0, 0};
  m_work->SetOrigin(&origin);
  m_work->PopClip(-1);
  DrawCall call{m_componentRenderer, m_work};
  m_module->Guarded("render", &RunDraw, &call);
}

int32_t VisualRenderer::DrawFrame(const VisData* block, bool fresh, ISurface* target, const TRect& destination,
                                  const PostEffectList* effects, const VisualBlend& blend) {
  m_surfaceLock.Lock(platform::RwMode::Write);
  TRect clip{};
  // A surface without pixels gets another try at the size its areas need; the clip is then read
  // again, as it may have pixels now.
  if (!WorkClip(&clip)) SizeWorkSurface();
  // A surface made anew forces a drawing even without a new block; the plug-in then gets the
  // zeroed block from Render.
  if (m_remade) fresh = true;
  m_remade = false;
  const bool visible = WorkClip(&clip);
  if (fresh && visible) {
    {
      LockGuard guard(m_lock);
      ++m_frames;
    }
    CallPlugin(block);
  }
  // Effects run on a component visual's picture, but on a first-version one only if its record has
  // the flag. They change the work surface itself, also on a frame that is not fresh.
  const bool effectsRun = !m_firstVersion || (m_module->recordFlags & VIS_FLAG_POST_EFFECTS);
  if (visible && effects && effectsRun)
    for (const PostEffectEntry& e : *effects)
      if (e.effect) e.effect->Apply(m_work);
  // Readers may copy the picture out together; no plug-in draws meanwhile.
  m_surfaceLock.Lock(platform::RwMode::Read);
  // Reading is taken before writing is given up, so no other thread can redraw or free the surface
  // between drawing and copying.
  m_surfaceLock.Unlock(platform::RwMode::Write);
  if (visible && target) {
    const int32_t width = Width(destination), height = Height(destination);
    // Only the number of pixels is compared, in 64 bits so that the product cannot overflow. With
    // a 640 by 480 clip, a destination of 320 by 960 also counts as equal and gets 320 by 480
    // pixels unstretched; 800 by 600 is stretched.
    const bool samePixels = int64_t(width) * height == int64_t(Width(clip)) * Height(clip);
    if (samePixels) {
      // Never beyond the work surface, whatever the two shapes.
      target->Blit(destination.left, destination.top, std::min(width, Width(clip)), std::min(height, Height(clip)),
                   m_work, 0, 0, blend.pixelFlags, blend.alphaFlags, blend.opacity, blend.colourTable, blend.mask,
                   nullptr);
    } else {
      target->BlitStretched(&destination, &clip, m_work, blend.pixelFlags, blend.alphaFlags, blend.opacity,
                            blend.colourTable, blend.mask, nullptr);
    }
  }
  m_surfaceLock.Unlock(platform::RwMode::Read);
  LockGuard guard(m_lock);
  return int32_t(m_frames);
}

int32_t VisualRenderer::Render(IPlayer* player, uint32_t key, SizeRequests* requests, ISurface* target,
                               const TRect& destination, const PostEffectList* effects, const VisualBlend& blend) {
  const int32_t width = Width(destination), height = Height(destination);
  // For example, 640 by 480 as the first request sizes the surface at once. A change to 800 by 600
  // sets repeats to 0, and the tenth further frame of that size brings it to 10 and resizes; until
  // then the old picture is stretched. The caller must not run two renders on the same requests.
  if (width == requests->width && height == requests->height) {
    if (requests->repeats < kRepeatsBeforeResize) ++requests->repeats;
  } else {
    // The very first request is taken at once.
    requests->repeats = requests->width == 0 && requests->height == 0 ? kRepeatsBeforeResize : 0;
    requests->width = width;
    requests->height = height;
  }
  // An empty destination is left out, since a size of 0 by 0 would remove the area.
  if (requests->repeats >= kRepeatsBeforeResize && width > 0 && height > 0) {
    platform::ScopedThreadLock write(&m_surfaceLock, platform::RwMode::Write);
    SetArea(key, width, height);
  }
  if (!m_firstVersion) {
    // A component visual is asked to draw on each render and needs no block. The 0 returned is not
    // a frame count.
    DrawFrame(nullptr, true, target, destination, effects, blend);
    return 0;
  }
  uint64_t heard = 0;
  const int rc = ReadBytePosition(player, u"heardbytes", &heard);
  if (rc < 0) return rc;
  VisData block;
  bool got = false;
  {
    LockGuard guard(m_lock);
    int32_t id = 0;
    if (player->GetInt(W(u"instanceid"), &id) < 0) id = 0;
    // Another instance ID means another stream of audio, so reading starts again from position 0.
    if (uint32_t(id) != m_lastInstance) {
      m_readPosition = 0;
      m_lastInstance = uint32_t(id);
    }
    got = m_module->Store()->ReadBlock(uint32_t(id), m_readPosition, heard, m_module->recordFlags, &block) == 1;
    // The position of the last block, not of the last render: renders closer together than 512
    // frames (two windows of one renderer, a fast full screen) must still see new blocks.
    if (got) m_readPosition = heard;
  }
  // DrawFrame passes this zeroed block on only when the surface was made anew; otherwise the
  // plug-in is not called and the last picture is copied.
  if (!got) std::memset(&block, 0, sizeof block);
  const int32_t frames = DrawFrame(&block, got, target, destination, effects, blend);
  LockGuard guard(m_lock);
  // Kept for NeedsRender: if another thread has drawn since, m_frames is already ahead and a
  // render is still due.
  m_framesReturned = uint32_t(frames);
  return frames;
}

bool VisualRenderer::NeedsRender(IPlayer* player) {
  if (!IsBound() || m_module->Disabled()) return false;
  if (!m_firstVersion) {
    platform::ScopedThreadLock read(&m_surfaceLock, platform::RwMode::Read);  // against an unbind
    // Tested again under the lock, because an unbind may have come in after the first test.
    return IsBound() && m_plugin && m_plugin->ops->NeedsRender(m_plugin);
  }
  uint64_t heard = 0;
  int32_t id = 0;
  if (!player || ReadBytePosition(player, u"heardbytes", &heard) < 0 || player->GetInt(W(u"instanceid"), &id) < 0)
    return false;
  LockGuard guard(m_lock);
  // Due when the player's instance changed, when the store has a block past the last one read, or
  // when a drawn frame's count has not been returned yet. Nothing is consumed here, so asking
  // twice gives no different audio to Render.
  return uint32_t(id) != m_lastInstance || m_module->Store()->HasBlock(uint32_t(id), m_readPosition, heard) ||
         m_frames != m_framesReturned;
}

void VisualRenderer::RemoveArea(uint32_t key) {
  platform::ScopedThreadLock write(&m_surfaceLock, platform::RwMode::Write);
  // The surface shrinks to what the other areas need. If 800 by 600 goes and 320 by 240 stays, it
  // is made anew at 320 by 240; if none stays, it is freed.
  SetArea(key, 0, 0);
}

}  // namespace visual

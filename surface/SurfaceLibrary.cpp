/*
 * Holds the state shared by the whole surface library: an atomic font manager pointer and a
 * mutex-guarded list of image loaders. SurfaceLibraryAttach hands SetUp and TearDown to the
 * framework's attach routine, which runs them. Calls into loaders are made on local lists with the
 * mutex released.
 */
#include "surface/SurfaceLibrary.h"

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "framework/IQorLibrary.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "platform/art/LibArt.h"
#include "surface/fonts/FontManager.h"
#include "surface/generated/PixelRoutineCache.h"
#include "surface/kernels/LookupTables.h"

namespace {

std::atomic<FontManager*> g_fontManager{nullptr};

std::mutex g_loaderLock;
std::vector<IImageLoader*> g_loaders;  // in category order, one reference each

// Every member of the category that can be made; one that cannot is left out.
void MakeImageLoaders() {
  IQorLibrary* library = nullptr;
  if (!QorClient::GetLibrary(&library)) return;
  QorPtr<IQorLibrary> hold(library);
  int count = 0;
  if (library->GetAnalogCount(CATID_ImageLoaders, &count) < 0) return;
  std::vector<IImageLoader*> made;
  for (int i = 0; i < count; ++i) {
    Guid clsid = kNullGuid;
    // A failed index is skipped, so list positions can differ from category indices: if 1 of 0 to
    // 2 fails, the list holds 0 and 2.
    if (library->GetAnalog(CATID_ImageLoaders, i, &clsid, nullptr) < 0) continue;
    void* loader = nullptr;
    if (QorClient::CreateInstance(clsid, IID_ImageLoader, &loader, nullptr) == kOk && loader)
      made.push_back(static_cast<IImageLoader*>(loader));
  }
  // Locked only now, so no loader is created while the non-recursive mutex is held.
  std::lock_guard<std::mutex> guard(g_loaderLock);
  g_loaders = std::move(made);
}

void ReleaseImageLoaders() {
  std::vector<IImageLoader*> loaders;
  {
    std::lock_guard<std::mutex> guard(g_loaderLock);
    // The swap empties the shared list, so later readers find no loaders.
    loaders.swap(g_loaders);
  }
  for (auto it = loaders.rbegin(); it != loaders.rend(); ++it) (*it)->Release();  // the last first
}

void SetUp() {
  InitLookupTables();
  CreateDrawingRoutineCaches();
  CreateEffectRoutineCaches();
  // A failed allocation stores null and set-up carries on.
  g_fontManager.store(new (std::nothrow) FontManager);
  MakeImageLoaders();
  platform::libart::Bind(platform::libart::kSoname);
}

void TearDown() {
  ReleaseImageLoaders();
  delete g_fontManager.exchange(nullptr);  // with every font it caches
  // No drawing runs any more: every block of generated code goes.
  DestroyDrawingRoutineCaches();
  DestroyEffectRoutineCaches();
  platform::libart::Unbind();
}

}  // namespace

int SurfaceLibraryAttach(int op) { return QorComponentAttachWithSetUp(op, &SetUp, &TearDown); }

// Adds no reference; CreateSurfaceObject does that itself.
IFontManager* LibraryFontManager() { return g_fontManager.load(); }

int ImageLoaderCount() {
  std::lock_guard<std::mutex> guard(g_loaderLock);
  return static_cast<int>(g_loaders.size());
}

bool LoadWithImageLoaders(ISurface* target, TFile* file, const char* name) {
  std::vector<IImageLoader*> loaders;
  {
    std::lock_guard<std::mutex> guard(g_loaderLock);
    loaders = g_loaders;
    // Counted under the same lock as the copy; otherwise ReleaseImageLoaders could drop the last
    // reference in between.
    for (IImageLoader* loader : loaders) loader->AddRef();
  }
  bool loaded = false;
  // Runs on after a success, to release the remaining references.
  for (IImageLoader* loader : loaders) {
    if (!loaded) loaded = loader->Load(target, file, name);
    loader->Release();
  }
  return loaded;
}

// The surface between its two formats, single pixels, regions from pixels, and images through the
// image loaders the library made at its first attach.
#include <new>

#include "framework/foundation/RegionRuns.h"
#include "framework/foundation/TFile.h"
#include "ioworks/archives/IArchiveSource.h"
#include "surface/Surface.h"
#include "surface/SurfaceLibrary.h"

namespace {

constexpr uint32_t kAllChannels = 0xF;

// The bytes of a 32-bit pixel under the mask, added up.
uint32_t MaskedSum(uint32_t pixel, uint32_t mask) {
  const uint32_t v = pixel & mask;
  return (v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF) + (v >> 24);
}

}  // namespace

bool Surface::GetPixel(const TPoint* point, uint32_t* out) {
  if (!point || !out || !HasPixels()) return false;
  SurfaceLockInfo info;
  if (!Lock(&info, kSurfaceRead)) return false;
  const TRect lockable = LockableClip();
  // Clip-relative coordinates within the clip area that has pixels.
  const int64_t x = int64_t{point->x} + m_clip.left - lockable.left, y = int64_t{point->y} + m_clip.top - lockable.top;
  const bool inside = point->x >= 0 && point->y >= 0 && point->x < ClipWidth() && point->y < ClipHeight() && x >= 0 &&
                      y >= 0 && x < info.width && y < info.height;
  if (inside) {
    // An 8-bit surface holds one byte per pixel: that byte, never the three after it.
    const uint8_t* p = static_cast<const uint8_t*>(info.pixels) + (y * info.pitch + x) * BytesPerPixel();
    *out = m_is8Bit ? *p : *reinterpret_cast<const uint32_t*>(p);
  }
  Unlock(&info, kSurfaceRead);
  return inside;
}

// ---- conversions ----

bool Surface::ConvertTo32Bit() { return m_is8Bit && ConvertFormat(false, kAllChannels); }

bool Surface::ConvertTo8Bit(uint32_t channelMask) { return !m_is8Bit && ConvertFormat(true, channelMask); }

// The whole stored image (whatever the clip) is copied through a view of it into a temporary of the
// other format by the ordinary copy, which chooses the colour table or the grey kernel; the
// temporary's pixels then become this surface's. Until that last step nothing of this surface has
// changed, so a refused copy or a temporary that cannot be had leaves it as it was, and the last
// step cannot fail.
bool Surface::ConvertFormat(bool to8Bit, uint32_t pixelFlags) {
  if (!HasPixels()) return false;
  platform::ScopedThreadLock hold(&m_lock, platform::RwMode::Write);
  if (!hold.Held()) return false;
  const int32_t width = m_bounds.right, height = m_bounds.bottom;
  Surface* temporary = new (std::nothrow) Surface;
  if (!temporary) return false;
  temporary->AddRef();
  QorPtr<ISurface> release(temporary);
  if (!temporary->Create(width, height, m_pitch, to8Bit)) return false;
  Surface view;
  view.AddRef();  // held by this frame: never released to 0
  const SurfaceLockInfo whole{width, height, m_pitch, m_is8Bit ? 8 : 32, m_pixels};
  if (!view.AttachPixels(&whole)) return false;
  if (!temporary->Blit(0, 0, width, height, &view, 0, 0, pixelFlags, 0, 0, nullptr, nullptr, nullptr)) return false;
  view.Free();

  Free();
  m_pixels = temporary->m_pixels;
  m_owned = true;
  m_is8Bit = to8Bit;
  m_pitch = temporary->m_pitch;
  m_sizeInPixels = temporary->m_sizeInPixels;
  m_bounds = temporary->m_bounds;
  temporary->m_pixels = nullptr;
  temporary->m_owned = false;
  temporary->m_sizeInPixels = 0;
  SetClip(&m_bounds);
  TPoint zero{0, 0};
  SetOrigin(&zero);
  return true;
}

// ---- regions from pixels ----

bool Surface::BuildRegion(uint32_t channelMask, uint32_t threshold, IRegion* out) {
  if (!out || !HasPixels()) return false;
  SurfaceLockInfo info;
  if (!Lock(&info, kSurfaceRead)) return false;
  // The lock hands out the part of the clip area that has pixels; the region is in clip-relative
  // coordinates, so that part's place within the clip area shifts every span.
  const TRect lockable = LockableClip();
  const int64_t dx = int64_t{lockable.left} - m_clip.left, dy = int64_t{lockable.top} - m_clip.top;
  const uint8_t* pixels = static_cast<const uint8_t*>(info.pixels);
  const int64_t rowBytes = int64_t{info.pitch} * BytesPerPixel();
  if (m_is8Bit)
    SetRegionFromRuns(out, info.width, info.height, dx, dy,
                      [&](int32_t x, int32_t y) { return pixels[y * rowBytes + x] >= threshold; });
  else
    SetRegionFromRuns(out, info.width, info.height, dx, dy, [&](int32_t x, int32_t y) {
      return MaskedSum(reinterpret_cast<const uint32_t*>(pixels + y * rowBytes)[x], channelMask) >= threshold;
    });
  Unlock(&info, kSurfaceRead);
  return true;
}

// ---- images ----

bool Surface::LoadImage(TFile* file, const char* partName) {
  if (!file || !partName) return false;
  return LoadWithImageLoaders(this, file, partName);
}

bool Surface::LoadImageFromFile(IArchiveSource* archive, const char* entryName, const char* partName) {
  if (!archive || !entryName) return false;
  void* buffer = nullptr;
  const uint64_t size = archive->ReadEntry(entryName, &buffer);
  bool loaded = false;
  if (size != 0 && buffer) {
    TFile file;
    if (file.OpenMemory(buffer, size, false, W(u"none"), nullptr)) loaded = LoadImage(&file, partName);
  }
  archive->FreeBuffer(buffer);
  return loaded;
}

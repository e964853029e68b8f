#include "surface/Surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/foundation/QorClient.h"
#include "surface/draw/Geometry.h"
#include "toolkit/IToolkit.h"

namespace {

constexpr size_t kPixelAlignment = 64;  // a cache line: row starts of a pitch that is a multiple of 16 vectorise

}  // namespace

Surface::~Surface() { Free(); }

void Surface::UseDeviceContext(void* handle) {
  if (!handle) m_keepHandle = true;
}

void* Surface::GetDeviceContext() {
  if (!m_keepHandle || !HasPixels()) return nullptr;
  m_handle = SurfaceLockInfo{m_bounds.right, m_bounds.bottom, m_pitch, m_is8Bit ? 8 : 32, m_pixels};
  return &m_handle;
}

// Copies a rectangle of this surface's pixels (pixel coordinates) into the buffer the handle
// describes, clipped to both; only a plain copy between buffers of one depth.
void Surface::BlitToDC(void* handle, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                       int32_t sourceY, uint32_t) {
  auto* dest = static_cast<SurfaceLockInfo*>(handle);
  if (!dest || !dest->pixels || !HasPixels() || dest->bitsPerPixel != (m_is8Bit ? 8 : 32)) return;
  platform::ScopedThreadLock hold(&m_lock, platform::RwMode::Read);
  // Clip the source rectangle to this surface and the destination to the buffer.
  int64_t sx = sourceX, sy = sourceY, dx = x, dy = y, w = width, h = height;
  auto clip = [&](int64_t& s, int64_t& d, int64_t& len, int64_t sLimit, int64_t dLimit) {
    if (s < 0) d -= s, len += s, s = 0;
    if (d < 0) s -= d, len += d, d = 0;
    len = std::min({len, sLimit - s, dLimit - d});
  };
  clip(sx, dx, w, m_bounds.right, dest->width);
  clip(sy, dy, h, m_bounds.bottom, dest->height);
  if (w <= 0 || h <= 0) return;
  const int bpp = BytesPerPixel();
  for (int64_t r = 0; r < h; ++r) {
    const uint8_t* from = static_cast<const uint8_t*>(m_pixels) + ((sy + r) * m_pitch + sx) * bpp;
    uint8_t* to = static_cast<uint8_t*>(dest->pixels) + ((dy + r) * dest->pitch + dx) * bpp;
    std::memcpy(to, from, static_cast<size_t>(w * bpp));
  }
}

bool Surface::Create(int32_t width, int32_t height, int32_t pitch, bool is8Bit) {
  PopClip(-1);
  if (width == m_bounds.right && height == m_bounds.bottom && pitch == m_pitch && is8Bit == m_is8Bit && HasPixels())
    return true;
  platform::ScopedThreadLock hold(&m_lock, platform::RwMode::Write);
  if (!hold.Held()) return false;
  Free();
  const int64_t rowPitch = pitch < 0 ? -static_cast<int64_t>(pitch) : pitch;
  // Sizes in 64 bits, checked against the limits: a pitch below the width would let the last row
  // run past the buffer.
  if (width < 0 || height < 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide || rowPitch < width ||
      rowPitch * height > kMaxSurfacePixels)
    return false;
  m_is8Bit = is8Bit;
  m_pitch = static_cast<int32_t>(rowPitch);
  m_bounds = TRect{0, 0, width, height};
  const int64_t pixels = rowPitch * height;
  if (pixels > 0) {
    size_t bytes = static_cast<size_t>(pixels) * static_cast<size_t>(BytesPerPixel());
    bytes = (bytes + kPixelAlignment - 1) / kPixelAlignment * kPixelAlignment;
    m_pixels = std::aligned_alloc(kPixelAlignment, bytes);
    if (!m_pixels) {
      Free();
      return false;
    }
    m_owned = true;
    m_sizeInPixels = pixels;
  }
  SetClip(&m_bounds);
  TPoint zero{0, 0};
  SetOrigin(&zero);
  return true;
}

bool Surface::AttachPixels(const SurfaceLockInfo* info) {
  if (!info || (info->bitsPerPixel != 8 && info->bitsPerPixel != 32) || !info->pixels || info->width < 0 ||
      info->height < 0)
    return false;
  platform::ScopedThreadLock hold(&m_lock, platform::RwMode::Write);
  if (!hold.Held()) return false;
  Free();
  m_is8Bit = info->bitsPerPixel == 8;
  const int64_t rowPitch = info->pitch < 0 ? -static_cast<int64_t>(info->pitch) : info->pitch;
  m_pitch = static_cast<int32_t>(rowPitch);
  m_sizeInPixels = rowPitch * info->height;
  m_bounds = TRect{0, 0, info->width, info->height};
  m_pixels = info->pixels;
  m_owned = false;  // the attacher's pixels: Free forgets them
  SetClip(&m_bounds);
  TPoint zero{0, 0};
  SetOrigin(&zero);
  return true;
}

void Surface::ReleaseSaved() {
  for (IRegion* r : m_saved) r->Release();
  m_saved.clear();
}

void Surface::Free() {
  if (m_owned) std::free(m_pixels);
  m_pixels = nullptr;
  m_owned = false;
  m_is8Bit = false;
  m_sizeInPixels = 0;
  m_bounds = TRect{0, 0, 0, 0};
  if (m_clipRegion) m_clipRegion->Release();
  m_clipRegion = nullptr;
  ReleaseSaved();
}

// ---- locking ----

TRect Surface::LockableClip() const {
  return TRect{std::max(m_clip.left, m_bounds.left), std::max(m_clip.top, m_bounds.top),
               std::min(m_clip.right, m_bounds.right), std::min(m_clip.bottom, m_bounds.bottom)};
}

// The clip area as the caller may touch it. A clip rectangle is taken as given, but what Lock hands
// out never reaches past the pixels.
bool Surface::Lock(SurfaceLockInfo* info, int32_t mode) {
  if (!info || !HasPixels()) return false;
  const platform::RwMode m = mode == kSurfaceWrite ? platform::RwMode::Write : platform::RwMode::Read;
  if (!m_lock.Lock(m)) return false;
  TRect c = LockableClip();
  // In 64 bits: a clip rectangle far outside the pixels leaves sides that 32 bits cannot subtract.
  const int32_t w = static_cast<int32_t>(std::max<int64_t>(int64_t{c.right} - c.left, 0));
  const int32_t h = static_cast<int32_t>(std::max<int64_t>(int64_t{c.bottom} - c.top, 0));
  int64_t offset = w > 0 && h > 0 ? (static_cast<int64_t>(c.top) * m_pitch + c.left) * BytesPerPixel() : 0;
  *info = SurfaceLockInfo{w, h, m_pitch, m_is8Bit ? 8 : 32, static_cast<uint8_t*>(m_pixels) + offset};
  return true;
}

void Surface::Unlock(const SurfaceLockInfo* info, int32_t mode) {
  if (!info || (info->bitsPerPixel != 8 && info->bitsPerPixel != 32)) return;
  m_lock.Unlock(mode == kSurfaceWrite ? platform::RwMode::Write : platform::RwMode::Read);
}

// ---- clip rectangle, origin, clip region ----

int32_t Surface::SetClip(const TRect* rect) {
  if (rect) m_clip = *rect;
  return PopClip(-1);
}

TRect* Surface::GetBounds(TRect* out) {
  if (out) *out = m_bounds;
  return out;
}

TRect* Surface::GetClip(TRect* out) {
  if (out) *out = m_clip;
  return out;
}

void Surface::SetOrigin(const TPoint* point) {
  if (point) m_origin = *point;
}

void Surface::OffsetOrigin(const TPoint* point) {
  if (point)
    m_origin =
        TPoint{geometry::Clamp32(int64_t{m_origin.x} + point->x), geometry::Clamp32(int64_t{m_origin.y} + point->y)};
}

// Sizes and moves of the clip and origin in 64 bits, kept within the coordinates' reach: a clip
// rectangle or origin taken as given may lie anywhere.
int32_t Surface::ClipWidth() const {
  return geometry::Clamp32(std::max<int64_t>(int64_t{m_clip.right} - m_clip.left, 0));
}
int32_t Surface::ClipHeight() const {
  return geometry::Clamp32(std::max<int64_t>(int64_t{m_clip.bottom} - m_clip.top, 0));
}
TRect Surface::MinusOrigin(const TRect& r) const {
  return geometry::RectOf(int64_t{r.left} - m_origin.x, int64_t{r.top} - m_origin.y, int64_t{r.right} - m_origin.x,
                          int64_t{r.bottom} - m_origin.y);
}

IRegion* Surface::ClipRegion() {
  if (!m_clipRegion) {
    void* made = nullptr;
    if (QorClient::CreateInstance(CLSID_Tovrin, IID_Region, &made, nullptr) == kOk)
      m_clipRegion = static_cast<IRegion*>(made);
  }
  return m_clipRegion;
}

// With push the current region is saved first; without it the saved ones are dropped.
void Surface::HandlePush(bool push) {
  if (!push) {
    ReleaseSaved();
    return;
  }
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_Tovrin, IID_Region, &made, nullptr) != kOk) return;
  IRegion* saved = static_cast<IRegion*>(made);
  if (IRegion* current = ClipRegion()) saved->Assign(current);
  m_saved.push_back(saved);
}

bool Surface::PushClipRegion(IRegion* region, int32_t mode, bool push) {
  HandlePush(push);
  IRegion* current = ClipRegion();
  if (!current) return false;
  if (region)
    return current->Combine(region, geometry::Clamp32(-int64_t{m_origin.x}), geometry::Clamp32(-int64_t{m_origin.y}),
                            mode);
  return current->SetRect(0, 0, ClipWidth(), ClipHeight());
}

bool Surface::PushClipRect(const TRect* rect, int32_t mode, bool push) {
  if (!rect) return false;
  HandlePush(push);
  IRegion* current = ClipRegion();
  if (!current) return false;
  const TRect moved = MinusOrigin(*rect);
  return current->CombineRect(&moved, mode);
}

bool Surface::GetClipRegion(IRegion* out) {
  if (!out) return false;
  if (m_clipRegion)
    out->Assign(m_clipRegion);
  else
    out->Clear();
  return true;
}

// PopClip(1) undoes one push, PopClip(-1) all of them; PopClip(0) only answers the depth.
int32_t Surface::PopClip(int32_t levels) {
  const int32_t depth = static_cast<int32_t>(m_saved.size());
  if (levels == 0) return depth;
  const int32_t drop = levels - 1;
  if (drop < 0 || drop > depth) {
    ReleaseSaved();
  } else {
    for (int32_t i = 0; i < drop; ++i) {
      m_saved.back()->Release();
      m_saved.pop_back();
    }
  }
  if (!m_saved.empty()) {
    IRegion* top = m_saved.back();
    m_saved.pop_back();
    if (IRegion* current = ClipRegion()) current->Combine(top, 0, 0, kRegionCopy);
    top->Release();
    return static_cast<int32_t>(m_saved.size());
  }
  PushClipRegion(nullptr, kRegionCopy, false);
  return 0;
}

bool Surface::ClipIntersects(const TRect* rect, bool whole) {
  if (!rect || !m_clipRegion) return false;
  const TRect moved = MinusOrigin(*rect);
  return whole ? m_clipRegion->ContainsRect(&moved) : m_clipRegion->IntersectsRect(&moved);
}

// ---- copies ----

void Surface::CreateFromPixels(const SurfaceLockInfo* info) {
  if (!info || !info->pixels || (info->bitsPerPixel != 8 && info->bitsPerPixel != 32)) return;
  if (!Create(info->width, info->height, info->pitch, info->bitsPerPixel == 8)) return;
  SurfaceLockInfo mine;
  if (!Lock(&mine, kSurfaceWrite)) return;
  const int64_t rowBytes = static_cast<int64_t>(info->width) * info->bitsPerPixel / 8;
  for (int32_t r = 0; r < info->height; ++r) {
    // A negative source pitch walks upward from the first row.
    const uint8_t* from =
        static_cast<const uint8_t*>(info->pixels) + static_cast<int64_t>(r) * info->pitch * info->bitsPerPixel / 8;
    uint8_t* to = static_cast<uint8_t*>(mine.pixels) + static_cast<int64_t>(r) * mine.pitch * BytesPerPixel();
    std::memcpy(to, from, static_cast<size_t>(rowBytes));
  }
  Unlock(&mine, kSurfaceWrite);
}

// The source's clip area becomes this surface: a plain copy of every channel.
void Surface::CopyFrom(ISurface* source) {
  if (!source || source == this) return;
  TRect c;
  source->GetClip(&c);
  const int32_t width = geometry::Clamp32(int64_t{c.right} - c.left),
                height = geometry::Clamp32(int64_t{c.bottom} - c.top);
  if (!Create(width, height, source->GetPitch(), !source->Is32Bit())) return;
  SurfaceLockInfo from, to;
  if (!source->Lock(&from, kSurfaceRead)) return;
  if (Lock(&to, kSurfaceWrite)) {
    const int32_t rows = std::min(from.height, to.height), width = std::min(from.width, to.width);
    const int bpp = BytesPerPixel();
    if (from.bitsPerPixel == to.bitsPerPixel)
      for (int32_t r = 0; r < rows; ++r)
        std::memcpy(static_cast<uint8_t*>(to.pixels) + static_cast<int64_t>(r) * to.pitch * bpp,
                    static_cast<const uint8_t*>(from.pixels) + static_cast<int64_t>(r) * from.pitch * bpp,
                    static_cast<size_t>(width) * static_cast<size_t>(bpp));
    Unlock(&to, kSurfaceWrite);
  }
  source->Unlock(&from, kSurfaceRead);
}

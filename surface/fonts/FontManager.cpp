#include "surface/fonts/FontManager.h"

#include <new>

#include "framework/foundation/TextCompare.h"
#include "platform/MilliClock.h"
#include "surface/fonts/ImageFont.h"
#include "surface/fonts/SystemFontRenderer.h"

namespace {

bool SameText(const TStringW& a, const TStringW& b) {
  if (a.Length() != b.Length()) return false;
  for (int i = 0; i < a.Length(); ++i)
    if (FoldTextCase(a[i]) != FoldTextCase(b[i])) return false;
  return true;
}

// One more reference for the caller; the one *out held before is released.
void HandOut(IFont* font, IFont** out) {
  font->AddRef();
  if (*out) (*out)->Release();
  *out = font;
}

}  // namespace

bool SameFontDescription(const FontDesc& a, const FontDesc& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == kFontSystem)
    return a.size == b.size && a.styleFlags == b.styleFlags && a.smoothing == b.smoothing &&
           SameText(TStringW(a.faceName), TStringW(b.faceName));
  if (a.kind == kFontImage)
    return a.surface == b.surface && a.x0 == b.x0 && a.y0 == b.y0 && a.convert == b.convert && a.spacing == b.spacing &&
           SameText(a.characters, b.characters);
  return false;
}

FontManager::~FontManager() {
  for (Entry& e : m_entries) e.font->Release();
}

int FontManager::QueryInterface(const Guid& iid, void** out, bool addRef, void*) {
  if (iid != IID_FontManager) {
    if (out) *out = nullptr;
    return kErrUnknownType;
  }
  if (out) *out = static_cast<IFontManager*>(this);
  if (addRef) AddRef();
  return kOk;
}

size_t FontManager::CachedCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_entries.size();
}

bool FontManager::GetFont(const FontDesc* description, IFont** out) {
  if (!description || !out) return false;
  if (description->kind != kFontImage && description->kind != kFontSystem) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  const uint32_t now = platform::MilliClockNow();
  IFont* font = FindLocked(*description, now);
  if (!font)
    font = description->kind == kFontImage ? MakeImageFontLocked(*description, now)
                                           : MakeSystemFontLocked(*description, now);
  if (!font) return false;
  if (static_cast<uint32_t>(now - m_lastSweep) > kSweepMs) SweepLocked(now);
  HandOut(font, out);
  return true;
}

IFont* FontManager::FindLocked(const FontDesc& description, uint32_t now) {
  for (Entry& e : m_entries)
    if (SameFontDescription(e.description, description)) {
      e.lastUse = now;
      return e.font;
    }
  return nullptr;
}

// A picture that cannot be cut still makes a font: it is cached and measures 0.
IFont* FontManager::MakeImageFontLocked(const FontDesc& d, uint32_t now) {
  ImageFont* font = new (std::nothrow) ImageFont;
  if (!font) return nullptr;
  font->AddRef();
  font->Init(d.surface, d.x0, d.y0, d.characters.Chars(), d.spacing, d.convert);
  m_entries.push_back(Entry{d, font, now});
  return font;
}

// A face that cannot be created still makes a font: it is cached and measures 0. A renderer that
// holds the same face as a cached one of equal size and smoothing is dropped for that one.
IFont* FontManager::MakeSystemFontLocked(const FontDesc& d, uint32_t now) {
  SystemFontRenderer* font = new (std::nothrow) SystemFontRenderer;
  if (!font) return nullptr;
  font->AddRef();
  const TStringW face(d.faceName);
  font->Create(face.Chars(), d.size, d.styleFlags, d.smoothing);
  for (Entry& e : m_entries) {
    if (e.description.kind != kFontSystem || e.description.size != d.size || e.description.smoothing != d.smoothing)
      continue;
    if (static_cast<ISystemFontRenderer*>(e.font)->IsSameFont(font)) {
      font->Release();
      e.lastUse = now;
      return e.font;
    }
  }
  m_entries.push_back(Entry{d, font, now});
  return font;
}

// Fonts unused for more than kUnusedMs that nobody but the cache holds (a probe AddRef sees the
// count 2) go; the others stay in their order.
void FontManager::SweepLocked(uint32_t now) {
  m_lastSweep = now;
  std::vector<Entry> kept;
  kept.reserve(m_entries.size());
  for (Entry& e : m_entries) {
    const bool old = static_cast<uint32_t>(now - e.lastUse) > kUnusedMs;
    const bool onlyCached = e.font->AddRef() == 2;
    e.font->Release();
    if (old && onlyCached)
      e.font->Release();
    else
      kept.push_back(std::move(e));
  }
  m_entries.swap(kept);
}

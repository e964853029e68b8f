// FontManager: the IFontManager object (see surface/IFontManager.h): a linear cache of
// descriptions and the fonts made from them, each stamped with its last use.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/foundation/RefCount.h"
#include "surface/IFontManager.h"

class FontManager final : public IFontManager {
 public:
  FontManager() = default;
  ~FontManager();
  FontManager(const FontManager&) = delete;
  FontManager& operator=(const FontManager&) = delete;

  // The count only counts: the library frees the manager at its last detach.
  int QueryInterface(const Guid& iid, void** out, bool addRef, void*) override;
  int AddRef() override { return m_refs.Add(); }
  int Release() override { return m_refs.Drop(); }
  bool GetFont(const FontDesc* description, IFont** out) override;

  // How many fonts the cache holds (for tests).
  size_t CachedCount();

  // Unused this long and held by nobody else, a font goes at the next sweep; sweeps come at most
  // this often.
  static constexpr uint32_t kUnusedMs = 20000;
  static constexpr uint32_t kSweepMs = 10000;

 private:
  struct Entry {
    FontDesc description;
    IFont* font;  // one reference, the cache's
    uint32_t lastUse;
  };
  IFont* FindLocked(const FontDesc& description, uint32_t now);
  IFont* MakeImageFontLocked(const FontDesc& description, uint32_t now);
  IFont* MakeSystemFontLocked(const FontDesc& description, uint32_t now);
  void SweepLocked(uint32_t now);

  std::mutex m_lock;
  std::vector<Entry> m_entries;
  uint32_t m_lastSweep = 0;
  RefCount m_refs;
};

// Two descriptions name the same font (see FontDesc in surface/IFont.h).
bool SameFontDescription(const FontDesc& a, const FontDesc& b);

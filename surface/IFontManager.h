// IFontManager: the process-wide cache of fonts. A caller describes the font it wants (FontDesc,
// IFont.h) and gets the cached font of an equal description, or a new one made from it: an image
// font cut from the description's picture, or a system font renderer created from its face name,
// size, style and smoothing. Fonts nobody but the cache has held for 20 seconds are dropped by a
// sweep, at most every 10 seconds, during a GetFont call; fonts held elsewhere stay however old.
//
// Threading: any thread; GetFont runs under the manager's lock. Times are the millisecond clock
// (platform/MilliClock.h), compared by unsigned difference.
//
// Ownership: one manager per loaded library, made at its first attach and freed at its last
// detach with every font it caches; its count only counts. A font answered holds one reference
// for the caller.
//
// Answers: QueryInterface answers the manager itself for IID_FontManager (counted when asked),
// -15 for any other ID. Slots after the three IQorObject slots:
//   3 GetFont(description, in/out font)   true: *out holds the font (the reference it held before
//                                         released); false for a kind other than 1 and 2 or when no
//                                         font could be made, *out left as it was. A font whose
//                                         set-up failed is cached and answered all the same (it
//                                         measures 0 and draws nothing).
#pragma once

#include "surface/IFont.h"

// {4F9C1A15-0B51-4708-B8B3-17B412AB5E40}
inline constexpr Guid IID_FontManager = {0x4F9C1A15, 0x0B51, 0x4708, {0xB8, 0xB3, 0x17, 0xB4, 0x12, 0xAB, 0x5E, 0x40}};

class IFontManager : public IQorObject {
 public:
  virtual bool GetFont(const FontDesc* description, IFont** out) = 0;

 protected:
  ~IFontManager() = default;
};

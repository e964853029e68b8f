#pragma once
// SystemFace: one of the desktop's own fonts, found by fontconfig and rendered by FreeType, at one
// pixel size. A request names a family, a height, a weight, a slant and a family class; fontconfig
// picks the installed face that matches best (the name first, then the class's generic family:
// serif, sans-serif or monospace), so a name the desktop lacks resolves to a metric-compatible face
// where one is installed (Arial to Liberation Sans, say). A request for italic that finds only an
// upright face is slanted (an oblique shear of the outlines).
//
// Metrics are whole pixels: the ascent and descent are rounded outward, the line height is their
// sum, glyph bitmaps are placed on the cell whose top row is the ascent line.
//
// Threading: any thread may open and close faces; one face renders one glyph at a time (its own
// lock), so a face may be shared.
//
// Bounds: a face opens only for em sizes of 1 to kMaxEmPixels; a glyph whose bitmap would be
// wider or taller than kMaxGlyphSide pixels is refused as if the face lacked it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::fonts {

inline constexpr int32_t kMaxEmPixels = 1024;
inline constexpr int32_t kMaxGlyphSide = 4096;

enum FamilyClass : uint8_t { kFamilySerif = 0x10, kFamilySans = 0x20, kFamilyMono = 0x30 };

struct FaceRequest {
  std::string family;    // UTF-8; empty: the class's generic family alone
  int32_t height = 0;    // below 0: the em size in pixels (-height); above 0: the cell height
  int32_t weight = 400;  // 100 thin ... 400 regular ... 900 black
  bool italic = false;
  uint8_t familyClass = kFamilySerif;
  bool antialias = true;  // coverage in 256 levels; otherwise every pixel 0 or 255
};

struct FaceMetrics {
  int32_t ascent;              // rows from the cell's top to the baseline
  int32_t descent;             // rows below the baseline
  int32_t lineHeight;          // ascent + descent
  int32_t underlineTop;        // the underline's first row, from the cell's top
  int32_t underlineThickness;  // at least 1
};

// One rendered glyph: its bitmap and where it lies relative to the pen.
struct GlyphImage {
  int32_t left = 0;   // columns from the pen to the bitmap's first column (the bearing)
  int32_t top = 0;    // rows from the cell's top to the bitmap's first row
  int32_t width = 0;  // the bitmap, 0 x 0 for a blank glyph (a space)
  int32_t height = 0;
  int32_t advance = 0;            // columns from this pen position to the next
  std::vector<uint8_t> coverage;  // width x height, row by row
};

enum class OpenResult { kOk, kNoLibrary, kNoFace };

class SystemFace {
 public:
  // The face that matches the request, opened at its size; kNoLibrary when FreeType or fontconfig
  // cannot be initialised, kNoFace when nothing matches, the matched file does not load, or the
  // size is outside the bounds.
  static OpenResult Open(const FaceRequest& request, std::unique_ptr<SystemFace>* out);
  // The face of a font file named directly (the family of the request is not looked at); kNoFace
  // when the file does not load as a font.
  static OpenResult OpenFile(const std::string& file, int index, const FaceRequest& request,
                             std::unique_ptr<SystemFace>* out);
  ~SystemFace();
  SystemFace(const SystemFace&) = delete;
  SystemFace& operator=(const SystemFace&) = delete;

  const FaceMetrics& Metrics() const;
  // What fontconfig matched: the face's family name and its file.
  const std::string& Family() const;
  const std::string& File() const;
  // True when the request asked for italic and the face is upright, so the outlines are slanted.
  bool Oblique() const;

  // The glyph of a character (a Unicode code point); false when the face has no glyph for it (the
  // face's missing-glyph box is no glyph) or it cannot be rendered within the bounds.
  bool Render(uint32_t character, GlyphImage* out);

  struct Impl;

 private:
  explicit SystemFace(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m;
};

}  // namespace platform::fonts

// DrawKernels: the kernels the drawing operations hand to DrawOp, their parameter blocks, and the
// preparation of the two flag words they share. Each kernel prepares the flags once per piece,
// fills the kernel constants and runs, row by row or line by line, the portable span kernel of its
// kind (BlendKernels.h, SpanKernels.h) over the piece; a fill or a copy hands its piece's rows to
// one call (SpanDrawer::DrawRows), which draws them as those rows would be drawn one by one.
//
// The preparation, in order, where the kernel has the input:
//   1. no channel to change: nothing to draw (0);
//   2. a colourising operation (COLORIZE to INV_NORM_COLORIZE) on an 8-bit destination: refused (-1);
//   3. constant opacity 0: nothing to draw (0) unless the blend replaces (a copy refuses instead);
//   4. constant opacity 256 or more is full opacity (the bit is cleared); below 256 it is used as
//      it is with a source or destination alpha, or with a mask; else it becomes opacity 255 / 256;
//   5. a mask whose step is one byte adds kMaskByteStep; 6. an 8-bit source onto a 32-bit destination
//      goes through the table (kSourceThroughTable); 7. the processor mode is merged in;
//   8. an 8-bit destination adds kDestination8, changes every channel and blends PS as INTERP;
//   9. a constant source adds kConstantSource; 10. the kernel constants are filled;
//   11. the dissolve counter is seeded per span with x + 1024 y of its first pixel in drawing
//       coordinates.
//
// Threading: kernels run inside DrawOp on the drawing thread; they share only read-only tables.
#pragma once

#include <cstdint>

#include "surface/IDrawOp.h"
#include "surface/kernels/BlendKernels.h"

class ISurface;

namespace draw {

// A mask as the kernels read it: the byte of the operation's top-left pixel, the bytes from one
// mask row to the next and from one pixel to the next (1 for an 8-bit mask, 4 for the alpha bytes
// of a 32-bit one); all 0 without a mask.
struct MaskTriple {
  const uint8_t* pixels = nullptr;
  int32_t rowStep = 0;
  int32_t step = 0;
};

struct FillParams {
  uint32_t pixelFlags, alphaFlags, colour, opacity;
  MaskTriple mask;
};

struct BlitParams {
  uint32_t pixelFlags, alphaFlags, opacity;
  const uint32_t* table;  // 256 ARGB entries for an 8-bit source onto a 32-bit destination
  MaskTriple mask;
};

struct PixelParams {
  TPointF point;  // drawing coordinates
  uint32_t colour, pixelFlags, alphaFlags, opacity;
};

// The stretched copy: the record carries no source (the kernel samples the source's lock itself).
struct ScaleParams {
  TRect sourceRect;  // relative to the source's clip area
  SurfaceLockInfo sourceLock;
  uint32_t pixelFlags, alphaFlags, opacity;
  const uint32_t* table;
  MaskTriple mask;
};

struct TransformParams {
  TRect sourceRect;      // relative to the source's clip area
  TPointF centre;        // in the destination, from the destination rectangle's top-left
  TPointF sourceCentre;  // in the source, from the source rectangle's top-left
  double angle;          // radians
  TPointF scale;
  uint32_t pixelFlags, alphaFlags, opacity;
  const uint32_t* table;
  MaskTriple mask;
  SurfaceLockInfo sourceLock;  // 2 x 2, 8-bit, no pixels in gradient mode
};

struct LineParams {
  TPointF from, to;  // drawing coordinates; a pixel's centre is at its integer coordinates
  uint32_t colour, pixelFlags, alphaFlags;
  double width;
  uint32_t opacity;
};

struct RingParams {
  TPointF centre, radii;  // drawing coordinates; a pixel's centre is at its integer coordinates
  uint32_t colour, pixelFlags, alphaFlags, opacity;
  double width;
  bool filled;
};

struct EffectParams {
  int32_t code;
  void* param1;
  intptr_t param2;
  int32_t format;  // 32 for a 32-bit destination, 16 for an 8-bit one
};

extern const DrawOpKernel kFillKernel;
extern const DrawOpKernel kBlitKernel;
extern const DrawOpKernel kPixelKernel;
extern const DrawOpKernel kGreyKernel;
extern const DrawOpKernel kScaleKernel;
extern const DrawOpKernel kTransformKernel;
extern const DrawOpKernel kLineKernel;
extern const DrawOpKernel kAaLineKernel;
extern const DrawOpKernel kRingKernel;
extern const DrawOpKernel kEffectKernel;

// ---- what the kernels share ----

// The two flag words, the opacity and the state a kernel blends with.
struct Blend {
  uint32_t pixelFlags, alphaFlags, opacity;
  blend::KernelState state;
};

// The bits of AlphaOpFlags a caller may set (the skin language's and the callers' own, 0-21); the
// bits above them belong to the drawing: the preparation sets them from what it finds, and a kind
// adds its own switches as kindBits. A caller's word never makes a kernel take a table, a depth
// or a switch the drawing does not have.
constexpr uint32_t kCallerAlphaBits = 0x003FFFFF;

// What a kernel draws from: a source it reads, one colour (a fill, a pixel), or a source it copies
// (a copy refuses a zero opacity in step 3 where a drawing skips it).
enum class BlendUse : uint8_t { kDrawing, kConstantColour, kCopy };

struct BlendRequest {
  uint32_t pixelFlags, alphaFlags, opacity;
  BlendUse use = BlendUse::kDrawing;
  bool dest8 = false;
  bool source8 = false;  // an 8-bit source onto a 32-bit destination
  int32_t maskStep = 0;
  uint32_t kindBits = 0;  // the kind's own switches (bits 22-31)
};

// 1 when the kernel may draw (with *out filled); else the kernel's answer (0 or -1).
int32_t PrepareBlend(const BlendRequest& request, Blend* out);

// Steps 1 and 2 alone, for kernels that prepare the rest themselves: 1, or 0 / -1 as above.
int32_t RefuseBlend(uint32_t pixelFlags, bool dest8);
// Step 4: the opacity a constant opacity blends with, or a value of 256 or more for full opacity.
uint32_t PreparedOpacity(uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity);
// Steps 7 and 8 on words already prepared.
void MergeMode(uint32_t* alphaFlags);
void ForDest8(uint32_t* pixelFlags, uint32_t* alphaFlags);

inline bool IsDest8(const DrawOpRecord& r) { return r.destLock.bitsPerPixel == 8; }
inline int32_t BytesPerPixel(const SurfaceLockInfo& info) { return info.bitsPerPixel == 8 ? 1 : 4; }

// The destination pixel at (dx, dy) from the piece's first pixel.
inline uint8_t* DestAt(const DrawOpRecord& r, int64_t dx, int64_t dy) {
  return r.destPixel + (dy * r.destLock.pitch + dx) * BytesPerPixel(r.destLock);
}
// The mask byte under the piece's pixel (dx, dy).
inline const uint8_t* MaskAt(const DrawOpRecord& r, const MaskTriple& m, int64_t dx, int64_t dy) {
  if (!m.pixels) return nullptr;
  return m.pixels + (r.pieceOffset.top + dy) * m.rowStep + (r.pieceOffset.left + dx) * m.step;
}
// The dissolve seed of the piece's pixel (dx, dy): x + 1024 y in drawing coordinates.
inline uint32_t DissolveSeed(const DrawOpRecord& r, int64_t dx, int64_t dy) {
  const int64_t x = r.pieceClip.left + dx + r.originX, y = r.pieceClip.top + dy + r.originY;
  return static_cast<uint32_t>(x) + blend::kDissolveRowStep * static_cast<uint32_t>(y);
}
// The piece's first pixel in drawing coordinates.
inline int64_t DrawX(const DrawOpRecord& r) { return int64_t{r.pieceClip.left} + r.originX; }
inline int64_t DrawY(const DrawOpRecord& r) { return int64_t{r.pieceClip.top} + r.originY; }

// A surface held for reading (a mask, a source, a map) for as long as the object lives.
class ReadHold {
 public:
  explicit ReadHold(ISurface* surface);
  ~ReadHold();
  ReadHold(const ReadHold&) = delete;
  ReadHold& operator=(const ReadHold&) = delete;
  bool Held() const { return m_held; }
  // Held, and at least width x height pixels in its clip area.
  bool Covers(int64_t width, int64_t height) const {
    return m_held && m_info.width >= width && m_info.height >= height;
  }
  const SurfaceLockInfo& Info() const { return m_info; }
  // The held surface as a mask: its bytes, or the alpha bytes of its 32-bit pixels.
  MaskTriple Mask() const;

 private:
  ISurface* m_surface;
  SurfaceLockInfo m_info{};
  bool m_held = false;
};

// The library's grey ramp of white (entry i is i in every channel), the table of 8-bit sources
// drawn without one. The operation that draws with it holds a ColorRamps::RampUse meanwhile.
const uint32_t* GreyRamp();

// Runs the fill kernel over the record's piece with these parameters (the clear of a copy with
// opacity 0, the alpha colourise effect).
int32_t FillPiece(DrawOpRecord* record, const FillParams& params);

}  // namespace draw

// ISurface: a drawing surface, the target of every window, skin element, glyph cache and off-screen
// image: a 32-bit ARGB image (words in native order: bytes B, G, R, A; straight alpha) or an 8-bit
// one (grey or coverage) in an aligned heap buffer, with a clip rectangle, a drawing origin, a clip
// region with a stack of saved regions, and a reader/writer lock keyed by thread.
//
// Coordinates: pixel coordinates address the stored image; clip-relative ones are pixel coordinates
// minus the clip rectangle's top-left (Lock hands out the clip area in them, and the clip region is
// kept in them); drawing coordinates, which the drawing, region and origin operations take, are
// clip-relative ones plus the origin: drawing point (x, y) is pixel (x - origin.x + clip.left,
// y - origin.y + clip.top).
//
// Threading: every pixel access goes through Lock and Unlock (or the same lock taken inside the
// drawing operations): the window's thread writes while the GUI thread reads. The lock nests per
// thread in both modes, readers share, a writer excludes the others; a reader may become a writer
// only as the lock's only holder, and is refused (Lock answers false) while other threads hold it.
// The clip region, its stack and the origin are not guarded: one thread at a time configures them
// (the window's drawing thread).
//
// Ownership: a new surface has one reference for its creator; the Release that reaches 0 frees it
// with its pixels (attached pixels stay the attacher's).
//
// Sizes: at most kMaxSurfaceSide pixels on a side and kMaxSurfacePixels in all; Create answers
// false beyond them or when memory is short, and leaves the surface without pixels.
//
// The presentation handle of GetDeviceContext and BlitToDC is a SurfaceLockInfo describing a pixel
// buffer: GetDeviceContext answers one for the whole surface (after UseDeviceContext), BlitToDC
// copies a rectangle into the buffer a handle describes.
//
// Answers: QueryInterface answers -15 for every interface ID. Slots after the three IQorObject
// slots, with their answers:
//   3 UseDeviceContext(handle)   null: GetDeviceContext answers a handle from now on
//   4 GetDeviceContext()         the handle, or null
//   5 BlitToDC(handle, x, y, width, height, sourceX, sourceY, rop)  copies to the handle's buffer
//   6 Create(width, height, pitch, is8Bit)  bool; the same size, pitch and format keep the pixels
//   7 CreateSized(width, height, is8Bit)    Create with pitch = width
//   8 AttachPixels(info)         bool: draws into the caller's pixels, never frees them
//   9 Free()
// The drawing operations take drawing coordinates and their blend arguments in the order colour,
// PixelOpFlags, AlphaOpFlags, opacity (0-255; 256 and above for none), antialias; each ends in
// DrawOp (IDrawOp.h), which clips to the clip rectangle and region and locks what it draws on and
// from. They answer true (or a count of pieces) when they drew, false (0) when nothing was drawn:
// nothing visible, no pixels, a failed lock, a mask smaller than the area, a refusal of the flags
// (no channel; a colourising operation on an 8-bit destination; a copy of opacity 0 that does not
// replace) or of the arguments.
//   10 ApplyEffect(area, second, code, param1, param2, kernel)   the numbered effects, ISurfaceEffects.h
//   11 Clear(colour)              the whole clip area, a plain copy
//   12 FillRect(rect, colour, pf, af, opacity, antialias, mask)  fractional edges anti-aliased
//   13 FillPolygon(points, n, ...) 16 StrokePolygon(points, n, width, ...): pieces drawn; 0 without
//         the coverage library (libart_lgpl), for fewer than 3 (1) points, or not a number
//   14 FillRoundRect(rect, rx, ry, ...) 15 DrawRectFrame(rect, tx, ty, ...)
//   17 DrawRoundRectFrame(rect, rx, ry, width, ...): false for right < left or bottom < top
//   18 DrawLine(from, to, colour, pf, af, width, opacity, antialias)   32-bit surfaces only
//   19 DrawPixel(point, ...)      32-bit surfaces only
//   20 DrawEllipse(centre, radii, colour, pf, af, opacity, width, filled, antialias)  anti-aliased
//         only; false for a radius of 0 or less (nothing drawn) and a width of 0 or less
//   21 Blit(x, y, w, h, source, sx, sy, pf, af, opacity, table, mask, kernel)  source coordinates
//         relative to the source's clip; an 8-bit source through the table (null: the grey ramp of
//         white), a 32-bit source onto 8 bits as one channel or its grey value
//   22 DrawOp(record, kernel)     see IDrawOp.h
//   23 BlitTransformed(dest, src, source, centre, sourceCentre, angle, scale, pf, af, ...)
//   24 BlitStretched(dest, src, source, pf, af, opacity, table, mask, kernel), nothing drawn
//   25 PushClipRegion(region or null, mode, push)  bool: the region's answer
//   26 PushClipRect(rect, mode, push)              bool: the region's answer
//   27 GetClipRegion(out)        bool
//   28 PopClip(levels)           the stack depth left
//   29 Unlock(info, mode)  30 Lock(out info, mode: kSurfaceRead / kSurfaceWrite)  bool
//   31 SetClip(rect)             the stack depth left (0)
//   32 GetBounds(out) 33 GetClip(out): out   34 GetPitch()
//   35 CreateFromPixels(info)    a copy of the caller's pixels
//   36 CopyFrom(source)          the source's clip area becomes this surface
//   37 GetPixel(point, out)       bool: the pixel at a clip-relative point (an 8-bit surface's byte);
//         false, out untouched, outside the clip area
//   38 Is32Bit()   41 SetOrigin(point)   42 OffsetOrigin(point)
//   39 ConvertTo32Bit()           bool: an 8-bit surface becomes 32-bit, each byte through the grey
//         ramp of white (the default colour table)
//   40 ConvertTo8Bit(mask)        bool: a 32-bit surface becomes 8-bit, the channel the mask names
//         (1 alpha, 2 red, 4 green, 8 blue) or the grey value of the colours (0xF)
//         Both convert the whole stored image and leave it with clip = bounds, origin 0,0 and no saved
//         clip regions; false, nothing changed, for a surface already of the target format, one
//         without pixels, a refused mask, or when the temporary copy cannot be made.
//   43 ClipIntersects(rect, whole)  bool: the rectangle (drawing coordinates) against the clip region
//   44 BuildRegion(mask, threshold, out)  bool: out becomes the clip area's pixels (clip-relative
//         coordinates) whose masked bytes sum to at least threshold (an 8-bit surface: whose byte is
//         at least threshold); false for a null out or a surface without pixels
//   45 LoadImage(file, part)      bool: the first image loader (in category order) that takes the
//         file, by its part name, fills this surface; false when none does
//   46 LoadImageFromFile(archive, entry, part)  bool: LoadImage over the archive entry's bytes; false
//         for an absent or empty entry
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "surface/IDrawOp.h"
#include "toolkit/IRegion.h"

class TFile;
class IArchiveSource;

// {7EFBBB1B-B142-45A9-9600-D42B0C212DE9}
inline constexpr Guid CLSID_SurfaceModule = {
    0x7EFBBB1B, 0xB142, 0x45A9, {0x96, 0x00, 0xD4, 0x2B, 0x0C, 0x21, 0x2D, 0xE9}};
// {615ECC4A-A04B-4CB4-9CB3-D34E5B5E0A8B}
inline constexpr Guid IID_Surface = {0x615ECC4A, 0xA04B, 0x4CB4, {0x9C, 0xB3, 0xD3, 0x4E, 0x5B, 0x5E, 0x0A, 0x8B}};

constexpr int64_t kMaxSurfaceSide = 32768;
constexpr int64_t kMaxSurfacePixels = int64_t{1} << 28;

enum SurfaceLockMode : int32_t { kSurfaceRead = 0, kSurfaceWrite = 1 };

class ISurface : public IQorObject {
 public:
  virtual void UseDeviceContext(void* handle) = 0;
  virtual void* GetDeviceContext() = 0;
  virtual void BlitToDC(void* handle, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                        int32_t sourceY, uint32_t rop) = 0;
  virtual bool Create(int32_t width, int32_t height, int32_t pitch, bool is8Bit) = 0;
  virtual bool CreateSized(int32_t width, int32_t height, bool is8Bit) = 0;
  virtual bool AttachPixels(const SurfaceLockInfo* info) = 0;
  virtual void Free() = 0;
  virtual bool ApplyEffect(const TRect* area, const TRect* second, int32_t effect, void* parameters, intptr_t extra,
                           const DrawOpKernel* kernel) = 0;
  virtual bool Clear(uint32_t colour) = 0;
  virtual bool FillRect(const TRectF* rect, uint32_t colour, uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity,
                        bool antialias, ISurface* mask) = 0;
  virtual int32_t FillPolygon(const TPointF* points, int32_t count, uint32_t colour, uint32_t pixelFlags,
                              uint32_t alphaFlags, uint32_t opacity, bool antialias) = 0;
  virtual bool FillRoundRect(const TRectF* rect, double radiusX, double radiusY, uint32_t colour, uint32_t pixelFlags,
                             uint32_t alphaFlags, uint32_t opacity, bool antialias) = 0;
  virtual bool DrawRectFrame(const TRectF* rect, double thicknessX, double thicknessY, uint32_t colour,
                             uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity, bool antialias) = 0;
  virtual int32_t StrokePolygon(const TPointF* points, int32_t count, double width, uint32_t colour,
                                uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity, bool antialias) = 0;
  virtual bool DrawRoundRectFrame(const TRectF* rect, double radiusX, double radiusY, double lineWidth, uint32_t colour,
                                  uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity, bool antialias) = 0;
  virtual bool DrawLine(const TPointF* from, const TPointF* to, uint32_t colour, uint32_t pixelFlags,
                        uint32_t alphaFlags, double width, uint32_t opacity, bool antialias) = 0;
  virtual bool DrawPixel(const TPointF* point, uint32_t colour, uint32_t pixelFlags, uint32_t alphaFlags,
                         uint32_t opacity, bool antialias) = 0;
  virtual bool DrawEllipse(const TPointF* centre, const TPointF* radii, uint32_t colour, uint32_t pixelFlags,
                           uint32_t alphaFlags, uint32_t opacity, double lineWidth, bool filled, bool antialias) = 0;
  virtual bool Blit(int32_t x, int32_t y, int32_t width, int32_t height, ISurface* source, int32_t sourceX,
                    int32_t sourceY, uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity,
                    const uint32_t* colourTable, ISurface* mask, const DrawOpKernel* kernel) = 0;
  virtual int32_t DrawOp(DrawOpRecord* record, const DrawOpKernel* kernel) = 0;
  virtual bool BlitTransformed(const TRect* dest, const TRect* sourceRect, ISurface* source, const TPointF* centre,
                               const TPointF* sourceCentre, double angle, const TPointF* scale, uint32_t pixelFlags,
                               uint32_t alphaFlags, uint32_t opacity, const uint32_t* colourTable, ISurface* mask,
                               const DrawOpKernel* kernel) = 0;
  virtual bool BlitStretched(const TRect* dest, const TRect* sourceRect, ISurface* source, uint32_t pixelFlags,
                             uint32_t alphaFlags, uint32_t opacity, const uint32_t* colourTable, ISurface* mask,
                             const DrawOpKernel* kernel) = 0;
  virtual bool PushClipRegion(IRegion* region, int32_t mode, bool push) = 0;
  virtual bool PushClipRect(const TRect* rect, int32_t mode, bool push) = 0;
  virtual bool GetClipRegion(IRegion* out) = 0;
  virtual int32_t PopClip(int32_t levels) = 0;
  virtual void Unlock(const SurfaceLockInfo* info, int32_t mode) = 0;
  virtual bool Lock(SurfaceLockInfo* info, int32_t mode) = 0;
  virtual int32_t SetClip(const TRect* rect) = 0;
  virtual TRect* GetBounds(TRect* out) = 0;
  virtual TRect* GetClip(TRect* out) = 0;
  virtual int32_t GetPitch() = 0;
  virtual void CreateFromPixels(const SurfaceLockInfo* info) = 0;
  virtual void CopyFrom(ISurface* source) = 0;
  virtual bool GetPixel(const TPoint* point, uint32_t* out) = 0;
  virtual bool Is32Bit() = 0;
  virtual bool ConvertTo32Bit() = 0;
  virtual bool ConvertTo8Bit(uint32_t channelMask) = 0;
  virtual void SetOrigin(const TPoint* point) = 0;
  virtual void OffsetOrigin(const TPoint* point) = 0;
  virtual bool ClipIntersects(const TRect* rect, bool whole) = 0;
  virtual bool BuildRegion(uint32_t channelMask, uint32_t threshold, IRegion* out) = 0;
  virtual bool LoadImage(TFile* file, const char* partName) = 0;
  virtual bool LoadImageFromFile(IArchiveSource* archive, const char* entryName, const char* partName) = 0;

 protected:
  ~ISurface() = default;
};

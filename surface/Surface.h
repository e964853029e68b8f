// Surface: the ISurface object (see surface/ISurface.h): storage, locking, clipping and the origin.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/foundation/QorObject.h"
#include "platform/ThreadRWLock.h"
#include "platform/art/LibArt.h"
#include "surface/ISurface.h"
#include "surface/draw/DrawKernels.h"

// Holds one image of 8-bit or 32-bit pixels, in memory it allocated or memory a caller lent it,
// with the state that decides where drawing lands. Create and AttachPixels put a buffer in place;
// Lock then hands out the part of the clip rectangle that has pixels, and an Unlock with the same
// mode must follow. A drawing coordinate minus m_origin is clip-relative, the system of the clip
// region, and adding the corner of m_clip gives the pixel. Replacing the clip rectangle or the
// buffer drops the saved clip regions.
class Surface final : public QorObject<Surface, ISurface> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  Surface() = default;
  ~Surface();

  void UseDeviceContext(void* handle) override;
  // Points at m_handle, which the next successful call overwrites; ask again after the buffer has
  // changed.
  void* GetDeviceContext() override;
  void BlitToDC(void* handle, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
                uint32_t rop) override;
  // A negative pitch is stored as its absolute value. Asking again for the present size, pitch and
  // depth succeeds early: pixels, clip rectangle and origin stay, and just the clip region is
  // reset.
  bool Create(int32_t width, int32_t height, int32_t pitch, bool is8Bit) override;
  bool CreateSized(int32_t width, int32_t height, bool is8Bit) override { return Create(width, height, width, is8Bit); }
  // Nothing is copied, so the caller's buffer must stay valid until Free or until another buffer
  // takes its place.
  bool AttachPixels(const SurfaceLockInfo* info) override;
  // Leaves m_pitch, m_clip and m_origin as they were. The clip region goes, and DrawOp draws
  // nothing without one.
  void Free() override;
  // Drawing (SurfaceDrawing.cpp) and shapes (SurfaceShapes.cpp).
  bool ApplyEffect(const TRect* area, const TRect* second, int32_t effect, void* parameters, intptr_t extra,
                   const DrawOpKernel* kernel) override;
  bool Clear(uint32_t colour) override;
  bool FillRect(const TRectF* rect, uint32_t colour, uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity,
                bool antialias, ISurface* mask) override;
  int32_t FillPolygon(const TPointF* points, int32_t count, uint32_t colour, uint32_t pixelFlags, uint32_t alphaFlags,
                      uint32_t opacity, bool antialias) override;
  bool FillRoundRect(const TRectF* rect, double radiusX, double radiusY, uint32_t colour, uint32_t pixelFlags,
                     uint32_t alphaFlags, uint32_t opacity, bool antialias) override;
  bool DrawRectFrame(const TRectF* rect, double thicknessX, double thicknessY, uint32_t colour, uint32_t pixelFlags,
                     uint32_t alphaFlags, uint32_t opacity, bool antialias) override;
  int32_t StrokePolygon(const TPointF* points, int32_t count, double width, uint32_t colour, uint32_t pixelFlags,
                        uint32_t alphaFlags, uint32_t opacity, bool antialias) override;
  bool DrawRoundRectFrame(const TRectF* rect, double radiusX, double radiusY, double lineWidth, uint32_t colour,
                          uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity, bool antialias) override;
  bool DrawLine(const TPointF* from, const TPointF* to, uint32_t colour, uint32_t pixelFlags, uint32_t alphaFlags,
                double width, uint32_t opacity, bool antialias) override;
  bool DrawPixel(const TPointF* point, uint32_t colour, uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity,
                 bool antialias) override;
  bool DrawEllipse(const TPointF* centre, const TPointF* radii, uint32_t colour, uint32_t pixelFlags,
                   uint32_t alphaFlags, uint32_t opacity, double lineWidth, bool filled, bool antialias) override;
  bool Blit(int32_t x, int32_t y, int32_t width, int32_t height, ISurface* source, int32_t sourceX, int32_t sourceY,
            uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity, const uint32_t* colourTable, ISurface* mask,
            const DrawOpKernel* kernel) override;
  // Answers the number of pieces drawn, 0 when clipping leaves nothing, or the negative answer of
  // a kernel that failed. kDrawRefused stands for a missing record or kernel, or a lock that could
  // not be had.
  int32_t DrawOp(DrawOpRecord* record, const DrawOpKernel* kernel) override;
  bool BlitTransformed(const TRect* dest, const TRect* sourceRect, ISurface* source, const TPointF* centre,
                       const TPointF* sourceCentre, double angle, const TPointF* scale, uint32_t pixelFlags,
                       uint32_t alphaFlags, uint32_t opacity, const uint32_t* colourTable, ISurface* mask,
                       const DrawOpKernel* kernel) override;
  bool BlitStretched(const TRect* dest, const TRect* sourceRect, ISurface* source, uint32_t pixelFlags,
                     uint32_t alphaFlags, uint32_t opacity, const uint32_t* colourTable, ISurface* mask,
                     const DrawOpKernel* kernel) override;
  // A null region sets the current one to the whole clip area, whatever the mode.
  bool PushClipRegion(IRegion* region, int32_t mode, bool push) override;
  // A null rectangle fails before anything is pushed, so it needs no PopClip.
  bool PushClipRect(const TRect* rect, int32_t mode, bool push) override;
  bool GetClipRegion(IRegion* out) override;
  // With three saved regions, PopClip(2) drops the newest, restores the next and answers 1, the
  // number still saved.
  int32_t PopClip(int32_t levels) override;
  // Ignores a record whose bitsPerPixel is neither 8 nor 32, so unlock a record before clearing
  // it.
  void Unlock(const SurfaceLockInfo* info, int32_t mode) override;
  // Succeeds with a zero width or height when the clip rectangle misses the pixels; the lock is
  // held then too and needs its Unlock.
  bool Lock(SurfaceLockInfo* info, int32_t mode) override;
  // A null rectangle keeps the present one but still resets the clip region and drops the saved
  // ones.
  int32_t SetClip(const TRect* rect) override;
  TRect* GetBounds(TRect* out) override;
  TRect* GetClip(TRect* out) override;
  int32_t GetPitch() override { return m_pitch; }
  void CreateFromPixels(const SurfaceLockInfo* info) override;
  void CopyFrom(ISurface* source) override;
  bool GetPixel(const TPoint* point, uint32_t* out) override;
  bool Is32Bit() override { return !m_is8Bit; }
  // Conversions, regions from pixels and image loading (SurfaceConversions.cpp).
  bool ConvertTo32Bit() override;
  bool ConvertTo8Bit(uint32_t channelMask) override;
  void SetOrigin(const TPoint* point) override;
  void OffsetOrigin(const TPoint* point) override;
  bool ClipIntersects(const TRect* rect, bool whole) override;
  // A 32-bit pixel belongs to the region when its masked bytes add up to the threshold or more:
  // 0x80102030 under 0x00FFFFFF gives 16 + 32 + 48 = 96. An 8-bit pixel is compared directly,
  // without the mask.
  bool BuildRegion(uint32_t channelMask, uint32_t threshold, IRegion* out) override;
  bool LoadImage(TFile* file, const char* partName) override;
  bool LoadImageFromFile(IArchiveSource* archive, const char* entryName, const char* partName) override;

  // False as well for a surface created with a zero width and pitch or a zero height.
  bool HasPixels() const { return m_sizeInPixels != 0; }
  bool OwnsPixels() const { return m_owned; }
  // Threads that wait for the surface's lock now (for tests).
  int LockWaitingCount() { return m_lock.WaitingCount(); }

 private:
  int BytesPerPixel() const { return m_is8Bit ? 1 : 4; }
  // The current clip region, made on first use; null when no region can be had.
  IRegion* ClipRegion();
  void HandlePush(bool push);
  void ReleaseSaved();
  // The clip rectangle within the bounds: what Lock may hand out.
  TRect LockableClip() const;
  int32_t ClipWidth() const;
  int32_t ClipHeight() const;
  // A rectangle in drawing coordinates moved into clip-relative ones.
  TRect MinusOrigin(const TRect& r) const;
  // The whole stored image in the other format: the step both conversions share.
  bool ConvertFormat(bool to8Bit, uint32_t pixelFlags);

  // A plain fill of a rectangle (drawing coordinates) with an optional mask, the destination locked
  // for writing meanwhile.
  bool FillPlain(const TRect& rect, uint32_t colour, uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity,
                 const draw::MaskTriple& mask);
  bool FillAntialiased(const TRectF& rect, uint32_t colour, uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity);
  // DrawOp on a record whose destination this call locks (and unlocks) for writing.
  int32_t DrawLocked(DrawOpRecord* record, const DrawOpKernel* kernel);
  // The sorted path of a polygon drawn through the render kernel, within the box (drawing
  // coordinates).
  int32_t DrawPath(const platform::libart::Functions& art, const ArtSVP* sortedPath, double left, double top,
                   double right, double bottom, uint32_t colour, uint32_t pixelFlags, uint32_t alphaFlags,
                   uint32_t opacity, bool antialias);

  bool m_is8Bit = false;
  IRegion* m_clipRegion = nullptr;
  // Must admit a second write lock from the thread that holds one: DrawPixel locks, then reaches
  // Lock again through FillPlain.
  platform::ThreadRWLock m_lock;
  void* m_pixels = nullptr;
  bool m_owned = false;
  // Newest last; each entry holds a reference that is released when it is popped or dropped.
  std::vector<IRegion*> m_saved;
  bool m_keepHandle = false;
  SurfaceLockInfo m_handle{};
  int64_t m_sizeInPixels = 0;
  // Counted in pixels, not bytes.
  int32_t m_pitch = 0;
  TRect m_bounds{0, 0, 0, 0};
  TRect m_clip{0, 0, 0, 0};
  TPoint m_origin{0, 0};
};

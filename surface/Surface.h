// Surface: the ISurface object (see surface/ISurface.h): storage, locking, clipping and the origin.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/foundation/QorObject.h"
#include "platform/ThreadRWLock.h"
#include "surface/ISurface.h"

class Surface final : public QorObject<Surface, ISurface> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  Surface() = default;
  ~Surface();

  void UseDeviceContext(void* handle) override;
  void* GetDeviceContext() override;
  void BlitToDC(void* handle, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
                uint32_t rop) override;
  bool Create(int32_t width, int32_t height, int32_t pitch, bool is8Bit) override;
  bool CreateSized(int32_t width, int32_t height, bool is8Bit) override { return Create(width, height, width, is8Bit); }
  bool AttachPixels(const SurfaceLockInfo* info) override;
  void Free() override;
  bool ApplyEffect(const TRect*, const TRect*, int32_t, void*, intptr_t, const DrawOpKernel*) override { return false; }
  bool Clear(uint32_t) override { return false; }
  bool FillRect(const TRectF*, uint32_t, uint32_t, uint32_t, uint32_t, bool, ISurface*) override { return false; }
  int32_t FillPolygon(const TPointF*, int32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool) override { return 0; }
  bool FillRoundRect(const TRectF*, double, double, uint32_t, uint32_t, uint32_t, uint32_t, bool) override {
    return false;
  }
  bool DrawRectFrame(const TRectF*, double, double, uint32_t, uint32_t, uint32_t, uint32_t, bool) override {
    return false;
  }
  int32_t StrokePolygon(const TPointF*, int32_t, double, uint32_t, uint32_t, uint32_t, uint32_t, bool) override {
    return 0;
  }
  bool DrawRoundRectFrame(const TRectF*, double, double, double, uint32_t, uint32_t, uint32_t, uint32_t,
                          bool) override {
    return false;
  }
  bool DrawLine(const TPointF*, const TPointF*, uint32_t, uint32_t, uint32_t, double, uint32_t, bool) override {
    return false;
  }
  bool DrawPixel(const TPointF*, uint32_t, uint32_t, uint32_t, uint32_t, bool) override { return false; }
  bool DrawEllipse(const TPointF*, const TPointF*, uint32_t, uint32_t, uint32_t, uint32_t, double, bool,
                   bool) override {
    return false;
  }
  bool Blit(int32_t, int32_t, int32_t, int32_t, ISurface*, int32_t, int32_t, uint32_t, uint32_t, uint32_t,
            const uint32_t*, ISurface*, const DrawOpKernel*) override {
    return false;
  }
  int32_t DrawOp(const DrawOpRecord*, const DrawOpKernel*) override { return 0; }
  bool BlitTransformed(const TRect*, const TRect*, ISurface*, const TPointF*, const TPointF*, double, const TPointF*,
                       uint32_t, uint32_t, uint32_t, const uint32_t*, ISurface*, const DrawOpKernel*) override {
    return false;
  }
  bool BlitStretched(const TRect*, const TRect*, ISurface*, uint32_t, uint32_t, uint32_t, const uint32_t*, ISurface*,
                     const DrawOpKernel*) override {
    return false;
  }
  bool PushClipRegion(IRegion* region, int32_t mode, bool push) override;
  bool PushClipRect(const TRect* rect, int32_t mode, bool push) override;
  bool GetClipRegion(IRegion* out) override;
  int32_t PopClip(int32_t levels) override;
  void Unlock(const SurfaceLockInfo* info, int32_t mode) override;
  bool Lock(SurfaceLockInfo* info, int32_t mode) override;
  int32_t SetClip(const TRect* rect) override;
  TRect* GetBounds(TRect* out) override;
  TRect* GetClip(TRect* out) override;
  int32_t GetPitch() override { return m_pitch; }
  void CreateFromPixels(const SurfaceLockInfo* info) override;
  void CopyFrom(ISurface* source) override;
  bool GetPixel(const TPoint*, uint32_t*) override { return false; }
  bool Is32Bit() override { return !m_is8Bit; }
  bool ConvertTo32Bit() override { return false; }
  bool ConvertTo8Bit(uint32_t) override { return false; }
  void SetOrigin(const TPoint* point) override;
  void OffsetOrigin(const TPoint* point) override;
  bool ClipIntersects(const TRect* rect, bool whole) override;
  bool BuildRegion(uint32_t, uint32_t, IRegion*) override { return false; }
  bool LoadImage(TFile*, const char*) override { return false; }
  bool LoadImageFromFile(IArchive*, const char*, const char*) override { return false; }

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

  bool m_is8Bit = false;
  IRegion* m_clipRegion = nullptr;
  platform::ThreadRWLock m_lock;
  void* m_pixels = nullptr;
  bool m_owned = false;
  std::vector<IRegion*> m_saved;
  bool m_keepHandle = false;
  SurfaceLockInfo m_handle{};
  int64_t m_sizeInPixels = 0;
  int32_t m_pitch = 0;
  TRect m_bounds{0, 0, 0, 0};
  TRect m_clip{0, 0, 0, 0};
  TPoint m_origin{0, 0};
};

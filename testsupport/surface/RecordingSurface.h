// RecordingSurface: an ISurface that draws nothing and records the effects run on it
// (ApplyEffect), with their areas and parameters, for code that drives a surface's effects. Its clip
// is what the test sets; every effect answers `answer`; every other operation does nothing and
// answers false, 0 or null. Lives in its test: counted, never deleted by its count.
#pragma once

#include <cstdint>
#include <vector>

#include "surface/ISurface.h"
#include "surface/ISurfaceEffects.h"

namespace testsupport {

// ApplyEffect appends one Effect for each call, in call order, and the test reads the public
// vector afterwards. Nothing here is locked, so a test that draws on another thread must order its
// reads after the drawing.
class RecordingSurface final : public ISurface {
 public:
  // Rectangles are copied during the call, because the caller's pointers may refer to locals that
  // are gone when the test looks.
  struct Effect {
    int32_t code;
    // A default TRect when the call passed null.
    TRect area;
    // Tells a null second rectangle from a given one that happens to equal the default.
    bool hasSecond;
    TRect second;
    // Kept as the bare pointer value: a caller that casts 128 to a pointer is recorded as 128.
    // Where the effect takes a structure this is only its address, not to be followed later.
    uintptr_t value;   // param1 as a number (EffectValue)
    double zoomScale;  // code 16: the ZoomParams' scale; else 0
    intptr_t extra;
  };

  RecordingSurface() = default;
  explicit RecordingSurface(const TRect& clipArea) : clip(clipArea) {}

  // Refuses every interface, so code under test has to work through the ISurface it was given.
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return kErrUnknownType;
  }
  // The count starts at 0, not 1, so balanced use brings refs back to 0: AddRef answers 1, the
  // matching Release 0. One Release too many shows as -1.
  int AddRef() override { return ++refs; }
  int Release() override { return --refs; }

  bool ApplyEffect(const TRect* area, const TRect* second, int32_t effect, void* parameters, intptr_t extra,
                   const DrawOpKernel*) override {
    Effect e{effect,
             area ? *area : TRect{},
             second != nullptr,
             second ? *second : TRect{},
             reinterpret_cast<uintptr_t>(parameters),
             0.0,
             extra};
    // Only the zoom effect's parameter is read as ZoomParams; for other effects it may be a plain
    // number, and following it would crash. The scale is copied now, while the structure still
    // exists.
    if (effect == kEffectZoom && parameters) e.zoomScale = static_cast<const ZoomParams*>(parameters)->scale;
    effects.push_back(e);
    // The call is recorded before this, so an effect that answers false is in the list too.
    return answer;
  }
  // Writes through out unchecked, so it must not be null; the same pointer comes back for use in
  // an expression.
  TRect* GetClip(TRect* out) override {
    *out = clip;
    return out;
  }
  // Bounds equal the clip, so the surface seems exactly as large as what may be drawn. With a clip
  // of {10, 20, 110, 70} the bounds start at 10, 20 and not at the origin.
  TRect* GetBounds(TRect* out) override {
    *out = clip;
    return out;
  }

  // The stubs from here on leave output arguments untouched: after a false from Lock, GetPixel or
  // GetClipRegion the caller's structure holds what it held before.
  void UseDeviceContext(void*) override {}
  void* GetDeviceContext() override { return nullptr; }
  void BlitToDC(void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
  bool Create(int32_t, int32_t, int32_t, bool) override { return false; }
  bool CreateSized(int32_t, int32_t, bool) override { return false; }
  bool AttachPixels(const SurfaceLockInfo*) override { return false; }
  void Free() override {}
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
  int32_t DrawOp(DrawOpRecord*, const DrawOpKernel*) override { return 0; }
  bool BlitTransformed(const TRect*, const TRect*, ISurface*, const TPointF*, const TPointF*, double, const TPointF*,
                       uint32_t, uint32_t, uint32_t, const uint32_t*, ISurface*, const DrawOpKernel*) override {
    return false;
  }
  bool BlitStretched(const TRect*, const TRect*, ISurface*, uint32_t, uint32_t, uint32_t, const uint32_t*, ISurface*,
                     const DrawOpKernel*) override {
    return false;
  }
  bool PushClipRegion(IRegion*, int32_t, bool) override { return false; }
  bool PushClipRect(const TRect*, int32_t, bool) override { return false; }
  bool GetClipRegion(IRegion*) override { return false; }
  int32_t PopClip(int32_t) override { return 0; }
  void Unlock(const SurfaceLockInfo*, int32_t) override {}
  bool Lock(SurfaceLockInfo*, int32_t) override { return false; }
  int32_t SetClip(const TRect*) override { return 0; }
  int32_t GetPitch() override { return 0; }
  void CreateFromPixels(const SurfaceLockInfo*) override {}
  void CopyFrom(ISurface*) override {}
  bool GetPixel(const TPoint*, uint32_t*) override { return false; }
  // The one stub that answers true, so code that asks for the pixel depth takes its 32-bit path.
  bool Is32Bit() override { return true; }
  bool ConvertTo32Bit() override { return false; }
  bool ConvertTo8Bit(uint32_t) override { return false; }
  void SetOrigin(const TPoint*) override {}
  void OffsetOrigin(const TPoint*) override {}
  bool ClipIntersects(const TRect*, bool) override { return false; }
  bool BuildRegion(uint32_t, uint32_t, IRegion*) override { return false; }
  bool LoadImage(TFile*, const char*) override { return false; }
  bool LoadImageFromFile(IArchiveSource*, const char*, const char*) override { return false; }

  // Empty by default: code that skips work outside the clip may then run no effect at all, so give
  // such a test an area.
  TRect clip{0, 0, 0, 0};
  // Set to false to send the caller down its failure path; it can change between calls.
  bool answer = true;
  // Grows until the test clears it.
  std::vector<Effect> effects;
  int refs = 0;
};

}  // namespace testsupport

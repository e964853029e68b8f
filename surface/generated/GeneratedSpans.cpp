#include "surface/generated/GeneratedSpans.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "surface/ProcessorMode.h"
#include "surface/generated/PixelGenerators.h"
#include "surface/generated/SamplerGenerators.h"

namespace blend {

namespace {

// The routines take the opacity as the drawing prepares it (0-255) and, with the one-byte mask
// switch, a mask step of one; anything else goes to the portable kernel.
bool RoutineTakes(uint32_t af, uint32_t opacity, int maskStep) {
  if ((af & kModeField) == 0 || opacity > 255) return false;
  if ((af & kMaskPlane) && ((af & kMaskByteStep) != 0) != (maskStep == 1)) return false;
  return !PortableKernelsForced();
}

// BlendSpan's dissolve blends every pixel of a blended span, one step of the counter each.
bool AdvancesDissolve(uint32_t pf, uint32_t af) {
  const bool blended = (pf & (kSrcAlphaField | kDstAlphaField)) || (af & (kOpacity | kMaskPlane));
  return blended && (af & kMethodField) == kBlendDissolve;
}

// A destination that starts inside the span's own source, past its first pixel (a copy of a row onto
// itself moved right): the portable kernel reads each source pixel after the pixels before it were
// written, the routines read a group at a time, so such spans keep to the portable kernel.
bool ReadsWhatItWrites(const void* dest, const void* source, int count, int bytesPerPixel) {
  const uintptr_t d = reinterpret_cast<uintptr_t>(dest), s = reinterpret_cast<uintptr_t>(source);
  return d > s && d - s < static_cast<uintptr_t>(count) * static_cast<uintptr_t>(bytesPerPixel);
}

// The bytes a rectangle's rows reach: each row from rowFrom to rowTo bytes past its start, the rows
// a pitch apart (either way).
struct Extent {
  uintptr_t from, to;
};

Extent RowsExtent(const void* first, int rows, intptr_t pitch, intptr_t rowFrom, intptr_t rowTo) {
  const intptr_t last = static_cast<intptr_t>(rows - 1) * pitch;
  const uintptr_t at = reinterpret_cast<uintptr_t>(first);
  return Extent{at + static_cast<uintptr_t>(std::min<intptr_t>(last, 0) + rowFrom),
                at + static_cast<uintptr_t>(std::max<intptr_t>(last, 0) + rowTo)};
}

bool Meet(const Extent& a, const Extent& b) { return a.from < b.to && b.from < a.to; }

// The colour in n pixels as the C library's memset fills bytes: short runs by wmemset's vector stores
// (wchar_t is the pixel's 32 bits), from 2 KB on by the processor's string store, eight bytes (two
// pixels) a step, which outruns the vector loop there.
constexpr size_t kStringStoreFrom = 512;
static_assert(sizeof(wchar_t) == sizeof(uint32_t), "a pixel is a wchar_t");
void FillPixels(uint32_t* d, uint32_t colour, size_t n) {
  if (n < kStringStoreFrom) {
    std::wmemset(reinterpret_cast<wchar_t*>(d), static_cast<wchar_t>(colour), n);
    return;
  }
  if (reinterpret_cast<uintptr_t>(d) & 7) {
    *d++ = colour;
    --n;
  }
  size_t pairs = n / 2;
  asm volatile("rep stosq" : "+D"(d), "+c"(pairs) : "a"(uint64_t{colour} << 32 | colour) : "memory");
  if (n & 1) *d = colour;
}

// The source pixels as they are: the colour in every pixel, or the pixels moved (a source that starts
// after the destination reads each pixel before it is written, as the portable kernel does; one that
// starts inside the span does not come here).
void CopyAsTheyAre(void* dest, const uint32_t* source, bool fill, int count) {
  if (fill) {
    FillPixels(static_cast<uint32_t*>(dest), *source, static_cast<size_t>(count));
  } else {
    std::memmove(dest, source, static_cast<size_t>(count) * 4);
  }
}

// A pointer of the rectangle's k-th row (a null one stays null).
template <class T>
T* RowOf(T* first, intptr_t pitch, int k) {
  return first ? reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(first) + static_cast<uintptr_t>(pitch * k)) : first;
}

// A sampled routine's call: its scratch area stands where a span routine's rows do.
void RunSampledRoutine(const RoutineUse& routine, uint32_t pf, uint32_t af, const span::SpanHead& h, const void* record,
                       int32_t count) {
  uint32_t scratch[16];
  routine.As<SpanRoutine>()(h.dest, static_cast<const uint32_t*>(record), h.opacity, h.mask, h.maskStep,
                            &h.state->constants, h.state->dissolve, scratch, nullptr, nullptr, count);
  if (AdvancesDissolve(pf, af)) h.state->dissolve += static_cast<uint32_t>(count);
}

}  // namespace

// The routines read the mask bytes of a group before they write it, so spans whose mask lies in
// their own pixels keep to the portable kernel.
bool MaskInDestination(const void* dest, int count, int bytesPerPixel, const uint8_t* mask, int maskStep) {
  if (!mask || count <= 0) return false;
  const intptr_t reach = static_cast<intptr_t>(count - 1) * maskStep;
  const uintptr_t m0 = reinterpret_cast<uintptr_t>(mask) + static_cast<uintptr_t>(std::min<intptr_t>(reach, 0));
  const uintptr_t m1 = reinterpret_cast<uintptr_t>(mask) + static_cast<uintptr_t>(std::max<intptr_t>(reach, 0)) + 1;
  const uintptr_t d0 = reinterpret_cast<uintptr_t>(dest), d1 = d0 + static_cast<uintptr_t>(count) * bytesPerPixel;
  return m0 < d1 && d0 < m1;
}

bool HasSpanRoutine(uint32_t pf, uint32_t af, uint32_t opacity, int maskStep) {
  return RoutineTakes(af, opacity, maskStep) && BlitPixelsGenerated(pf, af);
}

RoutineUse SpanRoutineFor(RoutineKind kind, uint32_t pf, uint32_t af, uint32_t opacity, int maskStep) {
  // A pair the generator does not build would search every block on every span: it is known at once.
  if (!HasSpanRoutine(pf, af, opacity, maskStep)) return RoutineUse();
  PixelRoutineCache* cache = RoutineCache(kind);
  return cache ? cache->Acquire(pf, af) : RoutineUse();
}

void RunSpanRows(const RoutineUse& routine, uint32_t pf, uint32_t af, uint32_t opacity, int maskStep, const SpanRect& r,
                 KernelState* state) {
  const SpanRows rows{r.rows, r.destPitch, r.sourcePitch, r.maskPitch, kDissolveRowStep};
  routine.As<RowsRoutine>()(r.dest, r.source, opacity, r.mask, maskStep, &state->constants, state->dissolve, &rows,
                            r.table, r.source8, r.count);
  // The last row's seed, and the pixels its dissolve stepped over.
  state->dissolve += kDissolveRowStep * static_cast<uint32_t>(r.rows - 1);
  if (AdvancesDissolve(pf, af)) state->dissolve += static_cast<uint32_t>(r.count);
}

void RunSpanRoutine(const RoutineUse& routine, uint32_t pf, uint32_t af, void* dest, const uint32_t* source,
                    uint32_t opacity, const uint8_t* mask, int maskStep, KernelState* state, const uint32_t* table,
                    const uint8_t* source8, int count) {
  RunSpanRows(routine, pf, af, opacity, maskStep, SpanRect{dest, source, mask, table, source8, count, 1, 0, 0, 0},
              state);
}

SpanDrawer::SpanDrawer(RoutineKind kind, uint32_t pf, uint32_t af, uint32_t opacity, int maskStep)
    : m_pixelFlags(pf),
      m_alphaFlags(af),
      m_opacity(opacity),
      m_maskStep(maskStep),
      m_copiesAsTheyAre(HasSpanRoutine(pf, af, opacity, maskStep) && CopiesPixelsAsTheyAre(pf, af)),
      m_routine(m_copiesAsTheyAre ? RoutineUse() : SpanRoutineFor(kind, pf, af, opacity, maskStep)) {}

void SpanDrawer::Draw(void* dest, const uint32_t* source, const uint8_t* mask, KernelState* state,
                      const uint32_t* table, const uint8_t* source8, int count) const {
  const bool bytes = (m_alphaFlags & (kDestination8 | kSourceThroughTable)) != 0;
  const bool overlaps =
      (!(m_alphaFlags & kConstantSource) &&
       ReadsWhatItWrites(dest, bytes ? static_cast<const void*>(source8) : source, count, bytes ? 1 : 4)) ||
      ((m_alphaFlags & kMaskPlane) &&
       MaskInDestination(dest, count, (m_alphaFlags & kDestination8) ? 1 : 4, mask, m_maskStep));
  if (m_copiesAsTheyAre && count > 0 && !overlaps) {
    CopyAsTheyAre(dest, source, (m_alphaFlags & kConstantSource) != 0, count);
  } else if (m_routine && count > 0 && !overlaps) {
    RunSpanRoutine(m_routine, m_pixelFlags, m_alphaFlags, dest, source, m_opacity, mask, m_maskStep, state, table,
                   source8, count);
  } else {
    BlendSpan(m_pixelFlags, m_alphaFlags, dest, source, m_opacity, mask, m_maskStep, state, table, source8, count);
  }
}

void SpanDrawer::DrawRows(const SpanRect& rect, KernelState* state) const {
  if (rect.rows <= 0 || rect.count <= 0) return;
  const uint32_t af = m_alphaFlags;
  const bool constant = (af & kConstantSource) != 0, masked = (af & kMaskPlane) != 0;
  const bool bytes = (af & (kDestination8 | kSourceThroughTable)) != 0;  // the source read is source8
  const intptr_t destBytes = (af & kDestination8) ? 1 : 4, sourceBytes = bytes ? 1 : 4;
  if (rect.rows > 1 && !masked && (af & kMethodField) != kBlendDissolve && rect.destPitch == rect.count * destBytes &&
      (constant || rect.sourcePitch == rect.count * sourceBytes) && int64_t{rect.count} * rect.rows <= INT32_MAX) {
    // One span of all the rows; the counter, which it leaves alone, as the last row's seed.
    SpanRect whole = rect;
    whole.count *= rect.rows;
    whole.rows = 1;
    DrawRows(whole, state);
    state->dissolve += kDissolveRowStep * static_cast<uint32_t>(rect.rows - 1);
    return;
  }
  const Extent written = RowsExtent(rect.dest, rect.rows, rect.destPitch, 0, rect.count * destBytes);
  const void* read = bytes ? static_cast<const void*>(rect.source8) : rect.source;
  const intptr_t reach = static_cast<intptr_t>(rect.count - 1) * m_maskStep;
  // Rows of the source or the mask that lie where rows are written are drawn row by row, as Draw
  // finds for each.
  const bool meets = (!constant && read &&
                      Meet(written, RowsExtent(read, rect.rows, rect.sourcePitch, 0, rect.count * sourceBytes))) ||
                     (masked && rect.mask &&
                      Meet(written, RowsExtent(rect.mask, rect.rows, rect.maskPitch, std::min<intptr_t>(reach, 0),
                                               std::max<intptr_t>(reach, 0) + 1)));
  if (m_routine && !meets) {
    RunSpanRows(m_routine, m_pixelFlags, af, m_opacity, m_maskStep, rect, state);
    return;
  }
  const uint32_t seed = state->dissolve;
  const intptr_t sourcePitch = constant ? 0 : rect.sourcePitch;
  for (int k = 0; k < rect.rows; ++k) {
    state->dissolve = seed + kDissolveRowStep * static_cast<uint32_t>(k);
    Draw(RowOf(rect.dest, rect.destPitch, k), RowOf(rect.source, sourcePitch, k), RowOf(rect.mask, rect.maskPitch, k),
         state, rect.table, RowOf(rect.source8, sourcePitch, k), rect.count);
  }
}

void DrawSpan(RoutineKind kind, uint32_t pf, uint32_t af, void* dest, const uint32_t* source, uint32_t opacity,
              const uint8_t* mask, int maskStep, KernelState* state, const uint32_t* table, const uint8_t* source8,
              int count) {
  SpanDrawer(kind, pf, af, opacity, maskStep).Draw(dest, source, mask, state, table, source8, count);
}

namespace {

// Whether the span's pixels meet the sampled area (from its first row to its last, whole rows).
bool MeetsSampledArea(const void* dest, int32_t count, int destBytes, const span::SampledArgs& a, intptr_t pitch,
                      int sourceBytes) {
  const uintptr_t first = reinterpret_cast<uintptr_t>(a.source),
                  last = first + static_cast<uintptr_t>(static_cast<intptr_t>(a.sourceHeight - 1) * pitch);
  const uintptr_t from = std::min(first, last), to = std::max(first, last) + static_cast<uintptr_t>(a.sourceWidth) * sourceBytes;
  const uintptr_t d = reinterpret_cast<uintptr_t>(dest), end = d + static_cast<uintptr_t>(count) * destBytes;
  return d < to && from < end;
}

// A sampled span through its path routine (the rotatepixels cache, kSampledPathKey in the key).
bool DrawSampledPath(const span::SpanHead& h, const span::SampledArgs& a, int32_t count) {
  const uint32_t pf = h.pixelFlags, af = h.alphaFlags | kSampledPathKey;
  SampledPath path;
  if (!RoutineTakes(af, h.opacity, h.maskStep) || !SampledPathsGenerated(pf, af) || !SampledPathOf(a, af, count, &path))
    return false;
  const int bytes = (af & kDestination8) ? 1 : 4, sourceBytes = (af & (kDestination8 | kSourceThroughTable)) ? 1 : 4;
  if ((af & kMaskPlane) && MaskInDestination(h.dest, count, bytes, h.mask, h.maskStep)) return false;
  // A copy of a surface onto itself stays portable: the routine reads a group before it writes it.
  if (!(af & kGradientMode) && MeetsSampledArea(h.dest, count, bytes, a, path.pitch, sourceBytes)) return false;
  PixelRoutineCache* cache = RoutineCache(RoutineKind::kRotatePixels);
  RoutineUse routine = cache ? cache->Acquire(pf, af) : RoutineUse();
  if (!routine) return false;
  RunSampledRoutine(routine, pf, af, h, &path, count);
  return true;
}

}  // namespace

bool DrawSampledSpan(const span::SpanHead& head, const span::SampledArgs& a, int32_t count) {
  return SampledSpanDrawer().Draw(head, a, count);
}

bool SampledSpanDrawer::Draw(const span::SpanHead& head, const span::SampledArgs& a, int32_t count) {
  // The constant source means nothing to a sampled span, and kSampledPathKey keys the paths' routines.
  span::SpanHead h = head;
  h.alphaFlags &= ~(kConstantSource | kSampledPathKey);
  const uint32_t pf = h.pixelFlags, af = h.alphaFlags;
  if (count <= 0) return false;
  if (a.dv != 0 || a.v < 0 || (a.v >> 16) >= a.sourceHeight ||
      (af & (kGradientMode | kSampleWrap | kSourceThroughTable | kDestination8)))
    return DrawSampledPath(h, a, count);
  if (!RoutineTakes(af, h.opacity, h.maskStep)) return false;
  if (!m_rows || m_pixelFlags != pf || m_alphaFlags != af) {
    if (!RotatePixelsGenerated(pf, af)) return false;
    PixelRoutineCache* cache = RoutineCache(RoutineKind::kRotatePixels);
    m_rows = cache ? cache->Acquire(pf, af) : RoutineUse();
    m_pixelFlags = pf;
    m_alphaFlags = af;
    if (!m_rows) return false;
  }
  const int64_t y = a.v >> 16, y1 = std::min<int64_t>(y + 1, a.sourceHeight - 1);
  const uint32_t* source = static_cast<const uint32_t*>(a.source);
  if ((af & kMaskPlane) && MaskInDestination(h.dest, count, 4, h.mask, h.maskStep)) return false;
  // A stretch of a surface onto itself whose span lies in a row it samples stays portable.
  const uintptr_t d = reinterpret_cast<uintptr_t>(h.dest), end = d + static_cast<uintptr_t>(count) * 4;
  for (const int64_t r : {y, y1}) {
    const uintptr_t from = reinterpret_cast<uintptr_t>(source + r * a.sourcePitch);
    if (d < from + static_cast<uintptr_t>(a.sourceWidth) * 4 && from < end) return false;
  }
  const SampledRow row{source + y * a.sourcePitch,
                       static_cast<intptr_t>((y1 - y) * a.sourcePitch * 4),
                       a.u,
                       a.du,
                       static_cast<uint32_t>(a.v & 0xFFFF),
                       int64_t{a.sourceWidth} - 1};
  RunSampledRoutine(m_rows, pf, af, h, &row, count);
  return true;
}

}  // namespace blend

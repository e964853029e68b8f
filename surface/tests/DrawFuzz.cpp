// Fuzz target: arbitrary bytes as a sequence of drawing calls on small surfaces of both depths:
// random rectangles (fractional, negative, huge, not a number), flag words, opacities, masks,
// sources (the destination itself among them), radii, widths, polygons, origins, clip regions and
// effects with random parameter records. Every call must stay within the pixels (ASan) and
// arithmetic (UBSan); the answers are not checked, only that nothing breaks.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "surface/ISurfaceEffects.h"
#include "surface/Surface.h"
#include "surface/tests/FuzzSupport.h"

namespace {

// Each method turns the next bytes of the input into one argument, so an input replays the same
// calls every time. Most methods spend a byte first on choosing between plausible and extreme
// values.
class Bytes : public surfacetest::FuzzBytes {
 public:
  using FuzzBytes::FuzzBytes;
  // A coordinate: mostly within a small surface, with fractions; sometimes far off or not a number.
  double Coordinate() {
    // One byte chooses both the case (low four bits) and, for the huge values, the sign (bit 4):
    // 0x11 gives 1e300 and 0x01 gives -1e300. Twelve of the sixteen cases fall to the default.
    const uint8_t kind = U8();
    switch (kind % 16) {
      case 0:
        return std::nan("");
      case 1:
        return (kind & 16) ? 1e300 : -1e300;
      case 2:
        // Finite but past the int32_t range, which ends at 2147483647, so a conversion to 32 bits
        // without a range check would show up in UBSan.
        return (kind & 16) ? 3e9 : -3e9;
      case 3:
        return static_cast<double>(static_cast<int32_t>(U32()));
      default:
        return Small() / 4.0 + (U8() % 8) / 8.0;
    }
  }
  // A braced list is evaluated left to right, so the four edges take their bytes in a fixed order;
  // nothing sorts them, and right may be less than left.
  TRectF RectF() { return TRectF{Coordinate(), Coordinate(), Coordinate(), Coordinate()}; }
  TRect Rect() {
    const uint8_t kind = U8();
    if (kind % 8 == 0)
      return TRect{static_cast<int32_t>(U32()), static_cast<int32_t>(U32()), static_cast<int32_t>(U32()),
                   static_cast<int32_t>(U32())};
    // Integer division here, unlike in Coordinate, so the edges are whole pixels.
    return TRect{Small() / 4, Small() / 4, Small() / 2, Small() / 2};
  }
  TPointF Point() { return TPointF{Coordinate(), Coordinate()}; }
  // Flag words: any bits at all, or values of the defined fields.
  uint32_t PixelFlags() {
    if (U8() % 4 == 0) return U32();
    // The fields fill bits 0-3, 8-12, 16-17, 23, 24-25 and 31; the other bits are set only by the
    // raw branch above. The cast comes before the last shift so that bit 31 is not shifted into
    // the sign of an int.
    return (U8() & 0xF) | (U8() % 0x20) << 8 | (U8() % 4) << 16 | (U8() % 2) << 23 | (U8() % 4) << 24 |
           static_cast<uint32_t>(U8() % 2) << 31;
  }
  uint32_t AlphaFlags() { return U8() % 4 == 0 ? U32() : (U8() % 8) | (U8() % 8) << 8 | (U8() & 0x7F) << 12; }
  // The wide branch reaches 999, well past 256, the largest opacity the drawing tests pass.
  uint32_t Opacity() { return U8() % 4 == 0 ? U32() % 1000 : U8(); }
};

struct Surfaces {
  // These roles hold only at the start: the last kind of call in Step may give any of the four
  // another size or depth.
  Surface* all[4];  // a 32-bit and an 8-bit destination, a 32-bit and an 8-bit source or mask
  Surfaces() {
    for (Surface*& s : all) {
      s = new Surface;
      // The reference taken here is the one the destructor releases.
      s->AddRef();
    }
    // The four sizes all differ, so copies and masks between them do not match in extent unless
    // the call's rectangle is cut.
    all[0]->CreateSized(23, 19, false);
    all[1]->CreateSized(17, 13, true);
    all[2]->CreateSized(11, 9, false);
    all[3]->CreateSized(9, 12, true);
    for (Surface* s : all) Fill(s);
  }
  ~Surfaces() {
    for (Surface* s : all) s->Release();
  }
  // The pattern depends on the position alone and uses no input bytes. The 32-bit values are
  // computed unsigned, where wrapping is defined, and differ from pixel to pixel at the sizes used
  // here. The pitch counts pixels, not bytes, since it indexes the pointer after the cast.
  static void Fill(Surface* s) {
    SurfaceLockInfo info;
    if (!s->Lock(&info, kSurfaceWrite)) return;
    for (int32_t y = 0; y < info.height; ++y)
      for (int32_t x = 0; x < info.width; ++x) {
        if (info.bitsPerPixel == 8)
          static_cast<uint8_t*>(info.pixels)[y * info.pitch + x] = static_cast<uint8_t>(x * 31 + y * 7);
        else
          static_cast<uint32_t*>(info.pixels)[y * info.pitch + x] = 0x9E3779B9u * static_cast<uint32_t>(x + 64 * y + 1);
      }
    s->Unlock(&info, kSurfaceWrite);
  }
  Surface* Pick(Bytes& b) { return all[b.U8() % 4]; }
  // About one pick in five is null: k = 4 and k = 9 give none, k = 5 gives all[1].
  ISurface* PickOrNull(Bytes& b) {
    const uint8_t k = b.U8();
    return k % 5 == 4 ? nullptr : all[k % 4];
  }
};

// Yields 0 to 11 points, so the polygon calls also meet empty, one-point and two-point lists.
std::vector<TPointF> Points(Bytes& b) {
  std::vector<TPointF> v(b.U8() % 12);
  for (TPointF& p : v) p = b.Point();
  return v;
}

// Runs an effect with a record of random fields of the kind its code takes.
void Effect(Surface* d, Surfaces& s, Bytes& b) {
  static const int32_t kCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 18, 19, 20, 0, 10, 21};
  // A quarter of the codes are arbitrary 32-bit values. The switch below goes by the final code,
  // so a raw value that happens to be 5 still gets the radial record.
  const int32_t code = b.U8() % 4 == 0 ? static_cast<int32_t>(b.U32()) : kCodes[b.U8() % std::size(kCodes)];
  TRect area = b.Rect(), second = b.Rect();
  const EffectFill fill{b.PixelFlags(), b.AlphaFlags(), b.Opacity(), s.PickOrNull(b)};
  std::vector<uint32_t> table(256);
  // The product repeats i in all four bytes and the XOR then alters the lowest: i = 0x80 with byte
  // 0x0F gives 0x8080808F. The loop reads 256 values even when the ramp is not passed on.
  for (uint32_t i = 0; i < 256; ++i) table[i] = i * 0x01010101u ^ b.U8();
  const intptr_t ramp = b.U8() % 2 ? reinterpret_cast<intptr_t>(table.data()) : 0;
  const uint32_t corners[4] = {b.U32(), b.U32(), b.U32(), b.U32()};
  // All the records are filled whichever code was chosen, so exchanging one entry of kCodes for
  // another leaves their fields unchanged. They are locals, as are the table and corners, and
  // outlive the ApplyEffect call that points to them.
  RadialFillParams radial{
      fill, b.Small(), b.Small(), static_cast<uint16_t>(b.U32()), static_cast<uint16_t>(b.U32()), b.U8() % 2};
  CircularFillParams circular{fill, b.Small(), b.Small(), b.Small()};
  GradientRotationParams rotation{fill, static_cast<uint16_t>(b.U32()), static_cast<int32_t>(b.U32() % 300000)};
  BumpLightParams bump{fill,
                       b.Small(),
                       b.Small(),
                       b.Small() * 4,
                       b.U8() % 2,
                       b.Small() * 8,
                       static_cast<int32_t>(b.U32()),
                       static_cast<int32_t>(b.U32()),
                       static_cast<int32_t>(b.U32()),
                       s.PickOrNull(b),
                       s.PickOrNull(b),
                       b.Small() / 8,
                       b.Small() / 8};
  ZoomParams zoom{b.Coordinate() * 40};
  void* record = nullptr;
  intptr_t extra = ramp;
  switch (code) {
    case 5:
      record = &radial;
      break;
    case 6:
      record = &circular;
      break;
    case 7:
      record = &rotation;
      break;
    case 8:
      // This code takes the bare fill as its record and the four corner colours through extra, in
      // place of the ramp.
      record = const_cast<EffectFill*>(&fill), extra = reinterpret_cast<intptr_t>(corners);
      break;
    case 9:
      record = &bump;
      break;
    case 16:
      record = &zoom;
      break;
    default:
      // Here the parameter is a number carried in the pointer argument itself, mostly 0 to 11, not
      // the address of a record.
      record = EffectValue(b.U8() % 4 == 0 ? b.U32() : b.U8() % 12);
      extra = b.U8() % 2;
  }
  d->ApplyEffect(&area, b.U8() % 2 ? &second : nullptr, code, record, extra, nullptr);
}

// The order of these reads is a format: Call in DrawFuzzTests.cpp lays out destination, colour,
// pixel flags, alpha flags, opacity, antialias and kind in the same order. A change here must be
// made there too, or the hand-made seeds decode into other calls.
void Step(Surfaces& s, Bytes& b) {
  Surface* d = s.Pick(b);
  const uint32_t colour = b.U32(), pf = b.PixelFlags(), af = b.AlphaFlags(), opacity = b.Opacity();
  const bool aa = b.U8() % 2;
  switch (b.U8() % 20) {
    case 0: {
      TRectF r = b.RectF();
      d->FillRect(&r, colour, pf, af, opacity, aa, s.PickOrNull(b));
      break;
    }
    case 1: {
      TPointF p = b.Point();
      d->DrawPixel(&p, colour, pf, af, opacity, aa);
      break;
    }
    case 2: {
      TPointF p = b.Point(), q = b.Point();
      d->DrawLine(&p, &q, colour, pf, af, b.Coordinate(), opacity, aa);
      break;
    }
    case 3: {
      TPointF c = b.Point(), r = b.Point();
      d->DrawEllipse(&c, &r, colour, pf, af, opacity, b.Coordinate(), b.U8() % 2, aa);
      break;
    }
    case 4: {
      TRect r = b.Rect();
      // The rectangle's right and bottom serve as Blit's width and height.
      d->Blit(r.left, r.top, r.right, r.bottom, s.Pick(b), b.Small(), b.Small(), pf, af, opacity, nullptr,
              s.PickOrNull(b), nullptr);
      break;
    }
    case 5: {
      TRect to = b.Rect(), from = b.Rect();
      d->BlitStretched(&to, &from, s.Pick(b), pf, af, opacity, nullptr, s.PickOrNull(b), nullptr);
      break;
    }
    case 6: {
      TRect to = b.Rect(), from = b.Rect();
      TPointF c = b.Point(), sc = b.Point(), scale = b.Point();
      // The field branch of AlphaFlags reaches no higher than bit 18, so bit 31 is added here in a
      // quarter of the calls. This is also the one copy whose source may be null.
      d->BlitTransformed(&to, &from, s.PickOrNull(b), &c, &sc, b.Coordinate(), &scale, pf,
                         af | (b.U8() % 4 == 0 ? 0x80000000u : 0), opacity, nullptr, s.PickOrNull(b), nullptr);
      break;
    }
    case 7:
    case 8:
      Effect(d, s, b);
      break;
    case 9: {
      TRectF r = b.RectF();
      d->DrawRectFrame(&r, b.Coordinate(), b.Coordinate(), colour, pf, af, opacity, aa);
      break;
    }
    case 10: {
      TRectF r = b.RectF();
      d->FillRoundRect(&r, b.Coordinate(), b.Coordinate(), colour, pf, af, opacity, aa);
      break;
    }
    case 11: {
      TRectF r = b.RectF();
      d->DrawRoundRectFrame(&r, b.Coordinate(), b.Coordinate(), b.Coordinate(), colour, pf, af, opacity, aa);
      break;
    }
    case 12: {
      std::vector<TPointF> v = Points(b);
      d->FillPolygon(v.data(), static_cast<int32_t>(v.size()), colour, pf, af, opacity, aa);
      break;
    }
    case 13: {
      std::vector<TPointF> v = Points(b);
      d->StrokePolygon(v.data(), static_cast<int32_t>(v.size()), b.Coordinate(), colour, pf, af, opacity, aa);
      break;
    }
    case 14: {
      // The origin stays set for the later steps on this surface; one in sixteen lies anywhere in
      // the int32_t range, to strain the sums of origin and coordinate.
      TPoint o{b.Small() / 4, b.Small() / 4};
      if (b.U8() % 16 == 0) o = TPoint{static_cast<int32_t>(b.U32()), static_cast<int32_t>(b.U32())};
      d->SetOrigin(&o);
      break;
    }
    case 15: {
      TRect r = b.Rect();
      switch (b.U8() % 4) {
        case 0:
          d->SetClip(&r);
          break;
        case 1:
          d->PushClipRect(&r, 1 + b.U8() % 4, b.U8() % 2);
          break;
        default:
          // Two of the four values land here and nothing counts the pushes, so pops can outnumber
          // them.
          d->PopClip(b.Small());
          break;
      }
      break;
    }
    case 16:
      d->Clear(colour);
      break;
    case 17: {
      TPoint p{b.Small(), b.Small()};
      uint32_t out = 0;
      d->GetPixel(&p, &out);
      break;
    }
    case 18: {
      DrawOpRecord record;
      record.destRect = b.Rect();
      d->DrawOp(&record, nullptr);  // refused: no kernel
      break;
    }
    default:
      // A new size or depth, and fresh pixels.
      d->CreateSized(1 + b.U8() % 24, 1 + b.U8() % 24, b.U8() % 2);
      // Fill asks the lock for the size and depth, so it follows whatever CreateSized has just
      // made.
      Surfaces::Fill(d);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Binding runs once per process; if it fails, every input returns at once without drawing.
  static const bool bound = surfacetest::BindForFuzzing();
  if (!bound) return 0;
  // Fresh surfaces for each input keep clips, origins and sizes from leaking into the next, so a
  // failing input can be replayed alone.
  Surfaces surfaces;
  Bytes bytes(data, size);
  // The cap of 64 steps bounds the time one long input can take; an empty input draws nothing.
  for (int steps = 0; steps < 64 && !bytes.Empty(); ++steps) Step(surfaces, bytes);
  return 0;
}

/*
 * Turns a markup element into an outline made of ordered parts, and answers clipping, copying and
 * hit-test requests with the region those parts build for a given rectangle. Parsing pairs each
 * child element with the combine word before it and appends a counted part; an include appends the
 * parts of another shape instead. A request takes the shared lock and looks for a kept region of
 * the same rectangle; failing that, it clears a slot and lets each part place itself and combine
 * into it, in document order. Parsing neither takes the lock nor drops kept regions, so it has to
 * finish before the first region is asked for.
 */
#include "zml/markup/ZmlShape.h"

#include <mutex>

#include "ioworks/archives/IArchiveSource.h"
#include "ioworks/xml/IXmlElement.h"
#include "surface/ISurface.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZmlAttributes.h"
#include "zml/markup/ZmlErrors.h"
#include "zml/markup/ZmlImageSource.h"
#include "zml/markup/ZmlNames.h"
#include "zml/markup/ZmlNumbers.h"
#include "zml/markup/ZmlValues.h"

namespace {

// Every shape's kept regions: built, pushed, copied and hit-tested under this one lock, so that a
// window's drawing thread and the GUI thread's hit tests never see a region half rebuilt.
std::mutex& ShapeLock() {
  // Not recursive: code that runs while it is held must not call PushClip, GetRegion or HitTest on
  // any shape, or the thread deadlocks.
  static std::mutex lock;
  return lock;
}

// Right and bottom are exclusive, so a rectangle with equal edges, or with its edges swapped,
// counts as empty.
bool IsEmpty(const TRect& r) { return r.left >= r.right || r.top >= r.bottom; }
int32_t Width(const TRect& r) { return ZmlWrapSubtract(r.right, r.left); }
int32_t Height(const TRect& r) { return ZmlWrapSubtract(r.bottom, r.top); }

// ---- the plain kinds ----

class RectPart final : public ZmlShapePart {
 public:
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element) override {
    m_placement.Read(element, "offset", "alignment", definition);
    return true;
  }
  // A false result means the part did not add to the target; RegionFor uses it to decide whether
  // the build is worth keeping.
  bool AddTo(const TRect* rect, IRegion* target) override {
    TRect placed{};
    return Place(rect, target, &placed) && target->CombineRect(&placed, m_mode);
  }
};

class EllipsePart final : public ZmlShapePart {
 public:
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element) override {
    m_placement.Read(element, "offset", "alignment", definition);
    return true;
  }
  bool AddTo(const TRect* rect, IRegion* target) override {
    TRect placed{};
    if (!Place(rect, target, &placed)) return false;
    QorPtr<IRegion> ellipse = markup_services::NewRegion();
    // The ellipse is made in the coordinates of the placed rectangle already, so it is combined at
    // offset 0, 0. If the region can't be made or set, the target keeps what earlier parts left in
    // it.
    return ellipse && ellipse->SetEllipse(placed.left, placed.top, placed.right, placed.bottom) &&
           CombineRegion(target, ellipse.Get(), 0, 0);
  }
};

class RoundRectPart final : public ZmlShapePart {
 public:
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element) override {
    m_placement.Read(element, "offset", "alignment", definition);
    TPointF corner{0, 0};
    // Without the attribute the corner stays 0, 0. Fractions are cut toward zero, so 7.9 becomes
    // 7.
    if (ZmlReadPointAttribute(element, "corner_size", &corner, ZmlReport::kReport, definition))
      m_corner = TPoint{TruncateToInt32(corner.x), TruncateToInt32(corner.y)};
    return true;
  }
  bool AddTo(const TRect* rect, IRegion* target) override {
    TRect placed{};
    if (!Place(rect, target, &placed)) return false;
    QorPtr<IRegion> round = markup_services::NewRegion();
    return round && round->SetRoundRect(&placed, &m_corner) && CombineRegion(target, round.Get(), 0, 0);
  }

 private:
  TPoint m_corner{0, 0};
};

// ---- the raster kind ----

// The most tiles one edge strip is repeated into: a rectangle larger than any surface needs no
// more, and a strip one pixel wide across a huge placed rectangle would otherwise run for ever.
constexpr int32_t kMaxTiles = 32768;

class RasterPart final : public ZmlShapePart {
 public:
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element) override;
  bool AddTo(const TRect* rect, IRegion* target) override;

 private:
  ~RasterPart() override {
    // Gives back the count taken over from Detach in Parse; null when there was no source or the
    // region could not be built.
    if (m_image) m_image->Release();
  }
  void ReadThreshold(IXmlElement* element);
  bool AddResized(const TRect& placed, IRegion* target) const;
  // The image's pixels within cut, moved so that cut's left-top lands on (x, y) and clipped to
  // band, added to the region sum.
  void AddPiece(IRegion* sum, IRegion* scratch, const TRect& cut, int32_t x, int32_t y, const TRect& band) const;

  IRegion* m_image = nullptr;  // counted; the pixels whose alpha passes the threshold
  uint32_t m_threshold = 1;
  int32_t m_fillMode = kZmlFillOnce;
  TRect m_inner{0, 0, 0, 0};
  // AddResized reads only the right and bottom of this one, as the image's full size measured from
  // 0, 0.
  TRect m_outer{0, 0, 0, 0};
};

// A missing attribute leaves the threshold at 1. With a percent sign last, 0% gives 1 and 100%
// gives 255; the product is taken in 64 bits so that a large number does not wrap before the
// division. A plain number is taken as it is, and text that does not parse gives a warning and 1.
void RasterPart::ReadThreshold(IXmlElement* element) {
  const TString<unsigned short> text = ZmlAttributeText(element, "threshold");
  if (text.IsEmpty()) return;
  uint32_t value = 0;
  const bool percent = text[text.Length() - 1] == '%';
  if (ZmlParseUnsigned(text.Chars(), &value) > 0) {
    // A percentage of the 254 steps above the lowest threshold: 50% is 50 * 254 / 100 + 1 = 128.
    m_threshold = percent ? static_cast<uint32_t>(uint64_t{value} * 254 / 100 + 1) : value;
    return;
  }
  markup_services::WriteConsole(markup_services::kConsoleWarning,
                                TString<unsigned short>(W(u"Warning: raster shape had invalid threshold value\n")));
  m_threshold = 1;
}

bool RasterPart::Parse(IZmlInterfaceDefinition* definition, IXmlElement* element) {
  // Has to come before the image is turned into a region, because BuildRegion is passed the
  // threshold.
  ReadThreshold(element);
  const TString<unsigned short> source = ZmlAttributeText(element, "source");
  if (!source.IsEmpty()) {
    QorPtr<IArchiveSource> archive;
    if (definition) definition->GetArchive(reinterpret_cast<IArchiveSource**>(archive.Out()));
    QorPtr<ISurface> image;
    // An image that fails to load fails the part, and ZmlShape::Parse then leaves it out. An empty
    // source is different: the part stays, without an image, and outlines its whole placed
    // rectangle.
    if (!ZmlLoadImage(source.Chars(), archive.Get(), element, reinterpret_cast<ISurface**>(image.Out()),
                      ZmlReport::kReport))
      return false;
    QorPtr<IRegion> region = markup_services::NewRegion();
    // Only the region outlives this block, not the surface. If it can't be built, m_image stays
    // null and the part acts as a plain rectangle.
    if (region && image->BuildRegion(0xFF000000u, m_threshold, region.Get())) {
      TPointF offset{0, 0};
      // Shifts the region within image coordinates, before any placement, so the inner and outer
      // rectangles cut the shifted pixels.
      if (ZmlReadPointAttribute(element, "source_offset", &offset, ZmlReport::kReport, definition))
        region->Offset(TruncateToInt32(offset.x), TruncateToInt32(offset.y));
      m_image = region.Detach();
    }
  }
  m_placement.Read(element, "offset", "alignment", definition);
  ZmlTileSize tile{0, 0};
  m_fillMode = ZmlReadFillMode(element, &m_inner, &m_outer, &tile, ZmlTileSize{0, 0}, definition);
  return true;
}

void RasterPart::AddPiece(IRegion* sum, IRegion* scratch, const TRect& cut, int32_t x, int32_t y,
                          const TRect& band) const {
  if (IsEmpty(cut) || IsEmpty(band)) return;
  // Assign overwrites whatever the last piece left, so one scratch region serves all pieces. The
  // order matters: cut is in image coordinates and must be applied before the move, band is in
  // target coordinates and must be applied after it. Cutting (20, 0, 30, 10) for x = 90, y = 0
  // moves the pixels by 70, 0.
  scratch->Assign(m_image);
  scratch->CombineRect(&cut, kRegionIntersect);
  scratch->Offset(TruncateToInt32(double(x) - cut.left), TruncateToInt32(double(y) - cut.top));
  scratch->CombineRect(&band, kRegionIntersect);
  sum->Combine(scratch, 0, 0, kRegionUnion);
}

// The nine parts of the image laid into the placed rectangle P: the corners (outside the inner
// rectangle) unscaled at P's corners, the edge strips repeated between them, and the middle of P
// whole when the image holds the inner rectangle's centre. With the outer rectangle (0, 0, ow, oh)
// and the inner one (il, it, ir, ib), the margins are il, it, ow - ir and oh - ib.
bool RasterPart::AddResized(const TRect& p, IRegion* target) const {
  QorPtr<IRegion> scratch = markup_services::NewRegion();
  QorPtr<IRegion> own;
  IRegion* sum = target;
  // With AND, DIFF or XOR the pieces must be joined first and combined once: intersecting them one
  // at a time would leave only what all the pieces share. OR gives the same result piece by piece,
  // so it needs no second region.
  if (m_mode != kZmlCombineOr && m_mode != kRegionCopy) {
    own = markup_services::NewRegion();
    sum = own.Get();
  }
  if (!scratch || !sum) return false;
  // Coordinates are summed as doubles (exact for 32-bit operands) and held to the integers.
  auto at = [](double v) { return TruncateToInt32(v); };
  const TRect& in = m_inner;
  const double ow = m_outer.right, oh = m_outer.bottom;
  // The inner edges of the placed frame. For p = (0, 0, 100, 50), an outer size of 30 by 30 and an
  // inner rectangle of (10, 10, 20, 20), left and top are 10, right is 100 - (30 - 20) = 90 and
  // bottom is 50 - (30 - 20) = 40.
  const int32_t left = at(double(p.left) + in.left), top = at(double(p.top) + in.top);
  const int32_t right = at(double(p.right) - (ow - in.right)), bottom = at(double(p.bottom) - (oh - in.bottom));
  const int32_t outerRight = m_outer.right, outerBottom = m_outer.bottom;
  IRegion* s = scratch.Get();
  // Each corner is clipped to p, so a placed rectangle smaller than the margins cuts the corners
  // off instead of letting them stick out.
  if (m_fillMode != kZmlFillResizeNoCorner) {
    AddPiece(sum, s, TRect{0, 0, in.left, in.top}, p.left, p.top, p);
    AddPiece(sum, s, TRect{in.right, 0, outerRight, in.top}, right, p.top, p);
    AddPiece(sum, s, TRect{0, in.bottom, in.left, outerBottom}, p.left, bottom, p);
    AddPiece(sum, s, TRect{in.right, in.bottom, outerRight, outerBottom}, right, bottom, p);
  }
  // The corner-only mode skips the edge strips only when the inner rectangle has an area; the
  // middle below is still filled in that mode.
  if (!(m_fillMode == kZmlFillResizeCornerOnly && !IsEmpty(in))) {
    const int64_t w = int64_t{in.right} - in.left, h = int64_t{in.bottom} - in.top;
    int tiles = 0;
    // Steps in 64 bits so that adding w near the top of the 32-bit range can't wrap, and w > 0
    // keeps an empty inner rectangle from looping in place. With left 10, right 85 and w 10, tiles
    // start at 10, 20 and so on up to 80, and the band cuts the last one to 5 pixels.
    for (int64_t x = left; w > 0 && x < right && tiles < kMaxTiles; x += w, ++tiles) {
      AddPiece(sum, s, TRect{in.left, 0, in.right, in.top}, int32_t(x), p.top, TRect{left, p.top, right, top});
      AddPiece(sum, s, TRect{in.left, in.bottom, in.right, outerBottom}, int32_t(x), bottom,
               TRect{left, bottom, right, p.bottom});
    }
    tiles = 0;
    // The same walk downwards for the left and right strips, with its own tile count.
    for (int64_t y = top; h > 0 && y < bottom && tiles < kMaxTiles; y += h, ++tiles) {
      AddPiece(sum, s, TRect{0, in.top, in.left, in.bottom}, p.left, int32_t(y), TRect{p.left, top, left, bottom});
      AddPiece(sum, s, TRect{in.right, in.top, outerRight, in.bottom}, right, int32_t(y),
               TRect{right, top, p.right, bottom});
    }
  }
  // The centre is in image coordinates: an inner rectangle of (10, 10, 20, 20) tests the pixel at
  // 15, 15. That one pixel decides for the whole middle; the other inner pixels are not looked at.
  const TPoint centre{at((double(in.left) + in.right) / 2), at((double(in.top) + in.bottom) / 2)};
  const TRect middle{left, top, right, bottom};
  if (!IsEmpty(middle) && m_image->ContainsPoint(&centre)) sum->CombineRect(&middle, kRegionUnion);
  return sum == target || target->Combine(sum, 0, 0, m_mode);
}

bool RasterPart::AddTo(const TRect* rect, IRegion* target) {
  TRect p{};
  if (!Place(rect, target, &p)) return false;
  if (!m_image) return target->CombineRect(&p, m_mode);
  switch (m_fillMode) {
    case kZmlFillOnce:
      // Only the left-top of the placed rectangle matters here; the image keeps its own size and
      // is not clipped to p.
      return CombineRegion(target, m_image, p.left, p.top);
    case kZmlFillTile:
      // Covers the whole placed rectangle, whichever pixels the image has.
      return target->CombineRect(&p, m_mode);
    case kZmlFillStretch: {
      QorPtr<IRegion> stretched = markup_services::NewRegion();
      const TRect bounds = *m_image->GetBounds();
      if (!stretched || IsEmpty(bounds)) return false;
      stretched->Assign(m_image);
      // Moves the pixels' bounds to the origin before scaling, so that the scaled region still
      // starts at 0, 0 and can then be laid at p's left-top.
      stretched->Offset(-bounds.left, -bounds.top);
      // Neither divisor can be zero, since empty bounds have returned above. Bounds 10 wide in a
      // placed rectangle 40 wide scale by 4.
      stretched->Scale(double(Width(p)) / Width(bounds), double(Height(p)) / Height(bounds));
      return CombineRegion(target, stretched.Get(), p.left, p.top);
    }
    case kZmlFillResize:
    case kZmlFillResizeNoCorner:
    case kZmlFillResizeCornerOnly:
      return AddResized(p, target);
    default:  // the rotating modes outline nothing
      return false;
  }
}

// ---- shape text ----

// The combine word standing before a child: the parent's text between the previous child and this
// one, trimmed.
int32_t CombineModeBefore(IXmlElement* parent, int from, int to) {
  TString<unsigned short> raw, text;
  parent->GetText(raw);
  // Both offsets count in the undecoded text, so the slice is taken first and its entities decoded
  // afterwards; decoding first would shift the positions. An empty or reversed range means no
  // word, which is OR.
  if (to > raw.Length()) to = raw.Length();
  if (from < 0 || from >= to) return kZmlCombineOr;
  parent->DecodeEntities(text, raw.Mid(from, to - from));
  TString<unsigned short> word;
  word.AssignTrimmed(text.Chars());
  static const struct {
    const char* word;
    int32_t mode;
  } kWords[] = {{"OR", kZmlCombineOr}, {"AND", kZmlCombineAnd}, {"DIFF", kZmlCombineDiff}, {"XOR", kZmlCombineXor}};
  for (const auto& w : kWords) {
    const TString<unsigned short> name{TString<char>(w.word)};
    if (ZmlSameName(word.Chars(), name.Chars())) return w.mode;
  }
  return kZmlCombineOr;
}

}  // namespace

// ---- ZmlShapePart ----

ZmlShapePart* ZmlShapePart::MakeKind(const unsigned short* name) {
  // Names are tried in turn. A failed allocation also returns null, so the caller skips that
  // element just as it skips an unknown one.
  if (ZmlSameName(name, W(u"shape_rect"))) return new (std::nothrow) RectPart;
  if (ZmlSameName(name, W(u"shape_ellipse"))) return new (std::nothrow) EllipsePart;
  if (ZmlSameName(name, W(u"shape_roundrect"))) return new (std::nothrow) RoundRectPart;
  if (ZmlSameName(name, W(u"shape_raster"))) return new (std::nothrow) RasterPart;
  return nullptr;
}

bool ZmlShapePart::Place(const TRect* rect, IRegion* target, TRect* placed) const {
  if (!rect || !target) return false;
  *placed = ZmlTruncate(m_placement.Resolve(TRectF{double(rect->left), double(rect->top), double(rect->right),
                                                   double(rect->bottom)}));
  if (!IsEmpty(*placed)) return true;
  // Intersecting with nothing leaves nothing, and copying nothing does the same, so the target is
  // cleared here because the caller stops at the false result. For OR, DIFF and XOR an empty part
  // changes nothing and the target is left alone.
  if (m_mode == kZmlCombineAnd || m_mode == kRegionCopy) target->Clear();
  return false;
}

bool ZmlShapePart::CombineRegion(IRegion* target, IRegion* part, int32_t dx, int32_t dy) const {
  return target->Combine(part, dx, dy, m_mode);
}

// ---- ZmlShape ----

ZmlShape::~ZmlShape() {
  for (int i = 0; i < m_parts.Count(); ++i) m_parts[i]->Release();
  for (Kept& k : m_kept)
    if (k.region) k.region->Release();
}

void ZmlShape::Append(IZmlShapePart* part) {
  // The shape takes its own count, given back at once if the array can't grow. The caller's count
  // is not touched.
  part->AddRef();
  if (!m_parts.Append(part)) part->Release();
}

bool ZmlShape::Parse(IZmlInterfaceDefinition* definition, IXmlElement* element) {
  // A name that is already set wins over the attribute.
  if (m_name.IsEmpty()) m_name = ZmlReadNameAttribute(element, "name", W(u"_unnamed_"));
  if (!element) return true;
  int previousEnd = 0;
  const int count = element->CountChildren(kXmlElement);
  for (int i = 0; i < count; ++i) {
    IXmlElement* child = element->GetChild(i, kXmlElement);
    if (!child) continue;
    const int at = child->GetTextOffset();
    const int32_t mode = CombineModeBefore(element, previousEnd, at);
    // Moved on before any child is skipped, so that the word before a child left out for its
    // language, or of an unknown kind, is not read again as part of the next child's word.
    previousEnd = at;
    if (ZmlSkipsForLanguage(child, definition)) continue;
    TString<char> name8;
    child->GetName(name8);
    const TString<unsigned short> name(name8);
    if (ZmlSameName(name.Chars(), W(u"include"))) {
      const TString<unsigned short> source = ZmlAttributeText(child, "source");
      QorPtr<IZmlShape> other;
      // A name that is not found is reported and skipped; the rest of the shape is still parsed.
      if (!definition || definition->FindShape(source.Chars(), reinterpret_cast<IZmlShape**>(other.Out())) != kOk ||
          !other) {
        ZmlReportError(child, u"source=\"%s\"\nNot found.\n", source.Chars());
        continue;
      }
      TArray<IZmlShapePart*> parts;
      other->GetParts(&parts);
      for (int k = 0; k < parts.Count(); ++k) {
        // The parts are shared with the other shape, not copied, and keep the modes they were
        // parsed with. The word before the include is not applied, since SetMode here would change
        // the other shape too.
        Append(parts[k]);
        // Gives back the count GetParts took; Append has added the shape's own.
        parts[k]->Release();
      }
      continue;
    }
    ZmlShapePart* part = ZmlShapePart::MakeKind(name.Chars());
    if (!part) continue;
    // MakeKind returns the part uncounted, so this count holds it during Parse. The Release below
    // leaves it to the shape, or destroys it if parsing or appending failed.
    part->AddRef();
    if (part->Parse(definition, child)) {
      part->SetMode(mode);
      Append(part);
    }
    part->Release();
  }
  return true;
}

// The result belongs to its slot and may be rebuilt for another rectangle by a later call, so it
// must be used before the lock is let go and must not be released.
IRegion* ZmlShape::RegionFor(const TRect& rect) {
  Kept* slot = nullptr;
  for (Kept& k : m_kept) {
    if (k.valid && k.rect.left == rect.left && k.rect.top == rect.top && k.rect.right == rect.right &&
        k.rect.bottom == rect.bottom) {
      k.lastUse = ++m_uses;
      return k.region;
    }
    // Picks the slot to rebuild in case nothing matches: the first one that is not valid,
    // otherwise the one used longest ago. With last uses of 7, 3, 9 and 5, all valid, the second
    // slot goes.
    if (!slot || (slot->valid && (!k.valid || k.lastUse < slot->lastUse))) slot = &k;
  }
  if (!slot->region) slot->region = markup_services::NewRegion().Detach();
  if (!slot->region) return nullptr;
  m_builds.fetch_add(1, std::memory_order_relaxed);
  // The slot's region is reused from build to build, so the old outline has to go before the parts
  // combine into it.
  slot->region->Clear();
  bool added = false;
  // AddTo stands left of the || so that it runs for every part; the other way round, the first
  // success would skip all later parts. The order of the parts counts too, as DIFF and AND work on
  // what is there already.
  for (int i = 0; i < m_parts.Count(); ++i) added = m_parts[i]->AddTo(&rect, slot->region) || added;
  slot->rect = rect;
  // When no part added anything the region is still returned, but the slot stays open: the same
  // rectangle is built again next time, and the slot is among the first to be reused.
  slot->valid = added;
  slot->lastUse = ++m_uses;
  return slot->region;
}

TString<unsigned short>& ZmlShape::GetName(TString<unsigned short>& out) {
  out = m_name;
  return out;
}

bool ZmlShape::PushClip(const TRect* rect, ISurface* surface, int32_t mode, bool push) {
  if (!rect || !surface) return false;
  std::lock_guard<std::mutex> guard(ShapeLock());
  // The surface gets the region while the lock is held, because the slot may be rebuilt for
  // another rectangle as soon as it is released.
  if (IRegion* region = RegionFor(*rect)) return surface->PushClipRegion(region, mode, push);
  // Without a region nothing may be drawn, but the clip level is still pushed for the caller's pop.
  const TRect nothing{0, 0, 0, 0};
  return surface->PushClipRect(&nothing, mode, push);
}

bool ZmlShape::GetRegion(const TRect* rect, IRegion* target) {
  if (!rect || !target) return false;
  std::lock_guard<std::mutex> guard(ShapeLock());
  IRegion* region = RegionFor(*rect);
  if (!region) return false;
  // Replaces what the target held, and gives the caller a region that later rebuilds of the slot
  // don't change.
  target->Assign(region);
  return true;
}

bool ZmlShape::HitTest(const TRect* rect, const TPoint* point) {
  if (!rect || !point) return false;
  std::lock_guard<std::mutex> guard(ShapeLock());
  IRegion* region = RegionFor(*rect);
  // The point is in the same coordinates as rect. Testing with the rectangle last drawn finds the
  // kept region and builds nothing.
  return region && region->ContainsPoint(point);
}

int32_t ZmlShape::GetParts(TArray<IZmlShapePart*>* out) {
  // A null array asks only for the number of parts.
  if (!out) return m_parts.Count();
  out->RemoveAll();
  for (int i = 0; i < m_parts.Count(); ++i) {
    // Each entry handed out carries a count that the caller must release. One that can't be
    // appended gives its count back, so the result may be smaller than the number of parts.
    m_parts[i]->AddRef();
    if (!out->Append(m_parts[i])) m_parts[i]->Release();
  }
  return out->Count();
}

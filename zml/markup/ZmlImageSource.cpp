/*
 * Answers one of four questions about an image named by a text: its pixels, rectangle, blend mode
 * or opacity. The public functions lead to ZmlLoadImageSource, which packs the arguments into a
 * Request and picks the PSD or the raster path by the text alone. The PSD path leases the parsed
 * file from the cache, locks it and asks either one layer or the composite; the raster path loads
 * the whole image into a new surface first. The output is written only at the point of success, so
 * a failure leaves it untouched.
 */
#include "zml/markup/ZmlImageSource.h"

#include <cstring>

#include "framework/foundation/TextCompare.h"
#include "imageloaders/IPsdImage.h"
#include "ioworks/archives/IArchiveSource.h"
#include "surface/ISurface.h"
#include "zml/markup/ImageSourceCache.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZmlErrors.h"

namespace {

// The PSD layer blend keys (four bytes, compared with case) and the layer modes they are: the
// PixelOpFlags of the mode; the AlphaOpFlags are the Photoshop-style blend (0x100), dissolving
// (0x400) for "diss". "hue " and "sat " have no mode.
struct LayerBlendKey {
  // Room for the literal's terminating zero; only the first four bytes are compared.
  char key[5];
  uint32_t pixelFlags;
};
const LayerBlendKey kLayerBlendKeys[] = {
    {"norm", 0x1000F}, {"diss", 0x1000F}, {"mul ", 0x1150F}, {"scrn", 0x1160F}, {"over", 0x1170F},
    {"sLit", 0x1180F}, {"hLit", 0x1190F}, {"div ", 0x11A0F}, {"idiv", 0x11B0F}, {"dark", 0x11C0F},
    {"lite", 0x11D0F}, {"diff", 0x10D0F}, {"smud", 0x11E0F}, {"colr", 0x1130F}, {"lum ", 0x1140F},
};

// Writes the mode only on a match, so an unknown key leaves the output alone. "norm" and "diss"
// share their pixel flags and differ only in the alpha flag.
bool BlendModeOfKey(const char key[4], BlendMode* out) {
  for (const LayerBlendKey& k : kLayerBlendKeys) {
    if (std::memcmp(k.key, key, 4) != 0) continue;
    *out = MakeBlendMode(k.pixelFlags, std::memcmp(key, "diss", 4) == 0 ? 0x400 : 0x100);
    return true;
  }
  return false;
}

bool ContainsPsd(const TString<unsigned short>& text) {
  static const char kSuffix[] = ".psd";
  // Looks at every position, not just the end, because a layer name may follow: "skin.psd|play"
  // matches at i = 4. A text shorter than four characters never enters the loop.
  for (int i = 0; i + 4 <= text.Length(); ++i) {
    int k = 0;
    while (k < 4 && FoldTextCase(text[i + k]) == FoldTextCase(static_cast<unsigned char>(kSuffix[k]))) ++k;
    if (k == 4) return true;
  }
  return false;
}

// The index of the first of the stop characters from start, or the text's length.
int FindStop(const TString<unsigned short>& text, int start, const char* stops) {
  for (int i = start; i < text.Length(); ++i)
    if (std::strchr(stops, static_cast<int>(text[i])) && text[i] != 0) return i;
  return text.Length();
}

// The arguments of one load, passed down unchanged. The source is a reference to a string local to
// ZmlLoadImageSource, so a Request must not outlive that call. The real type behind out follows
// from query, and the casts further down rely on that pairing.
struct Request {
  const TString<unsigned short>& source;
  IArchiveSource* archive;
  IXmlElement* element;
  void* out;
  ImageSourceQuery query;
  bool report;
};

// A reason for a failed load: the code's text from the registry, or the code itself.
void ReportLoadFailure(const Request& r, const TString<unsigned short>& what, int code) {
  // Checks the report flag itself, so callers need not test it first.
  if (!r.report) return;
  TString<unsigned short> reason;
  if (markup_services::ErrorText(code, reason))
    ZmlReportError(r.element, u"Could not load %s. \nReason: %s\n", what.Chars(), reason.Chars());
  else
    ZmlReportError(r.element, u"Could not load %s. \nUnknown error: %x", what.Chars(), code);
}

// Detach passes the surface's reference on to the caller; without it the smart pointer would
// release the surface on the way out.
bool HandOutSurface(const Request& r, QorPtr<ISurface>& surface) {
  *static_cast<ISurface**>(r.out) = surface.Detach();
  return true;
}

bool FromLayer(const Request& r, PsdLayer* layer, const TString<unsigned short>& layerName) {
  switch (r.query) {
    case ImageSourceQuery::kImage: {
      QorPtr<ISurface> surface = markup_services::NewSurface();
      if (!surface) return false;
      const int code = layer->Load(surface.Get());
      // Negative codes are failures. The new surface is then released by its smart pointer and the
      // output stays unset.
      if (code < 0) {
        TString<unsigned short> what;
        what.Format(W(u"layer %s"), layerName.Chars());
        ReportLoadFailure(r, what, code);
        return false;
      }
      return HandOutSurface(r, surface);
    }
    // Copies the rectangle, so the caller's result does not depend on the cached file staying
    // loaded.
    case ImageSourceQuery::kRect:
      *static_cast<TRect*>(r.out) = *layer->GetRect();
      return true;
    case ImageSourceQuery::kBlendMode:
      if (BlendModeOfKey(layer->GetInfo()->blendKey, static_cast<BlendMode*>(r.out))) return true;
      if (r.report) ZmlReportError(r.element, u"blendmode for PSD layer: \"%s\" is not supported.", r.source.Chars());
      return false;
    // Scales the stored 0 to 255 value to 0 to 1: 255 gives 1.0 and 128 gives about 0.502.
    case ImageSourceQuery::kOpacity:
      *static_cast<double*>(r.out) = layer->GetInfo()->opacity / 255.0;
      return true;
  }
  // Reached only by a query value outside the enumeration.
  return false;
}

bool FromComposite(const Request& r, IPsdImage* psd) {
  switch (r.query) {
    case ImageSourceQuery::kImage: {
      QorPtr<ISurface> surface = markup_services::NewSurface();
      if (!surface) return false;
      const int code = psd->LoadMergedImage(surface.Get());
      if (code < 0) {
        ReportLoadFailure(r, TString<unsigned short>(W(u"\"Background\"")), code);
        return false;
      }
      return HandOutSurface(r, surface);
    }
    // The composite covers the whole document, so its rectangle starts at the origin and takes its
    // size from the document's info.
    case ImageSourceQuery::kRect: {
      const PsdImageInfo* info = psd->GetInfo();
      *static_cast<TRect*>(r.out) = TRect{0, 0, info->width, info->height};
      return true;
    }
    case ImageSourceQuery::kBlendMode:
      if (r.report) ZmlReportError(r.element, u"Background layers do not have blendmodes.");
      return false;
    case ImageSourceQuery::kOpacity:
      if (r.report) ZmlReportError(r.element, u"Background layers do not have opacity.");
      return false;
  }
  return false;
}

bool LoadFromPsd(const Request& r) {
  // For "skin.psd|play" fileEnd is 8 and layerEnd is 13, so the layer name is the 4 characters
  // from index 9. Only the first '|' separates; a later one belongs to the layer name. If a blank
  // or '@' ends the file part, no layer name is read.
  const int fileEnd = FindStop(r.source, 0, " @|");
  const TString<unsigned short> filePart = r.source.Mid(0, fileEnd);
  TString<unsigned short> layerName;
  if (fileEnd < r.source.Length() && r.source[fileEnd] == '|') {
    const int layerEnd = FindStop(r.source, fileEnd + 1, " @");
    layerName = r.source.Mid(fileEnd + 1, layerEnd - fileEnd - 1);
  }
  ImageSourceCache::Lease lease = ImageSourceCache::Process().FindOrLoad(r.archive, r.element, filePart);
  if (!lease) {
    if (r.report) ZmlReportError(r.element, u"Could not load \"%s\". \n", filePart.Chars());
    return false;
  }
  // Held until the function returns, so the layer or composite is read entirely under the lock. It
  // is declared after the lease and is therefore released before it.
  std::unique_lock<std::mutex> reading = lease.Lock();
  // A text that ends right after the '|' has an empty layer name and gets the composite too.
  if (layerName.IsEmpty()) return FromComposite(r, lease.Psd());
  PsdLayer* layer = lease.Psd()->FindLayer(TString<char>(layerName).Chars());
  if (!layer) {
    if (r.report)
      ZmlReportError(r.element,
                     u"Could not find layer \"%s\" in \"%s\"\nPSD image type requires a valid/existing layer name.\n",
                     layerName.Chars(), filePart.Chars());
    return false;
  }
  return FromLayer(r, layer, layerName);
}

// Another image entry, read whole by the surface's loaders. The entry is named without its
// "res://" prefix, as the PSD form names its file.
bool LoadFromRaster(const Request& r) {
  const TString<unsigned short> entry = r.source.Mid(ZmlResourcePrefixLength(r.source.Chars()));
  bool loaded = false;
  bool answered = false;
  // A text that is nothing but the prefix leaves no entry name; it skips the load and goes on to
  // the report below.
  if (!entry.IsEmpty()) {
    QorPtr<ISurface> surface = markup_services::NewSurface();
    const TString<char> name8(entry);
    loaded = surface && surface->LoadImageFromFile(r.archive, name8.Chars(), name8.Chars());
    // The query is looked at only after a successful load, so even a blend mode or opacity
    // request, which has no answer here, first reads the image.
    if (loaded) {
      switch (r.query) {
        case ImageSourceQuery::kImage:
          answered = HandOutSurface(r, surface);
          break;
        // Moves the bounds to the origin and keeps their size: (10, 20, 110, 70) becomes (0, 0,
        // 100, 50).
        case ImageSourceQuery::kRect: {
          TRect bounds{0, 0, 0, 0};
          surface->GetBounds(&bounds);
          *static_cast<TRect*>(r.out) = TRect{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
          answered = true;
          break;
        }
        case ImageSourceQuery::kBlendMode:
          if (r.report)
            ZmlReportError(r.element, u"blendmode not supported for given image type: \"%s\"", r.source.Chars());
          break;
        case ImageSourceQuery::kOpacity:
          if (r.report)
            ZmlReportError(r.element, u"opacity not supported for given image type: \"%s\"", r.source.Chars());
          break;
      }
    }
  }
  // Covers a failed load as well as an unanswered query, so a blend mode or opacity request gives
  // this report after its own.
  if (!answered && r.report)
    ZmlReportError(r.element, u"source=\"%s\"\nRaster image \"%s\" is not supported\n", r.source.Chars(),
                   r.source.Chars());
  return answered;
}

}  // namespace

bool ZmlLoadImageSource(const unsigned short* text, IArchiveSource* archive, IXmlElement* element, void* out,
                        ImageSourceQuery query, ZmlReport report) {
  // A null or empty text or a null output fails without a report, whatever the caller asked.
  if (!text || !*text || !out) return false;
  const TString<unsigned short> source(text);
  const Request r{source, archive, element, out, query, report == ZmlReport::kReport};
  return ContainsPsd(source) ? LoadFromPsd(r) : LoadFromRaster(r);
}

// The typed wrappers exist to keep output type and query in step, since the shared entry takes an
// untyped pointer. A new query needs its own matching pair here and a case in each switch.
bool ZmlLoadImage(const unsigned short* text, IArchiveSource* archive, IXmlElement* element, ISurface** out,
                  ZmlReport report) {
  return ZmlLoadImageSource(text, archive, element, out, ImageSourceQuery::kImage, report);
}

bool ZmlLoadImageRect(const unsigned short* text, IArchiveSource* archive, IXmlElement* element, TRect* out,
                      ZmlReport report) {
  return ZmlLoadImageSource(text, archive, element, out, ImageSourceQuery::kRect, report);
}

bool ZmlLoadImageBlendMode(const unsigned short* text, IArchiveSource* archive, IXmlElement* element, BlendMode* out,
                           ZmlReport report) {
  return ZmlLoadImageSource(text, archive, element, out, ImageSourceQuery::kBlendMode, report);
}

// The output must be a double; the layer path writes through that type.
bool ZmlLoadImageOpacity(const unsigned short* text, IArchiveSource* archive, IXmlElement* element, double* out,
                         ZmlReport report) {
  return ZmlLoadImageSource(text, archive, element, out, ImageSourceQuery::kOpacity, report);
}

// Image sources: texts that name an image of the interface's package, and what callers take from
// them. Skins are drawn in an image editor and shipped as layered PSD files, so any image,
// rectangle, blend mode or opacity of the markup may name a PSD file and one of its layers:
//
//   "skin.psd|play"      the layer "play" of the entry skin.psd: its pixels, its rectangle in the
//                        document, its layer blend mode or its opacity, by what the caller asks
//   "skin.psd"           the document's composite image (called "Background" in the reports)
//   "res://skin.psd|play" the same entry (the prefix, any case, is not part of the entry name)
//   "logo.jpg"           another image entry, read whole through the surface's image loaders
//
// PSD form: any text holding ".psd" (any case). The file part runs to the first blank, '@' or '|';
// after a '|' the layer name runs to the next blank or '@' (UTF-8 for the reader). Parsed files are
// kept in the process's ImageSourceCache, keyed by the package and the file part as written.
//
// Entry names go to the package and nowhere else: a folder package refuses a name that is absolute
// or climbs out of it with "..", so a skin reads only its own package.
//
// Answers: true when the output was written; every failure leaves it as it was. With reporting on,
// failures are reported on the element (ZmlErrors.h); the PSD file's own load failures are reported
// whatever the caller asked.
//
// Threading: any thread; see ImageSourceCache.h.
#pragma once

#include <cstdint>

#include "zml/markup/ZmlKeywords.h"
#include "zml/markup/ZmlValues.h"

class IArchiveSource;
class ISurface;
class IXmlElement;
struct TRect;

// What a caller takes from a source.
enum class ImageSourceQuery : int32_t { kImage = 0, kRect = 1, kBlendMode = 2, kOpacity = 3 };

// The pixels, as a new surface counted once for the caller.
bool ZmlLoadImage(const unsigned short* text, IArchiveSource* archive, IXmlElement* element, ISurface** out,
                  ZmlReport report);
// A layer's bounds in its document; for the composite and for other images (0, 0, width, height).
bool ZmlLoadImageRect(const unsigned short* text, IArchiveSource* archive, IXmlElement* element, TRect* out,
                      ZmlReport report);
// A PSD layer's blend mode from its blend key (other sources have none).
bool ZmlLoadImageBlendMode(const unsigned short* text, IArchiveSource* archive, IXmlElement* element, BlendMode* out,
                           ZmlReport report);
// A PSD layer's opacity, 0..1 (other sources have none).
bool ZmlLoadImageOpacity(const unsigned short* text, IArchiveSource* archive, IXmlElement* element, double* out,
                         ZmlReport report);

// The same behind one entry: out points to the kind's output type (ISurface*, TRect, BlendMode,
// double).
bool ZmlLoadImageSource(const unsigned short* text, IArchiveSource* archive, IXmlElement* element, void* out,
                        ImageSourceQuery query, ZmlReport report);

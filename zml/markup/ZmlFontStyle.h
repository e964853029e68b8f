// ZmlFontStyle: one `fontstyle` element, a font the interface's windows and text elements ask for
// by name. A system font names a face, a size and style words:
//
//   <fontstyle name="title" face="arial" size="+2" style="bold, italic" smoothed="true"/>
//
// and is laid over a base description (the interface's default font): an empty face keeps the
// base's, a size written with a sign (or 0, or none) is added to the base's size, and the style
// words change only the bits they name. A raster font is cut from a picture of the package:
//
//   <fontstyle name="digits" type="raster" source="skin.psd|digits" startpixel="0,0">
//     <glyphlist>0123456789</glyphlist>
//   </fontstyle>
//
// Style flags are the font layer's (ISystemFontRenderer.h): bits 0-1 the weight (0 light, 1
// normal, 2 bold), 0x4 fixed pitch, 0x8 a sans-serif family, 0x10 italic, 0x20 underline. The
// words "serifs" and "noserifs" set the family through that bit: serifs clear it, noserifs set it.
//
// Threading: a parsed style is read only; any thread.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"
#include "surface/IFont.h"
#include "toolkit/IRegion.h"

class IXmlElement;
class IZmlInterfaceDefinition;
class ISurface;

struct ZmlFontStyle {
  TString<unsigned short> name;
  TString<unsigned short> face;  // system fonts
  bool raster = false;
  int32_t size = 0;
  bool relativeSize = false;
  uint32_t styleFlags = 0;
  uint32_t styleMask = 0;  // the bits the style sets itself
  bool smoothingGiven = false;
  bool smoothed = false;
  QorPtr<ISurface> rasterImage;    // raster fonts
  TString<unsigned short> glyphs;  // the picture's characters, in order
  int32_t tracking = 0;            // extra pixels between glyphs
  bool monochrome = true;
  TPoint startPixel{0, 0};  // where the glyph row starts in the picture

  // False when the style has no name, or a raster font lacks its glyph list or picture (each
  // reported on the element).
  bool Parse(IXmlElement* element, IZmlInterfaceDefinition* definition);
  // The description this style gives over base: 1 for a raster font, 0 for a system font, -1
  // without an output.
  int ToDescription(const FontDesc& base, FontDesc* out) const;
};

// One style word applied to flags, and the bits it decides to mask; later words override earlier
// ones ("bold light" is light). A word the font-style table lacks changes nothing.
void ZmlApplyFontStyleWord(const unsigned short* word, int length, uint32_t* flags, uint32_t* mask);

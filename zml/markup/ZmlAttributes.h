// Readers of single markup attributes: keywords, element modes, blend modes, fill modes with their
// rectangles, drawing states, name identifiers and class IDs (ZmlGeometry.h reads points, sizes and
// rectangles). Each reads the attribute's text with its entities decoded; a missing or empty
// attribute is absent. A bad value is reported (ZmlErrors.h) and the documented default is used.
//
// Threading: no state; any thread.
#pragma once

#include <cstdint>

#include "framework/foundation/Guid.h"
#include "framework/foundation/TString.h"
#include "toolkit/IRegion.h"
#include "zml/markup/ZmlKeywords.h"

class IXmlElement;
class IZmlInterfaceDefinition;

// The whole text (the default keyword when absent or without an element) as one keyword of the
// table, not split; a text the table lacks is reported as an invalid value and the default
// keyword's value is answered.
uint32_t ZmlReadKeywordAttribute(IXmlElement* element, const char* name, const char* defaultKeyword,
                                 const ZmlKeywordTable& table);

// Element-mode words (default "NONE"); unreadable: reported, out 0 and false. Without an element:
// true and out untouched.
bool ZmlReadElementModeAttribute(IXmlElement* element, const char* name, uint32_t* out);

// The "blendmode" attribute over the default (reporting); the default when absent.
BlendMode ZmlReadBlendModeAttribute(IXmlElement* element, BlendMode defaultMode, IZmlInterfaceDefinition* definition);

struct ZmlTileSize {
  int32_t width;
  int32_t height;
};
// The "fillmode" keyword (default "once"). The resize modes need "inner_rect" and "outer_rect": each
// one missing or unreadable is reported with an example and turns the mode into once; the two are
// then moved so that the outer rectangle starts at (0, 0). "tile" takes "tile_size", else the
// default tile size.
int32_t ZmlReadFillMode(IXmlElement* element, TRect* inner, TRect* outer, ZmlTileSize* tileSize,
                        ZmlTileSize defaultTileSize, IZmlInterfaceDefinition* definition);

// The "state" attribute as state words (normal, hover, hit); absent or unreadable: every state (7),
// without a report.
uint32_t ZmlReadStateAttribute(IXmlElement* element);

// A name identifier: the text, or the default (empty without one) when absent; a text that is no
// identifier is reported and gives the default.
TString<unsigned short> ZmlReadNameAttribute(IXmlElement* element, const char* name, const unsigned short* defaultText);

// The "uid" attribute as a GUID in its text form without braces.
bool ZmlReadUidAttribute(IXmlElement* element, Guid* out);

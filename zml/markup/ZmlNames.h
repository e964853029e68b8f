// Names and languages of the markup: resource, window and type names are compared without regard
// to case (ASCII and Latin-1 letters fold); elements may be limited to some languages by a
// "language" attribute listing them.
//
// Threading: no state; any thread.
#pragma once

#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"

class IXmlElement;
class IZmlInterfaceDefinition;

// Whether the texts are equal without regard to case (null is the empty text).
bool ZmlSameName(const unsigned short* a, const unsigned short* b);
// Whether text begins with prefix, without regard to case.
bool ZmlStartsWithName(const unsigned short* text, const char* prefix);

// The words of a language list: separated by commas, spaces or tabs, trimmed of spaces and tabs,
// double quotes grouping.
int ZmlSplitLanguages(const unsigned short* text, StringArray<unsigned short>& out);

// Whether a child element is left out for the definition's language: it has a "language"
// attribute whose words do not hold the language of the definition's parse options (a list with no
// words leaves nothing out).
bool ZmlSkipsForLanguage(IXmlElement* child, IZmlInterfaceDefinition* definition);

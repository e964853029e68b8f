// CompareTextWithA: a 16-bit text against an 8-bit (UTF-8) one, the form the
// argument letter B and the keyword tables compare with.
//
// Threading: no state. Case: "without regard to case" folds ASCII and Latin-1
// letters.
#pragma once

#include "framework/foundation/TString.h"

enum class TextCase { Exact, Ignore };

// 0 when equal; otherwise the sign of the first difference. count -1 compares
// the whole texts, else at most count characters of each. A null 8-bit text
// equals only an empty 16-bit text.
int CompareTextWithA(const TString<unsigned short>& text, const char* text8, TextCase textCase, int count = -1);

// The character folded for comparisons without regard to case (ASCII and
// Latin-1 letters to upper case).
unsigned short FoldTextCase(unsigned short c);

// The "MediaSystem" error set every audio library registers, with the
// positions of MediaSystemErrorList.h (MediaSystemErrorIndex), whose list also
// holds the texts.
//
// Each library links its own copy, so the set's codes are registered per
// library; registering the same name again keeps the codes of the first
// registration in the process.
#pragma once

#include "audio/system/contract/IAudioModule.h"
#include "framework/IErrorStrings.h"

// Registers the set with the framework's error registry (once per library;
// later calls only count the registry for the caller). Answers the registry,
// counted, or null when the framework offers none.
IErrorStrings* RegisterMediaSystemErrors();
// The code of a position of the set in this process. Before a registration
// succeeded the codes come from a private block below every registered one, so
// they stay negative and distinct.
int MediaSystemError(int index);
// The text of a position ("" outside the set).
const char* MediaSystemErrorText(int index);

// Registers a library's own error set from its texts (the library's own enum
// gives the positions) and answers the code of position 0, or 0 when the
// framework offers no registry; code of position i = answer - i.
int RegisterErrorSet(IErrorStrings* errors, const char* name, const char* const* texts, int count);

// The "Stream" error set of this library: registration with the framework's error registry, and the
// code of each position in this process.
//
// Threading: any thread. The codes are fixed once the set is registered (the first stream does it).
#pragma once

#include "framework/IErrorStrings.h"
#include "stream/INetStream.h"

// Registers the set (once per process: a second registration keeps the codes of the first) and
// answers the registry, counted, or null when the framework offers none.
IErrorStrings* RegisterStreamErrors();
// The code of a position. Before a registration succeeded the codes come from a private block below
// every registered one, so they stay negative and distinct.
int StreamError(StreamErrorIndex index);
const char* StreamErrorText(StreamErrorIndex index);

// Where a player gets its media chain: a new chain, counted once for the
// caller (defined with the media chain, MediaChain.cpp).
#pragma once

#include "core/player/IMediaChain.h"

// 0; kErrOutOfMemory (and out null) when it cannot be made.
int CreateMediaChain(IMediaChain** out);

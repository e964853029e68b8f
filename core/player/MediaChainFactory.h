// Where a player gets its media chain: a new chain, counted once for the
// caller. The media chain's own part defines this function.
#pragma once

#include "core/player/IMediaChain.h"

// 0; kErrNotImplemented (and out null) until the media chain is built.
int CreateMediaChain(IMediaChain** out);

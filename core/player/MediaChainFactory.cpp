// The media chain a player gets, until the media chain's part is built.
#include "core/player/MediaChainFactory.h"

#include "framework/foundation/BasicErrors.h"

int CreateMediaChain(IMediaChain** out) {
  if (out) *out = nullptr;
  return kErrNotImplemented;
}

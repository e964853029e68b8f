// IChainOwner: the extension a media chain attaches to each audio chain it
// opens (and to its mixer), through which modules of the chain (the disk and
// wave writers) find the player that plays it and ask it for the entry's
// title information (IPlayer GetChainInfo) to name their files.
//
// Threading: any thread; GetOwner only reads a pointer fixed at creation.
// Ownership: the player is not counted; it outlives the chains it plays.
#pragma once

#include "framework/IQorObject.h"

class IPlayer;

// {6A3D59EF-C713-476A-AFC7-1949FAF8D6C2}
inline constexpr Guid IID_ChainOwner = {0x6A3D59EF, 0xC713, 0x476A, {0xAF, 0xC7, 0x19, 0x49, 0xFA, 0xF8, 0xD6, 0xC2}};

class IChainOwner : public IQorObject {
 public:
  virtual IPlayer* GetOwner() = 0;  // 3: not counted; null when the chain plays for nobody

 protected:
  ~IChainOwner() = default;
};

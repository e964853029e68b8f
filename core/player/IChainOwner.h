// IChainOwner: the extension a player's media chain adds to every audio chain
// it builds (and to its mixer): it names the player that owns the chain, so
// that modules inside the chain (the disk and wave writers) can ask the
// player for the title information of what the chain plays
// (IPlayer::GetChainInfo).
//
// Threading: any thread; the owner outlives the chains it builds.
//
// Ownership: GetOwner adds no reference.
#pragma once

#include "framework/IQorObject.h"

class IPlayer;

// {6A3D59EF-C713-476A-AFC7-1949FAF8D6C2}
inline constexpr Guid IID_ChainOwner = {0x6A3D59EF, 0xC713, 0x476A, {0xAF, 0xC7, 0x19, 0x49, 0xFA, 0xF8, 0xD6, 0xC2}};

class IChainOwner : public IQorObject {
 public:
  virtual IPlayer* GetOwner() = 0;  // 3: not counted

 protected:
  ~IChainOwner() = default;
};

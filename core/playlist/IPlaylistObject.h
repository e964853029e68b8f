// IPlaylistObject: the base face of a playlist, an extension host (slots 3
// and 4 as IExtensionHost), with the play time of the entries before a given
// one.
//
// Threading, ownership and answers as IPlaylist.h.
#pragma once

#include <cstdint>

#include "core/playlist/PlaylistItemInfo.h"
#include "framework/foundation/ExtensionHost.h"

// {18B65870-C627-418C-A473-8849738B18B1}
inline constexpr Guid IID_PlaylistObject = {
    0x18B65870, 0xC627, 0x418C, {0xA4, 0x73, 0x88, 0x49, 0x73, 0x8B, 0x18, 0xB1}};

class IPlaylistObject : public IExtensionHost {
 public:
  // 5: the place of the destructor of the original table; answers -18.
  virtual int Reserved5() = 0;
  // 6: seconds and the duration type of the entries before stopUid (kNoUID:
  // all of them); either out may be null. 0.
  virtual int GetPlayTime(double* seconds, int32_t* durationType, PlaylistUID stopUid) = 0;

 protected:
  ~IPlaylistObject() = default;
};

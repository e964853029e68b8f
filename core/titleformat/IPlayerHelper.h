// IPlayerHelper: the player's display strings made from title-format
// templates (TitleFormat.h): title, time, total time, track, seek and stream
// information lines. User-interface elements and the audio system's disk and
// wave writers reach it through the core's class object (CLSID_MediaCore with
// the kind KIND_PlayerHelperScriptObject), which hands out one object per
// process, counted for the caller.
//
// Each string slot takes its template in this order: the given one when it is
// not empty; else the player's template of its kind (the built-in default
// until scripts can change it). It answers `out`; an invalid template gives
// the empty text.
//
// Threading: any thread may call the string slots at any time; they keep no
// state of their own.
//
// No interface ID of its own: callers receive it from the class object.
#pragma once

#include <cstdint>

#include "core/player/IPlayer.h"
#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class IMediaCore;
class IPrefs;

class IPlayerHelper : public IQorObject {
 public:
  // 3: binds the core and the user interface's preferences; comes with the
  // player's script objects (answers -18 until then).
  virtual int Init(IMediaCore* core, IPrefs* prefs) = 0;
  // 4: the title set over the record.
  virtual TString<unsigned short>* GetTitleString(TString<unsigned short>* out, const TString<unsigned short>& templ,
                                                  const PlayerStatus& status) = 0;
  // 5: the time set over the record's time: mode 0 elapsed, 1 remaining, 2 total.
  virtual TString<unsigned short>* GetTimeString(TString<unsigned short>* out, const TString<unsigned short>& templ,
                                                 int32_t mode, const PlayerStatus& status) = 0;
  // 6: the time set over {seconds, total, durationType}.
  virtual TString<unsigned short>* GetTotalTimeString(TString<unsigned short>* out,
                                                      const TString<unsigned short>& templ, double seconds,
                                                      int32_t durationType) = 0;
  // 7: FormatTrackNumber with the width specification.
  virtual TString<unsigned short>* GetTrackString(TString<unsigned short>* out, const TString<unsigned short>& spec,
                                                  const PlayerStatus& status) = 0;
  // 8: the time set over {seconds, elapsed, verified}.
  virtual TString<unsigned short>* GetTimeSeekString(TString<unsigned short>* out, const TString<unsigned short>& templ,
                                                     double seconds) = 0;
  // 9: the title set over the entry (state playing, its UID, no count).
  virtual TString<unsigned short>* GetTitleSeekString(TString<unsigned short>* out,
                                                      const TString<unsigned short>& templ,
                                                      const PlaylistItemInfo& entry) = 0;
  // 10: the title-and-time set over the entry and {seconds, elapsed, verified}.
  virtual TString<unsigned short>* GetTitleTimeSeekString(TString<unsigned short>* out,
                                                          const TString<unsigned short>& templ,
                                                          const PlaylistItemInfo& entry, double seconds) = 0;
  // 11: the info set over the player's chain.
  virtual TString<unsigned short>* GetInfoString(TString<unsigned short>* out, const TString<unsigned short>& templ,
                                                 IPlayer* player) = 0;

 protected:
  ~IPlayerHelper() = default;
};

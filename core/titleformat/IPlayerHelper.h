// IPlayerHelper: the player's display strings made from title-format
// templates (TitleFormat.h): title, time, total time, track, seek and stream
// information lines. User-interface elements and the audio system's disk and
// wave writers reach it through the core's class object (CLSID_MediaCore with
// the kind KIND_PlayerHelperScriptObject), which hands out one object per
// process, counted for the caller.
//
// Each string slot takes its template in this order: the given one when it is
// not empty; else the text of the script variable of its kind
// ("DefaultTitleFormat" ...) once Init has made the variables; else the
// built-in default. It answers `out`; an invalid template gives the empty
// text.
//
// The templates live in the preference section "PlayerHelper" below the
// accessor given to Init, which reads them into the variables; Stop writes
// the variables back. Nothing is written when the library unloads: the
// player context calls Stop before the preference store saves.
//
// Threading: any thread may call the string slots at any time. A script
// variable is read holding the script engine's executor (scripts may change
// it on their own threads), so a caller must not hold a lock that a running
// script may wait for without leaving the executor. Init and Stop run on the
// GUI thread, once each per session.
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
  // 3: attaches the script object "player" to the process's script engine,
  // keeps the core (counted; a previous one is released), opens the section
  // "PlayerHelper" below prefs (created when missing) and reads each
  // template's key into its script variable (the default when the key is
  // missing). Writes nothing. 0; kErrInvalidParameter for a null prefs;
  // kErrLibraryMissing without the markup module or the preference service.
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
  // 7: FormatTrackNumber with the printf-style width ("03").
  virtual TString<unsigned short>* GetTrackString(TString<unsigned short>* out, const TString<unsigned short>& width,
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
  // 12: the player context's stop: writes the text of each variable the
  // script object still has to its key, detaches the script object from the
  // script engine and releases the core. The caller takes the script object
  // out of the parent it registered it under, and saves the preference
  // store. 0; kErrNotInitialized without Init; else the first failing
  // write's code (the other keys are still written).
  virtual int Stop() = 0;

 protected:
  ~IPlayerHelper() = default;
};

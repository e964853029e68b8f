// PlayerHelper: the process's IPlayerHelper, made by the core's class object
// (IPlayerHelper.h). It hosts extensions (the script object "player" joins it
// as one once the markup engine's script objects exist).
#pragma once

#include "core/titleformat/IPlayerHelper.h"
#include "framework/foundation/ExtensionHostObject.h"

class PlayerHelper final : public ExtensionHostObject<PlayerHelper, IPlayerHelper, IExtensionHost> {
 public:
  // The player's templates, by kind.
  enum Kind { kTitle, kTime, kTotalTime, kTrack, kTimeSeek, kTitleSeek, kTitleTimeSeek, kInfo, kKinds };
  static const char* DefaultTemplate(Kind kind);

  int Init(IMediaCore* core, IPrefs* prefs) override;
  TString<unsigned short>* GetTitleString(TString<unsigned short>* out, const TString<unsigned short>& templ,
                                          const PlayerStatus& status) override;
  TString<unsigned short>* GetTimeString(TString<unsigned short>* out, const TString<unsigned short>& templ,
                                         int32_t mode, const PlayerStatus& status) override;
  TString<unsigned short>* GetTotalTimeString(TString<unsigned short>* out, const TString<unsigned short>& templ,
                                              double seconds, int32_t durationType) override;
  TString<unsigned short>* GetTrackString(TString<unsigned short>* out, const TString<unsigned short>& spec,
                                          const PlayerStatus& status) override;
  TString<unsigned short>* GetTimeSeekString(TString<unsigned short>* out, const TString<unsigned short>& templ,
                                             double seconds) override;
  TString<unsigned short>* GetTitleSeekString(TString<unsigned short>* out, const TString<unsigned short>& templ,
                                              const PlaylistItemInfo& entry) override;
  TString<unsigned short>* GetTitleTimeSeekString(TString<unsigned short>* out, const TString<unsigned short>& templ,
                                                  const PlaylistItemInfo& entry, double seconds) override;
  TString<unsigned short>* GetInfoString(TString<unsigned short>* out, const TString<unsigned short>& templ,
                                         IPlayer* player) override;

 private:
  friend class ExtensionHostObject<PlayerHelper, IPlayerHelper, IExtensionHost>;
  static constexpr int kNoFaceAnswer = kErrUnknownType;
  ~PlayerHelper() { ReleaseExtensions(); }
};

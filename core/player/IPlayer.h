// IPlayer: one player of the media core. It carries out every transport
// command (play, write to a wave file, stop, pause, next, previous, seek,
// scan, change of playlist) on a thread of its own, in the order the
// commands arrive, plays the entries of its associated playlist through its
// media chain, raises player events (PlayerEvents.h) to its listeners and
// keeps its settings in the preference store.
//
// Threading: any thread may call any slot. Commands (8-16, 28) are requests
// to the player thread: PlayerCall::kQueue queues it and answers 0 at once
// (scripts use it), PlayerCall::kWait waits for the command's own answer. A
// burst of moves and seeks is folded into one on the player thread (only the
// resulting move or the last seek runs); a waiting caller whose request was
// folded away gets the answer of the request that ran instead. A waiting
// request issued on the player thread itself is refused (player error 6),
// since it could never be taken. Events are delivered on the player's event
// thread; Shutdown must not be called on the player thread.
//
// Ownership: texts, records and prefs accessors passed in are the caller's.
// SetAssociatedPlaylist counts the playlist for the player;
// GetAssociatedPlaylist counts the one it hands out. Listeners are not
// counted by the list (IPlayerListener.h).
//
// Answers: 0 for success; "Zimbrel Audio Player Control" errors by position
// (PlayerErrors.h), "MediaSystem" errors from the chain, Basic Errors -21
// (a seek time below 0 other than kNoSeekTime), -6 and -5 for listeners, -5
// for an unknown module. The status slots (17-19) answer -9 for a null out,
// player error 0 without an associated playlist, else as they say.
#pragma once

#include <cstdint>

#include "audio/system/contract/IAudioModule.h"
#include "core/player/IPlayerListener.h"
#include "core/playlist/IPlaylist.h"
#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"

class IAudioChain;
class IModuleListListener;
class IPrefs;

// {363E9BBF-1111-4481-B4EF-187F643B5EFC}
inline constexpr Guid IID_Player = {0x363E9BBF, 0x1111, 0x4481, {0xB4, 0xEF, 0x18, 0x7F, 0x64, 0x3B, 0x5E, 0xFC}};

// How a command is handed to the player thread.
enum class PlayerCall : uint8_t {
  kWait = 0,   // the caller waits for the command's answer
  kQueue = 1,  // queued; 0 at once, failures are reported as events
};

// SeekTo, SeekToIndex and Scan: what goes with the seek.
enum SeekOptions : uint32_t {
  kSeekPlain = 0,
  kSeekChainFlag = 1,  // handed to the chain's seek
  kSeekPlayAfter = 2,  // play once the entry is sought
};

// WaveWrite: whether the audio is also heard.
enum class WaveWriteMode : uint8_t { kFileOnly = 0, kAlsoPlay = 1 };

// Seek times: no seek, only the entry.
constexpr double kNoSeekTime = -1.0;

enum PlaybackMethod : int32_t { kPlaybackNormal = 0, kPlaybackSeamless = 1, kPlaybackCrossfade = 2 };
enum RepeatMode : int32_t { kRepeatOff = 0, kRepeatAll = 1, kRepeatOne = 2 };
// The media chain's states.
enum MediaChainState : int32_t { kChainStopped = 0, kChainPlaying = 1, kChainPaused = 2 };

// What a player describes: the record of the entry, then the chain's state,
// the entry's UID (kInsertedAudio for audio not taken from the playlist), the
// playlist's entry count, the entry's index and the stream time.
constexpr PlaylistUID kInsertedAudio = 0xFFFFFFFFu;
struct PlayerStatus {
  PlaylistItemInfo info;
  int32_t state = kChainStopped;
  PlaylistUID uid = kNoUID;
  int32_t count = 0;
  int32_t index = 0;
  double streamTime = 0.0;
};

class IPlayer : public IQorObject {
 public:
  // QueryInterface: IID_ExtensionHost, IID_Player, IID_ModuleProperties and
  // IID_ModuleSettings (the chain's properties and the player's settings),
  // IID_PlayerSettingsSink, and whatever a later extension adds.

  virtual int Shutdown() = 0;                                    // 3: 0
  virtual int GetName(TString<unsigned short>* out) = 0;         // 4: 0
  virtual int SetName(const TString<unsigned short>& name) = 0;  // 5: 0
  // 6: the file patterns of every decoder and reader, joined; answers out.
  virtual TString<unsigned short>* GetFileExtensions(TString<unsigned short>* out) = 0;
  virtual int GetFileTypes(FileTypeList* list) = 0;                // 7: appends
  virtual int Play(PlayerCall call) = 0;                           // 8
  virtual int WaveWrite(WaveWriteMode mode, PlayerCall call) = 0;  // 9
  virtual int Stop(PlayerCall call) = 0;                           // 10
  virtual int Pause(PlayerCall call) = 0;                          // 11
  virtual int Next(PlayerCall call) = 0;                           // 12
  virtual int Previous(PlayerCall call) = 0;                       // 13
  // 14: to the entry (kNoUID: within the playing entry) at time seconds
  // (kNoSeekTime: from its start); -21 for another time below 0.
  virtual int SeekTo(PlaylistUID uid, double time, uint32_t options, PlayerCall call) = 0;
  virtual int SeekToIndex(int32_t index, double time, uint32_t options, PlayerCall call) = 0;  // 15
  virtual int Scan(double seconds, uint32_t options, PlayerCall call) = 0;                     // 16: relative
  // 17: what plays now: the entry's record (its duration the chain's total
  // time where that differs; kInsertedAudio for audio a stream put in
  // between), the chain's state, the entry's place and the stream time; the
  // playlist's answer for the entry (playlist error 0 for one removed).
  virtual int GetInfo(PlayerStatus* out) = 0;
  // 18: the same of any chain the player built (the writers name their files
  // by it): the record the chain carries, the state stopped, its stream time;
  // playlist error 0 when its entry has left the playlist.
  virtual int GetChainInfo(PlayerStatus* out, IAudioChain* chain) = 0;
  // 19: how far through the whole playlist (0 to 1): by time when the total
  // play time is known, by entries when it is Unknown, 0 when it is Infinite;
  // -1 when it cannot be told. Player error 1 for an empty playlist.
  virtual int GetPlayProgress(double* out) = 0;
  virtual int GetShuffle(bool* out) = 0;                                                       // 20
  virtual int SetShuffle(bool on) = 0;                                                         // 21: Reshuffle's answer
  virtual int GetRepeat(int32_t* out) = 0;                                                     // 22: RepeatMode
  virtual int SetRepeat(int32_t mode) = 0;                                                     // 23
  virtual int GetVolume(double* out) = 0;                                                      // 24
  virtual int SetVolume(double volume) = 0;                                                    // 25
  virtual int GetPlaybackMethod(int32_t* method, double* seconds) = 0;                         // 26
  // 27: seconds -1 keeps the method's stored transition time.
  virtual int SetPlaybackMethod(int32_t method, double seconds) = 0;
  virtual int SetAssociatedPlaylist(IPlaylist* playlist) = 0;        // 28: always queued; 0
  virtual int GetAssociatedPlaylist(IPlaylist** inOut) = 0;          // 29: replaces *inOut
  virtual int SetListener(IPlayerListener* listener, bool add) = 0;  // 30: -6, -5
  // 31-37: the properties of the playing chain.
  virtual int GetString(const unsigned short* name, TString<unsigned short>* out) = 0;
  virtual int GetInt(const unsigned short* name, int32_t* out) = 0;
  virtual int GetDouble(const unsigned short* name, double* out) = 0;
  virtual int EnumProperties(PropertyList* list) = 0;
  virtual int SetString(const unsigned short* name, const unsigned short* value) = 0;
  virtual int SetInt(const unsigned short* name, int32_t value) = 0;
  virtual int SetDouble(const unsigned short* name, double value) = 0;
  // 38, 39: the player's section below the one prefs has open.
  virtual int LoadSettings(IPrefs* prefs) = 0;
  virtual int SaveSettings(IPrefs* prefs) = 0;
  virtual int SendFilterMessage(const unsigned short* text, int32_t value) = 0;  // 40
  virtual int GetModuleNames(StringArray<unsigned short>* out) = 0;              // 41
  virtual int SetModuleListener(IModuleListListener* listener, bool add) = 0;    // 42
  // 43-48: a property of the player's own instance of a named audio module;
  // a set is saved and goes to every chain as well.
  virtual int GetModuleString(const unsigned short* module, const unsigned short* property,
                              TString<unsigned short>* out) = 0;
  virtual int GetModuleDouble(const unsigned short* module, const unsigned short* property, double* out) = 0;
  virtual int GetModuleInt(const unsigned short* module, const unsigned short* property, int32_t* out) = 0;
  virtual int SetModuleString(const unsigned short* module, const unsigned short* property,
                              const unsigned short* value) = 0;
  virtual int SetModuleDouble(const unsigned short* module, const unsigned short* property, double value) = 0;
  virtual int SetModuleInt(const unsigned short* module, const unsigned short* property, int32_t value) = 0;
  // 49: the first DSP control that answers iid (not counted); -5 none.
  virtual int QueryDspControl(const Guid& iid, void** out) = 0;

 protected:
  ~IPlayer() = default;
};

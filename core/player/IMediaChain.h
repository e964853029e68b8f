// IMediaChain: a player's control over the audio chains of the audio system.
// It builds one chain per playlist entry, keeps the chains of the player in a
// list with their roles, and swaps, cross-fades and seamlessly joins them;
// it reports what is playing and forwards properties to the chains.
//
// Threading: the player thread drives it (Start, Stop, Pause, Play,
// SeekTime); the chains' event threads deliver their notifications to it;
// getters run on callers' threads. Its locks are taken in the order state
// lock, chain-list lock, open lock; it calls its owner with no lock held
// except where IMediaChainOwner.h says.
//
// Ownership: the owner and the owner player are held uncounted; chains
// handed out are counted for the caller; the module prefs accessor is counted
// while kept.
//
// Answers: 0 for success; "MediaSystem" errors by position (0 already in
// this state, 5 not valid in the current state, 11 cannot seek), the owner's
// answers, Basic Errors -9 (an empty URL), -13 (no audio system), -4 (no
// chain), -5 (no current chain).
#pragma once

#include <cstdint>

#include "audio/system/contract/IAudioModule.h"
#include "core/playlist/PlaylistItemInfo.h"
#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class IAudioChain;
class IMediaChainOwner;
class IPlayer;
class IPrefs;

// {491DBCBD-89E7-4244-A77D-E3E8E8F71249}
inline constexpr Guid IID_MediaChain = {0x491DBCBD, 0x89E7, 0x4244, {0xA7, 0x7D, 0xE3, 0xE8, 0xE8, 0xF7, 0x12, 0x49}};

// Start: where the audio goes.
enum class ChainStartMode : int32_t {
  kPlay = 0,              // heard
  kWriteFile = 2,         // written to a wave file only
  kWriteFileAndPlay = 3,  // written and heard
};
// ScanItem: how deep the chain looks.
enum class ScanDepth : int32_t { kQuick = 1, kThorough = 2 };
// The pending position when none is kept.
constexpr double kNoPendingPosition = -1.0;

// What the current chain plays.
struct ChainStreamInfo {
  int32_t state;            // MediaChainState
  int32_t currentStreamId;  // the UID being heard, 0 unknown
  int32_t streamId;         // the UID the chain was built for
  double totalTime;         // seconds, -1 unknown
  int32_t totalTimeIsEstimate;
  double streamTime;  // seconds, 0 or more
  double volume;
  double balance;
};

class IMediaChain : public IQorObject {
 public:
  // QueryInterface: IID_MediaChain; IID_ModuleProperties and
  // IID_ModuleSettings (the properties of the current chain); else -15.
  virtual int SetOwnerPlayer(IPlayer* player) = 0;                                               // 3
  virtual TString<unsigned short>* GetFileExtensions(TString<unsigned short>* out) = 0;          // 4: answers out
  virtual int GetFileTypes(FileTypeList* list) = 0;                                              // 5: appends
  virtual int SetOwner(IMediaChainOwner* owner) = 0;                                             // 6
  virtual int GetPlaybackMethod(int32_t* method, double* seconds) = 0;                           // 7
  virtual int SetPlaybackMethod(int32_t method, double seconds) = 0;                             // 8
  virtual int Start(double seconds, ChainStartMode mode) = 0;                                    // 9
  virtual int Stop() = 0;                                                                        // 10
  virtual int Pause() = 0;                                                                       // 11
  virtual int Play(PlaylistUID uid, double seconds) = 0;                                         // 12: 0 s: no seek
  virtual int SeekTime(double seconds, int32_t flag) = 0;                                        // 13
  virtual int32_t GetState() = 0;                                                                // 14: MediaChainState
  virtual int SetVolume(double volume) = 0;                                                      // 15
  virtual int SetBalance(double balance) = 0;                                                    // 16
  virtual int ScanItem(const PlaylistItemInfo& info, ScanDepth depth, int32_t maxScanCost) = 0;  // 17
  virtual int DropPrepared() = 0;                                                                // 18
  virtual int GetStreamInfo(ChainStreamInfo* out) = 0;                                           // 19
  virtual int GetString(const unsigned short* name, TString<unsigned short>* out) = 0;           // 20
  virtual int GetInt(const unsigned short* name, int32_t* out) = 0;                              // 21
  virtual int GetDouble(const unsigned short* name, double* out) = 0;                            // 22
  virtual int EnumProperties(PropertyList* list) = 0;                                            // 23
  virtual int SetString(const unsigned short* name, const unsigned short* value) = 0;            // 24: every chain
  virtual int SetInt(const unsigned short* name, int32_t value) = 0;                             // 25: every chain
  virtual int SetDouble(const unsigned short* name, double value) = 0;                           // 26: every chain
  virtual int SetModulePrefs(IPrefs* prefs) = 0;                                                 // 27
  virtual int Reserved28(int32_t a, int32_t b) = 0;                                              // 28: 0
  virtual int SendFilterMessage(const unsigned short* text, int32_t value) = 0;                  // 29: every chain
  virtual int GetCurrentChain(IAudioChain** out, int32_t* chainId) = 0;                          // 30
  virtual int UpdateItemInfo(PlaylistItemInfo* inOut) = 0;                                       // 31
  // 32: the stream time shown until the seek is done, counted; kNoPendingPosition clears every hold.
  virtual int SetPendingPosition(double seconds) = 0;
  virtual int Open(const PlaylistItemInfo& info, int32_t chainId, IAudioChain** out, int32_t mode,
                   int32_t maxScanCost) = 0;                                     // 33
  virtual int ItemInfoFromChain(PlaylistItemInfo* out, IAudioChain* chain) = 0;  // 34
  virtual int ReleasePendingPosition() = 0;                                      // 35

 protected:
  ~IMediaChain() = default;
};

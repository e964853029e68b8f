// StubPlayer: an IPlayer that is not counted and answers -18 ("not
// implemented") from every slot, for tests of code that asks a player only a
// few things (title formatting over a chain's properties, writers that name
// their files through the chain's owner): derive and override those slots.
#pragma once

#include "core/player/IPlayer.h"
#include "framework/foundation/BasicErrors.h"

namespace testsupport {

// Keeps no state, so one call never affects a later one and calls may come in any order. No slot
// forwards to another: a test that overrides GetInt still gets a refusal from GetString and
// GetDouble, and must override each slot its code reaches. A refused getter leaves the caller's
// variable as it was, so the answer code has to be looked at before the value; only QueryInterface
// and QueryDspControl null what they were asked for.
class StubPlayer : public IPlayer {
 public:
  using Text = TString<unsigned short>;
  using Name = const unsigned short*;
  // Refuses every identifier, the player's own included, so a derived class must override this if
  // the tested code asks for a face. The null pointer keeps a caller from using a stale one, and
  // the add-reference flag has no effect because nothing is handed out.
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return kErrUnknownType;
  }
  // The count is fixed and nothing here deletes the object: whoever declares it decides its life,
  // and it must outlive every pointer to it. Release answers 1 as well, so a caller never sees a
  // last reference go.
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  int Shutdown() override { return kErrNotImplemented; }
  int GetName(Text*) override { return kErrNotImplemented; }
  int SetName(const Text&) override { return kErrNotImplemented; }
  // Answers with the caller's own pointer, not a code: the text keeps what it held, and null comes
  // back as null.
  Text* GetFileExtensions(Text* out) override { return out; }
  int GetFileTypes(FileTypeList*) override { return kErrNotImplemented; }
  int Play(PlayerCall) override { return kErrNotImplemented; }
  int WaveWrite(WaveWriteMode, PlayerCall) override { return kErrNotImplemented; }
  int Stop(PlayerCall) override { return kErrNotImplemented; }
  int Pause(PlayerCall) override { return kErrNotImplemented; }
  int Next(PlayerCall) override { return kErrNotImplemented; }
  int Previous(PlayerCall) override { return kErrNotImplemented; }
  int SeekTo(PlaylistUID, double, uint32_t, PlayerCall) override { return kErrNotImplemented; }
  int SeekToIndex(int32_t, double, uint32_t, PlayerCall) override { return kErrNotImplemented; }
  int Scan(double, uint32_t, PlayerCall) override { return kErrNotImplemented; }
  int GetInfo(PlayerStatus*) override { return kErrNotImplemented; }
  int GetChainInfo(PlayerStatus*, IAudioChain*) override { return kErrNotImplemented; }
  int GetPlayProgress(double*) override { return kErrNotImplemented; }
  int GetShuffle(bool*) override { return kErrNotImplemented; }
  int SetShuffle(bool) override { return kErrNotImplemented; }
  int GetRepeat(int32_t*) override { return kErrNotImplemented; }
  int SetRepeat(int32_t) override { return kErrNotImplemented; }
  int GetVolume(double*) override { return kErrNotImplemented; }
  int SetVolume(double) override { return kErrNotImplemented; }
  int GetPlaybackMethod(int32_t*, double*) override { return kErrNotImplemented; }
  int SetPlaybackMethod(int32_t, double) override { return kErrNotImplemented; }
  int SetAssociatedPlaylist(IPlaylist*) override { return kErrNotImplemented; }
  int GetAssociatedPlaylist(IPlaylist**) override { return kErrNotImplemented; }
  // The listener is not kept, so this class never calls it and there is nothing to take out again.
  int SetListener(IPlayerListener*, bool) override { return kErrNotImplemented; }
  int GetString(Name, Text*) override { return kErrNotImplemented; }
  int GetInt(Name, int32_t*) override { return kErrNotImplemented; }
  int GetDouble(Name, double*) override { return kErrNotImplemented; }
  int EnumProperties(PropertyList*) override { return kErrNotImplemented; }
  int SetString(Name, Name) override { return kErrNotImplemented; }
  int SetInt(Name, int32_t) override { return kErrNotImplemented; }
  int SetDouble(Name, double) override { return kErrNotImplemented; }
  int LoadSettings(IPrefs*) override { return kErrNotImplemented; }
  int SaveSettings(IPrefs*) override { return kErrNotImplemented; }
  int SendFilterMessage(Name, int32_t) override { return kErrNotImplemented; }
  int GetModuleNames(StringArray<unsigned short>*) override { return kErrNotImplemented; }
  int SetModuleListener(IModuleListListener*, bool) override { return kErrNotImplemented; }
  int GetModuleString(Name, Name, Text*) override { return kErrNotImplemented; }
  int GetModuleDouble(Name, Name, double*) override { return kErrNotImplemented; }
  int GetModuleInt(Name, Name, int32_t*) override { return kErrNotImplemented; }
  int SetModuleString(Name, Name, Name) override { return kErrNotImplemented; }
  int SetModuleDouble(Name, Name, double) override { return kErrNotImplemented; }
  int SetModuleInt(Name, Name, int32_t) override { return kErrNotImplemented; }
  int QueryDspControl(const Guid&, void** out) override {
    if (out) *out = nullptr;
    return kErrNotImplemented;
  }

 protected:
  // Protected, so a StubPlayer cannot be declared as a variable by itself or deleted through a
  // StubPlayer pointer; it lives as the base of a derived class.
  ~StubPlayer() = default;
};

}  // namespace testsupport

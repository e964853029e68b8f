// IMediaCore: the player core's central object. It owns the playlist manager
// and the player manager, relays every player's events to the user
// interface's core listeners on its notification thread, keeps the
// application path, reports the core's version and build date, and applies
// the user's proxy settings to network streams.
//
// Every other deliverable reaches the core through the class MediaCore, whose
// class object hands out the core's objects by kind: the interface ID given
// to CreateInstance names the kind (the outer object is ignored):
//
//   IID_MediaCore             the class object's own core object, made on the
//                             first request (a second class object has its own)
//   IID_Ticker                the process-wide ticker (ITicker.h)
//   IID_InstanceCounter       the process-wide counter (IInstanceCounter.h)
//   IID_PlaylistLoaderManager the library's playlist loader manager
//                             (core/playlistfiles/IPlaylistLoaderManager.h)
//   KIND_PlayerHelperScriptObject the process-wide player helper
//                             (core/titleformat/IPlayerHelper.h), which is
//                             also the script object "player"
//   KIND_PrefsScriptObject    a new script object "prefs"
//                             (core/scriptobjects/PrefsScriptObject.h), its
//                             IExtensionHost face
//   KIND_FilesScriptObject    a new script object "files" with the player's
//                             file associations, its IFileAssociations face
//                             (core/scriptobjects/IFileAssociations.h)
//   KIND_PlayersScriptContainer, KIND_PlaylistsScriptContainer
//                             a new script container "players" or "playlists"
//                             (core/scriptobjects/IScriptRegistryContainer.h),
//                             its IScriptRegistryContainer face
//   anything else             -15
//
// The script objects are reached with QueryInterface(IID_ScriptObject). The
// player context attaches them: the helper's through IPlayerHelper::Init
// (and takes it back with IPlayerHelper::Stop), the containers' after their
// Init, the others with IScriptObject::Attach; then it hangs each under
// `:zimbrel` as a child.
//
// Each object gets one reference for the caller; -3 when it cannot be made.
// The singletons are made under one lock, so threads asking at once get the
// same object.
//
// Threading: any thread may call any slot. The core-listener list has its own
// lock; listeners are called on the notification thread with it released.
//
// Ownership: the core counts itself (QueryInterface answers -15 for every
// identifier); every player holds a reference on it, so it lives as long as
// any of its players. GetPlaylistManager and GetPlayerManager answer the
// embedded managers, uncounted. Command sinks are counted for the caller; the
// core keeps its own pointer until RemoveCommandSink. Core listeners are not
// counted.
//
// Answers: 0; -9 and -5 for command sinks; -6 and -5 for core listeners.
#pragma once

#include <cstdint>

#include "core/mediacore/ICoreCommandSink.h"
#include "core/mediacore/ICoreListener.h"
#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class INetStream;  // stream/INetStream.h
class IPlaylistManager;
class IPlayerManager;

// {B5AD3526-F51F-46CD-8E13-4E096F899DF7}, registered as "zimbrel media core".
inline constexpr Guid CLSID_MediaCore = {0xB5AD3526, 0xF51F, 0x46CD, {0x8E, 0x13, 0x4E, 0x09, 0x6F, 0x89, 0x9D, 0xF7}};
// {BCD1805D-9B35-44A1-9636-4C310E01589D}
inline constexpr Guid IID_MediaCore = {0xBCD1805D, 0x9B35, 0x44A1, {0x96, 0x36, 0x4C, 0x31, 0x0E, 0x01, 0x58, 0x9D}};

// {FA348C2D-785C-4C12-B1D1-DFF42A8AB408} what a start of the program with "-s" asks the MediaCore class
// for; no kind of that id is served (kErrUnknownType), so such a start ends after its clean-up.
inline constexpr Guid IID_MediaCoreStart = {0xFA348C2D, 0x785C, 0x4C12, {0xB1, 0xD1, 0xDF, 0xF4, 0x2A, 0x8A, 0xB4, 0x08}};
// {76F8F148-0F2D-46F0-8AA9-896ABDE58B04} what the user interface asks the MediaCore class for when
// the program is started with the remote option; no kind of that id is served (kErrUnknownType), so
// such a start runs without a core.
inline constexpr Guid IID_RemoteMediaCore = {0x76F8F148, 0x0F2D, 0x46F0, {0x8A, 0xA9, 0x89, 0x6A, 0xBD, 0xE5, 0x8B, 0x04}};

// Kinds of the MediaCore class that belong to other parts of the core.
// {74980907-C9D0-47A1-AC95-DAC7A657E4EE} the playlist loader manager
inline constexpr Guid IID_PlaylistLoaderManager = {
    0x74980907, 0xC9D0, 0x47A1, {0xAC, 0x95, 0xDA, 0xC7, 0xA6, 0x57, 0xE4, 0xEE}};
// {1F720FFE-8ACE-4CD4-8425-55325BD8C0EB} a new playlists script container
inline constexpr Guid KIND_PlaylistsScriptContainer = {
    0x1F720FFE, 0x8ACE, 0x4CD4, {0x84, 0x25, 0x55, 0x32, 0x5B, 0xD8, 0xC0, 0xEB}};
// {C9FF1EE9-9C1C-4B4C-B324-49B4A69064AC} a new players script container
inline constexpr Guid KIND_PlayersScriptContainer = {
    0xC9FF1EE9, 0x9C1C, 0x4B4C, {0xB3, 0x24, 0x49, 0xB4, 0xA6, 0x90, 0x64, 0xAC}};
// {C04A1665-A535-4364-B52F-0F365051E435} the player helper script object
inline constexpr Guid KIND_PlayerHelperScriptObject = {
    0xC04A1665, 0xA535, 0x4364, {0xB5, 0x2F, 0x0F, 0x36, 0x50, 0x51, 0xE4, 0x35}};
// {C749C0E1-CB45-4904-8079-C55DA531E5F7} a new prefs script object
inline constexpr Guid KIND_PrefsScriptObject = {
    0xC749C0E1, 0xCB45, 0x4904, {0x80, 0x79, 0xC5, 0x5D, 0xA5, 0x31, 0xE5, 0xF7}};
// {7334F7A9-0F87-4CBA-AEB9-4F7BBBC430B4} the files script object
inline constexpr Guid KIND_FilesScriptObject = {
    0x7334F7A9, 0x0F87, 0x4CBA, {0xAE, 0xB9, 0x4F, 0x7B, 0xBB, 0xC4, 0x30, 0xB4}};

// What the core reports of itself.
inline constexpr char kCoreVersion[] = "alpha2.1";
inline constexpr char kCoreBuildDate[] = "Oct  1 2002 17:26:12";

class IMediaCore : public IQorObject {
 public:
  virtual int SetApplicationPath(const TString<unsigned short>& path) = 0;  // 3: 0
  // 4: removes every player (each saves its settings), then every playlist,
  // each by name with its console line; 0.
  virtual int Shutdown() = 0;
  virtual int GetApplicationPath(TString<unsigned short>* out) = 0;  // 5: 0
  virtual int GetVersion(TString<unsigned short>* out) = 0;          // 6: kCoreVersion
  virtual int GetBuildDate(TString<unsigned short>* out) = 0;        // 7: kCoreBuildDate
  // 8: the stored form of a proxy password and back (ProxyPassword.h: an
  // encoding that keeps the password out of plain sight, not a protection);
  // answers out.
  virtual TString<unsigned short>* ScrambleProxyPassword(TString<unsigned short>* out,
                                                         const TString<unsigned short>& text, bool unscramble) = 0;
  // 9: reads the section "proxy" of the preferences and, when a proxy is
  // enabled and has a URL, hands it to the stream (with the user name and the
  // password when authentication is enabled). 0 also when nothing was handed.
  virtual int ApplyProxySettings(INetStream* stream) = 0;
  // 10: -9 for a null out, an identifier 0 or a flag 0; the three values
  // between are not used.
  virtual int CreateCommandSink(ICoreCommandSink** out, int32_t id, int32_t unused1, int32_t unused2, int32_t unused3,
                                int32_t flag) = 0;
  virtual int RemoveCommandSink(ICoreCommandSink* sink) = 0;  // 11: drops the caller's reference
  virtual IPlaylistManager* GetPlaylistManager() = 0;         // 12
  virtual IPlayerManager* GetPlayerManager() = 0;             // 13
  // 14: removing waits for a call to that listener in progress on another
  // thread.
  virtual int SetCoreListener(ICoreListener* listener, bool add) = 0;

 protected:
  ~IMediaCore() = default;
};

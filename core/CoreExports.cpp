// The exports of zb2_core. Its class table registers the media core and the
// three playlist loaders (a factory line each, then the loaders' lines in
// the playlist-loader category, in this order).
//
// The media core's class object keeps state of its own (its core object,
// made on the first request, one per class object), so its row names the
// function that makes it. The loaders' class objects are the table's; until
// the loaders are built they hold no loader and make nothing.
#include "core/mediacore/IMediaCore.h"
#include "core/mediacore/MediaCoreFactory.h"
#include "framework/foundation/ComponentLibrary.h"

namespace {

// {93908C99-38D8-4F9F-BA17-B864671C8753}
constexpr Guid CLSID_PlsPlaylistLoader = {0x93908C99, 0x38D8, 0x4F9F, {0xBA, 0x17, 0xB8, 0x64, 0x67, 0x1C, 0x87, 0x53}};
// {0B1FC198-4D79-4BD7-ADC0-0B129465EC13}
constexpr Guid CLSID_M3uPlaylistLoader = {0x0B1FC198, 0x4D79, 0x4BD7, {0xAD, 0xC0, 0x0B, 0x12, 0x94, 0x65, 0xEC, 0x13}};
// {72C4FF21-B1DD-43DE-A949-558AC8F46813}
constexpr Guid CLSID_XplPlaylistLoader = {0x72C4FF21, 0xB1DD, 0x43DE, {0xA9, 0x49, 0x55, 0x8A, 0xC8, 0xF4, 0x68, 0x13}};
// {F8C77DA3-A8F1-4D5B-8E98-ADF0B262FA06}
constexpr Guid CATID_PlaylistLoader = {0xF8C77DA3, 0xA8F1, 0x4D5B, {0x8E, 0x98, 0xAD, 0xF0, 0xB2, 0x62, 0xFA, 0x06}};

// The loaders' class objects: no loader exists yet, so every request is
// refused.
int NoLoader(const ComponentClass&, const Guid&, void**, IQorObject*) { return kErrUnknownType; }

const ComponentClass kClasses[] = {
    {CLSID_MediaCore, "zimbrel media core", nullptr, nullptr, nullptr, &MakeMediaCoreFactory},
    {CLSID_PlsPlaylistLoader, "PLS Playlist Loader factory", nullptr, &NoLoader},
    {CLSID_M3uPlaylistLoader, "M3U Playlist Loader factory", nullptr, &NoLoader},
    {CLSID_XplPlaylistLoader, "XPL Playlist Loader factory", nullptr, &NoLoader},
    // A class listed again writes only its analog line.
    {CLSID_PlsPlaylistLoader, "PLS Playlist Loader", &CATID_PlaylistLoader, &NoLoader},
    {CLSID_M3uPlaylistLoader, "M3U Playlist Loader", &CATID_PlaylistLoader, &NoLoader},
    {CLSID_XplPlaylistLoader, "XPL Playlist Loader", &CATID_PlaylistLoader, &NoLoader},
};

void CoreTeardown() { ReleaseCoreSingletons(); }

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, &CoreTeardown)

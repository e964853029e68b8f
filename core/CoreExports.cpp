// The exports of zb2_core. Its class table registers the media core and the
// three playlist loaders (a factory line each, then the loaders' lines in
// the playlist-loader category, in this order).
//
// The media core's class object keeps state of its own (its core object,
// made on the first request, one per class object), so its row names the
// function that makes it. A loader's class object hands out the library's
// one loader of its format.
#include "core/mediacore/IMediaCore.h"
#include "core/mediacore/MediaCoreFactory.h"
#include "core/playlistfiles/PlaylistLoaderBase.h"
#include "framework/foundation/ComponentLibrary.h"

namespace {

// The library's loader of a format, counted for the caller, for
// IID_PlaylistLoader only.
template <IPlaylistLoader& (*Loader)()>
int HandOutLoader(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  if (iid != IID_PlaylistLoader) return kErrUnknownType;
  IPlaylistLoader& loader = Loader();
  loader.AddRef();
  *out = &loader;
  return kOk;
}

const ComponentClass kClasses[] = {
    {CLSID_MediaCore, "zimbrel media core", nullptr, nullptr, nullptr, &MakeMediaCoreFactory},
    {CLSID_PlsPlaylistLoader, "PLS Playlist Loader factory", nullptr, &HandOutLoader<&PlsLoader>},
    {CLSID_M3uPlaylistLoader, "M3U Playlist Loader factory", nullptr, &HandOutLoader<&M3uLoader>},
    {CLSID_XplPlaylistLoader, "XPL Playlist Loader factory", nullptr, &HandOutLoader<&XplLoader>},
    // A class listed again writes only its analog line.
    {CLSID_PlsPlaylistLoader, "PLS Playlist Loader", &CATID_PlaylistLoader, &HandOutLoader<&PlsLoader>},
    {CLSID_M3uPlaylistLoader, "M3U Playlist Loader", &CATID_PlaylistLoader, &HandOutLoader<&M3uLoader>},
    {CLSID_XplPlaylistLoader, "XPL Playlist Loader", &CATID_PlaylistLoader, &HandOutLoader<&XplLoader>},
};

void CoreTeardown() { ReleaseCoreSingletons(); }

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, &CoreTeardown)

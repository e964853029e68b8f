// The library's one IPlaylistLoaderManager (see that header), handed out by
// the media core's class object.
#pragma once

#include "core/playlistfiles/IPlaylistLoaderManager.h"

IPlaylistLoaderManager& LoaderManager();

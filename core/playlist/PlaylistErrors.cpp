/*
 * Builds the playlist error texts from the macro list that also makes the position enum, so a
 * text's index is its position.
 */
#include "core/playlist/PlaylistErrors.h"

namespace {

const char* const kTexts[] = {
#define ZB_PLAYLIST_ERROR_TEXT(name, text) text,
    ZB_PLAYLIST_ERRORS(ZB_PLAYLIST_ERROR_TEXT)
#undef ZB_PLAYLIST_ERROR_TEXT
};
static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == kPlaylistErrorCount, "one text per position");

CoreErrorSet g_set(kPlaylistErrorSetName, kTexts, kPlaylistErrorCount, 1);

}  // namespace

CoreErrorSet& PlaylistErrors() { return g_set; }

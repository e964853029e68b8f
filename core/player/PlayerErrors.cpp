/*
 * Expands the header's one list into a table of texts, so each text sits at the index its enum
 * position names.
 */
#include "core/player/PlayerErrors.h"

namespace {

const char* const kTexts[] = {
#define ZB_PLAYER_ERROR_TEXT(name, text) text,
    ZB_PLAYER_ERRORS(ZB_PLAYER_ERROR_TEXT)
#undef ZB_PLAYER_ERROR_TEXT
};
static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == kPlayerErrorCount, "one text per position");

CoreErrorSet g_set(kPlayerErrorSetName, kTexts, kPlayerErrorCount, 2);

}  // namespace

CoreErrorSet& PlayerErrors() { return g_set; }

// The 34 script methods of a playlist's script object
// (ScriptPlaylistObject.h), registered from this table.
//
// Each finds its object through the playlist it was called on, checks its
// arguments before it calls the playlist (-3 otherwise: wrong counts,
// arrays where one value belongs, UIDs that are no numbers), and leaves the
// script executor while the playlist works (it takes its own locks). A
// playlist error is reported as "<method>: <text>".
//
// The order flag of GetFirstUID, GetNextUID and GetPrevUID (default true)
// walks the playlist in its list order; false walks the shuffle order.
#pragma once

#include "core/scriptobjects/ScriptMethods.h"

namespace script_playlist {

extern const core_script::Method kMethods[];
extern const int kMethodCount;

}  // namespace script_playlist

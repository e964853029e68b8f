// PlaylistFields: what the playlist window shows and sorts by, apart from the window: the text of
// an entry's field under a column's title, the time text, the order of two entries under one sort
// key, and which style of an image set an element of a row or column takes.
//
// Columns (titles compared without regard to case): "#" (the row's place, 1 for the first),
// "File" (the URL's last component), "Name" (the title, else the file), "Artist", the token columns
// "Author", "Genre", "Album", "Year", "Track", "Time" (by the duration type: "~" before an
// estimate, "infinite" for a stream without end, empty without a length) and "Extension" (the file
// name from its first dot on).
//
// Sorting: "Time" by the durations (none counts as 0); any other column by its texts, where two
// texts that both start with a number (decimal, or hexadecimal after "0x") compare by those numbers
// first ("2" before "9" before "10"), and an empty text sorts after every other.
//
// Image sets: the first element takes the set's first style and the last its last style; the
// elements between alternate row by row between the normal and the even style (the odd places take
// the even style), and so do the last one's two forms.
//
// Threading: no state.
#pragma once

#include <cstdint>

#include "core/playlist/IPlaylist.h"
#include "framework/foundation/TString.h"

namespace gui {

using Text = TString<unsigned short>;

// The field under the column title; position is the row's place (-1: none, as when comparing, so
// "#" reads "0").
Text PlaylistFieldText(const Text& column, const PlaylistItemInfo& item, int32_t position);
// Seconds rounded to the nearest second: "%02d:%02d" below an hour, else "%d:%02d:%02d".
Text PlaylistTimeText(double seconds);
// Negative, 0 or positive as a sorts before, with or after b under the column (ascending).
int32_t ComparePlaylistFields(const Text& column, const PlaylistItemInfo& a, const PlaylistItemInfo& b);

// The five styles of an image set, by their place in the set.
enum ImageSetStyle : int32_t { kSetFirst = 0, kSetNormal = 1, kSetLast = 2, kSetEven = 3, kSetLastEven = 4 };
// The style of element index of count.
ImageSetStyle ImageSetStyleAt(int32_t index, int32_t count);

}  // namespace gui

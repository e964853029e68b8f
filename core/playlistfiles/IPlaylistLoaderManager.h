// IPlaylistLoaderManager: turns what a user names (a file, a folder, a
// wildcard pattern, a playlist file or an "http://" stream) into entries at
// the end of a playlist. The media core hands out the library's one manager
// for the kind IID_PlaylistLoaderManager (IMediaCore.h).
//
//   - "http://" (any case, more than 7 characters, no wildcard): one entry
//     with that URL.
//   - A folder: its entries in natural name order (NaturalCompare.h), each
//     expanded in turn; folders below it too, links to folders followed
//     once: a folder reached again (through a link back up, or a second
//     link to it) adds nothing, and the walk goes at most kMaxFolderDepth
//     folders deep.
//   - A pattern with "*" or "?" in its name part: the files and folders of
//     its folder whose names match (without regard to case), expanded.
//   - A file whose extension matches a loader's filter (the loaders of the
//     category CATID_PlaylistLoader, highest priority first): the entries
//     the file holds, read by the first loader whose Detect accepts it (the
//     matching loader first, then the others in order). Entries a playlist
//     refuses (no URL) are left out, with a console warning that counts
//     them, and the others added. A playlist file that cannot be opened,
//     that no loader accepts or that holds no entry adds nothing and answers
//     0; the walk goes on.
//   - Any other file: one entry "file://" and the file's absolute path.
// Paths are trimmed of blanks; relative ones are taken from the current
// folder; "\" and "/" both separate, "/" is what the URLs hold.
//
// Threading: any thread; the manager keeps no state and takes no lock (the
// playlist serialises its AddItems). A loader table belongs to one call.
//
// Ownership: the manager is one object of the library (counted, never
// destroyed by its count). UID lists are the caller's: the UIDs of the
// entries added are appended in the order added.
//
// Answers: the number of entries added; kErrInvalidParameter for a null or
// blank path or a null playlist; kErrUnknownType for a path that does not
// exist and holds no wildcard; kErrNotFound for an unknown playlist name
// (AddPathToPlaylist); the playlist's error when it refuses entries, which
// also ends a folder walk (what was added before stays).
#pragma once

#include <cstdint>

#include "core/mediacore/IMediaCore.h"
#include "core/playlist/IPlaylist.h"
#include "core/playlistfiles/IPlaylistLoader.h"

// Folders below the named one that a walk enters at most.
inline constexpr int kMaxFolderDepth = 64;

// A filter of a loader, with one reference on the loader.
struct LoaderTableEntry {
  TString<unsigned short> pattern;
  TString<char> description;
  int32_t priority;
  IPlaylistLoader* loader;
};

class IPlaylistLoaderManager : public IQorObject {
 public:
  // 0: always kErrUnknownType. 1, 2: count only.
  // 3: AddPath on the media core's playlist of that name.
  virtual int AddPathToPlaylist(const TString<unsigned short>& playlistName, const unsigned short* path,
                                PlaylistUIDList* uids) = 0;
  // 4: see above.
  virtual int AddPath(IPlaylist* playlist, const unsigned short* path, PlaylistUIDList* uids) = 0;
  // 5: one row per filter of every loader of the category, in the
  // category's order (loaders that cannot be made are left out); the caller
  // releases each row's loader. 0, also with no framework (an empty table).
  virtual int GetLoaderTable(TArray<LoaderTableEntry>* out) = 0;

 protected:
  ~IPlaylistLoaderManager() = default;
};

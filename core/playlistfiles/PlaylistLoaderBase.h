// PlaylistLoaderBase: what the three loaders share: their one filter, and
// reading into and writing from a playlist through their own Read and Write.
// A loader is one static object of the library (LibraryObject: counted,
// never destroyed, no interface of its own through QueryInterface).
//
// Threading: no state besides the constant filter; see IPlaylistLoader.h.
#pragma once

#include <cstdint>

#include "core/playlistfiles/IPlaylistLoader.h"
#include "framework/foundation/LibraryObject.h"

class PlaylistLoaderBase : public LibraryObject<IPlaylistLoader> {
 public:
  int GetFilters(TArray<PlaylistFilter>* out) override;
  int ReadIntoPlaylist(TFile* file, IPlaylist* playlist) override;
  int WriteFromPlaylist(TFile* file, IPlaylist* playlist, bool extended, bool relative) override;

 protected:
  PlaylistLoaderBase(const char16_t* pattern, const char* description, int32_t priority)
      : m_pattern(pattern), m_description(description), m_priority(priority) {}
  ~PlaylistLoaderBase() = default;

 private:
  const char16_t* const m_pattern;
  const char* const m_description;
  const int32_t m_priority;
};

// The library's loaders.
IPlaylistLoader& M3uLoader();
IPlaylistLoader& PlsLoader();
IPlaylistLoader& XplLoader();

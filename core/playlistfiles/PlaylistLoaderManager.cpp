/*
 * Turns one path into entries at the end of a playlist; the path may name an http URL, a plain
 * file, a playlist file, a folder or a wildcard pattern. AddPathToPlaylist finds the playlist by
 * name and hands over to AddPath, which runs one Expansion. That object sorts the path by kind and
 * works down through folders. URLs and plain files wait in m_pending, while the records of a
 * playlist file go in directly, so the waiting entries must be flushed first to keep the order.
 * Results are entry counts or negative errors.
 */
#include "core/playlistfiles/PlaylistLoaderManager.h"

#include <algorithm>
#include <set>
#include <vector>

#include "core/managers/IPlaylistManager.h"
#include "core/playlist/NaturalCompare.h"
#include "core/playlistfiles/PlaylistFileText.h"
#include "core/playlistfiles/PlaylistPaths.h"
#include "framework/IQorLibrary.h"
#include "framework/foundation/LibraryObject.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/Wildcard.h"
#include "platform/File.h"

namespace {

using Text = TString<unsigned short>;

const unsigned short kHttp[] = {'h', 't', 't', 'p', ':', '/', '/', 0};
constexpr int kHttpLength = 7;
const unsigned short kFileScheme[] = {'f', 'i', 'l', 'e', ':', '/', '/', 0};
const unsigned short kAllEntries[] = {'/', '*', 0};
const unsigned short kSlash[] = {'/', 0};
const unsigned short kDot[] = {'.', 0};

bool IsBlank(unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Blanks inside the path stay. A path of blanks alone becomes empty, which Expand refuses with
// kErrInvalidParameter.
Text Trimmed(const unsigned short* path) {
  const int n = TextLength(path);
  int begin = 0, end = n;
  while (begin < end && IsBlank(path[begin])) ++begin;
  while (end > begin && IsBlank(path[end - 1])) --end;
  return Text(path + begin, end - begin);
}

bool HasWildcard(const Text& path) {
  for (int i = 0; i < path.Length(); ++i)
    if (path[i] == '*' || path[i] == '?') return true;
  return false;
}

// The path from the current folder when it is relative, "." and ".."
// applied, "/" between its components, no separator at its end.
Text Absolute(const Text& path) {
  Text absolute;
  // Reads the first character, so the path must not be empty; Expand has checked that.
  if (IsPathSeparator(path[0])) {
    // JoinPath returns an absolute second argument without applying its "..", so the leading
    // separator is taken off first. "/music/../a" goes in as "music/../a" and comes out as "/a".
    absolute = JoinPath(Text(), path.Mid(1));
  } else {
    Text current;
    GetCurrentDirectoryPath(current);
    absolute = JoinPath(current, path);  // a drive form stays as it is
  }
  // JoinPath keeps a trailing separator, so "/music/" is cut to "/music" here; the length test
  // leaves the root "/" whole.
  while (absolute.Length() > 1 && absolute[absolute.Length() - 1] == '/')
    absolute = absolute.Mid(0, absolute.Length() - 1);
  return absolute;
}

int KindOf(const Text& path) { return platform::PathKind(TString<char>(path).Chars()); }

bool IdentityOf(const Text& path, platform::FileIdentity* out) {
  return platform::GetFileIdentity(TString<char>(path).Chars(), out);
}

// A listed entry: its full path and whether it is a folder.
struct Listed {
  Text path;
  int kind;
};

// The files and folders of the pattern's folder whose names match its name
// part (folder links included, links that lead nowhere left out), in natural
// name order.
std::vector<Listed> ListMatching(const Text& pattern) {
  const Text folder = ExtractDirectory(pattern.Chars());
  const Text name = FileNameOfPath(pattern.Chars());
  // The separator is added only where the folder lacks one, so an entry of the root is "/a" and
  // not "//a".
  const bool endsWithSeparator = folder.Length() > 0 && IsPathSeparator(folder[folder.Length() - 1]);
  std::vector<Listed> listed;
  std::vector<Text> names;
  platform::ListDirectory(TString<char>(folder).Chars(), [&](const platform::DirEntry& e) {
    Text entry;
    entry.AssignA(e.name.c_str(), static_cast<int>(e.name.size()));
    // A result of 0 is a match. Returning true for a name that does not match keeps the listing
    // going.
    if (WildcardMatchW(name.Chars(), entry.Chars(), -1) != 0) return true;
    Text path = folder;
    if (!endsWithSeparator) path += kSlash;
    path += entry;
    // Only a link needs asking where it leads.
    const int kind = e.isSymlink     ? KindOf(path)
                     : e.isDirectory ? static_cast<int>(platform::kPathDirectory)
                                     : static_cast<int>(platform::kPathFile);
    if (kind != platform::kPathMissing) {
      names.push_back(entry);
      listed.push_back({path, kind});
    }
    return true;
  });
  // Sorts indexes rather than the entries, because the names to compare stand in a second vector
  // that runs parallel to listed.
  std::vector<size_t> order(listed.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const int byName = NaturalCompare(names[a], names[b]);
    // Names that compare as equal in natural order get a second comparison, so their order does
    // not depend on how the directory was listed.
    return byName != 0 ? byName < 0 : CompareTextW(names[a].Chars(), names[b].Chars(), true) < 0;
  });
  std::vector<Listed> sorted;
  sorted.reserve(listed.size());
  for (size_t i : order) sorted.push_back(listed[i]);
  return sorted;
}

// The rows of one call; their loaders are released with it.
class LoaderTable {
 public:
  // Each row owns one reference to its loader, taken in GetLoaderTable, so a loader with several
  // rows is released once for each.
  ~LoaderTable() {
    for (LoaderTableEntry& row : m_rows)
      if (row.loader) row.loader->Release();
  }
  // Filled on first use, highest priority first (rows of equal priority in
  // the category's order).
  TArray<LoaderTableEntry>& Rows(IPlaylistLoaderManager& manager) {
    // A flag rather than a test for rows, so that an empty table is not asked for again at each
    // file.
    if (!m_loaded) {
      manager.GetLoaderTable(&m_rows);
      std::stable_sort(m_rows.begin(), m_rows.end(),
                       [](const LoaderTableEntry& a, const LoaderTableEntry& b) { return a.priority > b.priority; });
      m_loaded = true;
    }
    return m_rows;
  }

 private:
  TArray<LoaderTableEntry> m_rows;
  bool m_loaded = false;
};

// One AddPath: the playlist, the caller's UID list, the loader table, the
// folders entered so far, and the entries waiting to be added (the entries
// of plain files go in together, in their order, before anything that
// follows them and at the end).
class Expansion {
 public:
  Expansion(IPlaylistLoaderManager& manager, IPlaylist* playlist, PlaylistUIDList* uids)
      : m_manager(manager), m_playlist(playlist), m_uids(uids) {}

  int Run(const Text& path) {
    int rc = Expand(path);
    // Flushes even after a failure, so that entries gathered before it still reach the playlist.
    // The error of Expand is reported before one of the flush.
    const int flushed = Flush();
    return rc < 0 ? rc : flushed < 0 ? flushed : rc;
  }

 private:
  // The number of waiting entries that triggers a flush. A folder of 2500 plain files goes in as
  // 1024, 1024 and, from Run, 452.
  static constexpr int kBatch = 1024;

  int Expand(const Text& path) {
    if (path.IsEmpty()) return kErrInvalidParameter;
    const bool wildcard = HasWildcard(path);
    if (!wildcard && path.Length() > kHttpLength && CompareTextW(path.Chars(), kHttp, false, kHttpLength) == 0)
      return AddUrl(path);
    const Text absolute = Absolute(path);
    // Only the name part is matched as a pattern; the folder part is taken literally, so a
    // wildcard in a folder's name is not expanded.
    if (wildcard) return AddListing(absolute, ExtractDirectory(absolute.Chars()), 0);
    return ExpandKnown(absolute, KindOf(absolute), 0);
  }

  int ExpandKnown(const Text& path, int kind, int depth) {
    switch (kind) {
      case platform::kPathDirectory:
        return AddListing(path + kAllEntries, path, depth);
      case platform::kPathFile:
        return AddFile(path);
      default:
        return kErrUnknownType;
    }
  }

  // The records at the end of the playlist, their UIDs to the caller's list.
  int AddNow(const PlaylistItemInfoList& records) {
    // Collected apart from the caller's list, which is appended to, not cleared, and only once
    // AddItems has succeeded.
    PlaylistUIDList added;
    int rc = m_playlist->AddItems(records, kAfterLast, &added);
    if (rc < 0) return rc;
    if (m_uids)
      for (PlaylistUID uid : added) m_uids->Append(uid);
    return kOk;
  }

  int Flush() {
    if (m_pending.Count() == 0) return kOk;
    int rc = AddNow(m_pending);
    // Cleared after a failure too, so that the last flush in Run does not try the refused batch
    // again.
    m_pending.Clear();
    return rc;
  }

  int AddUrl(const Text& url) {
    PlaylistItemInfo* r = m_pending.AppendNew();
    if (!r) return kErrOutOfMemory;
    r->SetUrl(url);
    if (m_pending.Count() >= kBatch) {
      int rc = Flush();
      if (rc < 0) return rc;
    }
    // Counts the entry as added although it may still be waiting in m_pending.
    return 1;
  }

  // Every entry the pattern lists, expanded; a folder already entered (or
  // past the depth) adds nothing.
  int AddListing(const Text& pattern, const Text& folder, int depth) {
    platform::FileIdentity identity;
    // The folder is recorded before its entries are expanded, so a link leading back to it ends
    // here with 0. Identity is used instead of path text because one folder can be reached by
    // several paths. Depth is tested first: a folder refused for its depth is not recorded and can
    // still be entered by a shorter way.
    if (depth > kMaxFolderDepth || !IdentityOf(folder, &identity) || !m_entered.insert(identity).second) return 0;
    int sum = 0;
    for (const Listed& entry : ListMatching(pattern)) {
      int rc = ExpandKnown(entry.path, entry.kind, depth + 1);
      if (rc == kErrUnknownType) continue;  // gone since it was listed
      // Any other error ends the whole expansion, not just this folder.
      if (rc < 0) return rc;
      sum += rc;
    }
    return sum;
  }

  int AddFile(const Text& path) {
    const Text name = FileNameOfPath(path.Chars());
    // The last dot of the name counts, so "/a.b/mix.old.pls" gives ".pls", which the pattern
    // "*.pls" matches. A name without a dot leaves this empty and the file is added as a plain
    // entry.
    Text extension;
    for (int i = name.Length() - 1; i >= 0; --i)
      if (name[i] == '.') {
        extension = Text(kDot) + name.Mid(i + 1).Chars();
        break;
      }
    TArray<LoaderTableEntry>& rows = m_table.Rows(m_manager);
    int matched = -1;
    for (int i = 0; i < rows.Count() && matched < 0 && !extension.IsEmpty(); ++i)
      if (WildcardMatchW(rows[i].pattern.Chars(), extension.Chars(), -1) == 0) matched = i;
    if (matched < 0) return AddUrl(Text(kFileScheme) + path.Chars());
    return AddPlaylistFile(path, rows, matched);
  }

  int AddPlaylistFile(const Text& path, TArray<LoaderTableEntry>& rows, int matched) {
    TFile file;
    // A list that cannot be opened, recognised or read counts as 0 entries instead of an error, so
    // that it does not stop the folder it was found in.
    if (!file.Open(path.Chars(), kFileModeRead | kFileModeShareRead | kFileModeOpenExisting)) return 0;
    IPlaylistLoader* loader = rows[matched].loader;
    // The extension only picks who is asked first; the content decides. When that loader declines,
    // the other rows are tried from the highest priority down. The pointer is borrowed from the
    // table and not released here.
    if (!loader->Detect(&file)) {
      loader = nullptr;
      for (int i = 0; i < rows.Count() && !loader; ++i)
        if (i != matched && rows[i].loader->Detect(&file)) loader = rows[i].loader;
    }
    if (!loader) return 0;
    PlaylistItemInfoList records;
    if (loader->Read(&file, &records) <= 0) return 0;
    SkipRefusedRecords(&records, &file);
    if (records.Count() == 0) return 0;
    // What stands before the list goes in first.
    int rc = Flush();
    if (rc >= 0) rc = AddNow(records);
    return rc < 0 ? rc : records.Count();
  }

  IPlaylistLoaderManager& m_manager;
  IPlaylist* const m_playlist;
  PlaylistUIDList* const m_uids;
  LoaderTable m_table;
  std::set<platform::FileIdentity> m_entered;
  PlaylistItemInfoList m_pending;
};

class PlaylistLoaderManager final : public LibraryObject<IPlaylistLoaderManager> {
 public:
  int AddPathToPlaylist(const TString<unsigned short>& playlistName, const unsigned short* path,
                        PlaylistUIDList* uids) override {
    void* made = nullptr;
    int rc = QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, &made, nullptr);
    if (rc < 0 || !made) return rc < 0 ? rc : kErrNotFound;
    IMediaCore* core = static_cast<IMediaCore*>(made);
    IPlaylist* playlist = nullptr;
    rc = core->GetPlaylistManager()->Find(playlistName, &playlist);
    if (rc >= 0 && playlist) {
      rc = AddPath(playlist, path, uids);
      playlist->Release();
    } else {
      // A failed lookup is reported as kErrNotFound, whatever code Find returned.
      rc = kErrNotFound;
    }
    core->Release();
    return rc;
  }

  int AddPath(IPlaylist* playlist, const unsigned short* path, PlaylistUIDList* uids) override {
    if (!playlist || !path) return kErrInvalidParameter;
    // Lives for this call only, so a later call may enter the same folders again.
    Expansion expansion(*this, playlist, uids);
    return expansion.Run(Trimmed(path));
  }

  // Appends rows in the category's order, unsorted, and leaves what out already holds. The caller
  // must release the loader of each row. Without a library the answer is kOk and no rows.
  int GetLoaderTable(TArray<LoaderTableEntry>* out) override {
    if (!out) return kErrInvalidParameter;
    IQorLibrary* library = nullptr;
    if (!QorClient::GetLibrary(&library)) return kOk;
    int count = 0;
    if (library->GetAnalogCount(CATID_PlaylistLoader, &count) < 0) count = 0;
    for (int i = 0; i < count; ++i) {
      Guid clsid;
      TString<unsigned short> name;
      void* made = nullptr;
      // A class that cannot be named or created is passed over, and the other loaders stay usable.
      if (library->GetAnalog(CATID_PlaylistLoader, i, &clsid, &name) < 0 ||
          QorClient::CreateInstance(clsid, IID_PlaylistLoader, &made, nullptr) < 0 || !made)
        continue;
      IPlaylistLoader* loader = static_cast<IPlaylistLoader*>(made);
      TArray<PlaylistFilter> filters;
      if (loader->GetFilters(&filters) >= 0) {
        for (const PlaylistFilter& f : filters) {
          LoaderTableEntry* row = out->AppendNew();
          if (!row) break;
          row->pattern = f.pattern;
          row->description = f.description;
          row->priority = f.priority;
          row->loader = loader;
          // One reference for each row: a loader with two filters gets two here, and the one from
          // its creation is given back after the loop.
          loader->AddRef();
        }
      }
      loader->Release();
    }
    library->Release();
    return kOk;
  }
};

PlaylistLoaderManager g_manager;

}  // namespace

IPlaylistLoaderManager& LoaderManager() { return g_manager; }

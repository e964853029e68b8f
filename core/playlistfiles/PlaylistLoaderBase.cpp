/*
 * Gives a loader its one filter row and moves records between a file and a playlist through the
 * derived loader's Read and Write. File work stays outside the playlist's lock: reading ends
 * before the lock is taken, and writing starts from a copy after it is released.
 */
#include "core/playlistfiles/PlaylistLoaderBase.h"

#include "core/playlistfiles/PlaylistFileText.h"

int PlaylistLoaderBase::GetFilters(TArray<PlaylistFilter>* out) {
  if (!out) return kErrInvalidParameter;
  out->RemoveAll();
  PlaylistFilter* filter = out->AppendNew();
  if (!filter) return kErrOutOfMemory;
  filter->pattern = W(m_pattern);
  filter->description = m_description;
  filter->priority = m_priority;
  return kOk;
}

int PlaylistLoaderBase::ReadIntoPlaylist(TFile* file, IPlaylist* playlist) {
  if (!playlist) return kErrInvalidParameter;
  PlaylistItemInfoList records;
  int rc = Read(file, &records);
  // A failed read returns before the playlist is emptied, so its old entries stay.
  if (rc < 0) return rc;
  SkipRefusedRecords(&records, file);
  // One holding: the playlist's listeners hear the swap as one change, and
  // nobody adds between the emptying and the filling.
  int32_t key = 0;
  playlist->Lock(&key);
  rc = playlist->RemoveAll();
  if (rc >= 0) rc = playlist->AddItems(records, kBeforeFirst, nullptr);
  playlist->Unlock(key);
  return rc;
}

int PlaylistLoaderBase::WriteFromPlaylist(TFile* file, IPlaylist* playlist, bool extended, bool relative) {
  if (!playlist) return kErrInvalidParameter;
  PlaylistItemInfoList records;
  int32_t key = 0;
  // Held over both calls, so that the infos belong to the UID list just fetched.
  playlist->Lock(&key);
  int rc = playlist->GetCurrentInfoList(&records, nullptr);
  if (rc >= 0) rc = playlist->GetUIDInfos(&records);
  playlist->Unlock(key);
  if (rc < 0) return rc;
  return Write(file, records, extended, relative);
}

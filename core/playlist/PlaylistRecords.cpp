// The token list, copying the entries of another playlist, and the debug
// dump.
//
// Copying: the source is read whole under its own lock and let go before
// this playlist is locked, so two threads copying A into B and B into A at
// once never each hold one lock while waiting for the other; the copy is the
// source as it stood at one moment. Copies are new entries: every one gets a
// UID of its own, also where the source's entry was added with a UID it
// brought (two live entries of the process never share one).
//
// The dump is written to the user's data folder under a fixed name, as a
// fresh file: a link standing there is removed, not followed, so the dump
// cannot be made to overwrite another file.
#include <string>

#include "core/playlist/PlaylistEngine.h"
#include "platform/File.h"
#include "platform/SpecialFolders.h"

namespace {

// The records each AddItems of a copy carries.
constexpr int kCopyBatch = 16;

constexpr char kDumpFolder[] = "/Team Zimbrel";
constexpr char kDumpName[] = "/playlist.debug";

// The URL as UTF-8 (the formatter's "%S" would cut each character to a byte).
void AppendLine(TString<char>& text, int32_t position, const PlaylistEntry* e) {
  const TString<char> url(e->info.url);
  text.AppendFormat("%05d: %08x - %s\n", position, e->Uid(), url.Chars());
}

// Writes text to <data folder>/playlist.debug, made anew (owner-only); false
// when the folder is unknown or the file cannot be made.
bool WriteDump(const TString<char>& text) {
  const std::string data = platform::AppDataDir();
  if (data.empty()) return false;
  const std::string folder = data + kDumpFolder;
  // Each fails quietly when it exists.
  platform::MakeDirectory(data.c_str(), 0700);
  platform::MakeDirectory(folder.c_str(), 0700);
  const std::string path = folder + kDumpName;
  // Whatever stands there goes first (a link itself, never its target), and
  // the file is made only if nothing stands there now.
  platform::DeletePath(path.c_str());
  platform::NativeFile file;
  if (!file.Open(path.c_str(), platform::kFileWrite, platform::FileCreate::CreateNew, platform::FileHint::None, 0600))
    return false;
  size_t written = 0;
  return file.Write(text.Chars(), static_cast<size_t>(text.Length()), &written) &&
         written == static_cast<size_t>(text.Length());
}

}  // namespace

int PlaylistEngine::GetTokenList(TArray<TokenCount>* out) {
  if (!out) return kErrInvalidParameter;
  PlaylistOperation op(m_lock);
  out->RemoveAll();
  if (!out->Reserve(static_cast<int>(m_tokens.Size()))) return kErrOutOfMemory;
  m_tokens.ForEach([&](const TString<unsigned short>& name, int32_t count) {
    TokenCount* row = out->AppendNew();
    row->name = name;
    row->count = count;
  });
  return kOk;
}

int PlaylistEngine::SnapshotOf(IPlaylist* source, PlaylistItemInfoList* out) {
  int32_t key = 0;
  source->Lock(&key);
  int rc = kOk;
  // Bounded by the count, so a source whose order were broken ends all the
  // same.
  const int32_t count = source->GetCount();
  out->Reserve(count);
  PlaylistUID uid = kNoUID;
  source->GetFirstUID(&uid, false);
  for (int32_t n = 0; uid != kNoUID && n < count && rc >= 0; ++n) {
    PlaylistItemInfo* record = out->AppendNew();
    if (!record) {
      rc = kErrOutOfMemory;
      break;
    }
    rc = source->GetUIDInfo(uid, record);
    record->flags &= ~static_cast<uint32_t>(kItemHasUid);
    if (rc >= 0) rc = source->GetNextUID(uid, &uid, false);
  }
  source->Unlock(key);
  return rc < 0 ? rc : kOk;
}

int PlaylistEngine::CopyFrom(IPlaylist* source, bool append) {
  if (!source) return kErrInvalidParameter;
  // Onto itself without appending: emptying it first would leave nothing to
  // copy; the playlist already holds what it would become.
  if (source == static_cast<IPlaylist*>(this) && !append) return kOk;
  PlaylistItemInfoList snapshot;
  int rc = SnapshotOf(source, &snapshot);
  if (rc < 0) return rc;
  int32_t key = 0;
  Lock(&key);
  if (!append) rc = RemoveAll();
  PlaylistItemInfoList batch;
  for (int i = 0; i < snapshot.Count() && rc >= 0; i += kCopyBatch) {
    batch.Clear();
    for (int k = i; k < snapshot.Count() && k < i + kCopyBatch; ++k) batch.Append(snapshot[k]);
    rc = AddItems(batch, kAfterLast, nullptr);
  }
  Unlock(key);
  return rc < 0 ? rc : kOk;
}

TString<char> PlaylistEngine::DebugText() {
  PlaylistOperation op(m_lock);
  TString<char> text;
  const int32_t count = static_cast<int32_t>(m_list.Count());
  text.AppendFormat("Number of items: %d\n", count);
  text.AppendFormat("Step through:\n");
  for (int32_t i = 0; i < count; ++i) AppendLine(text, i, m_list.SlotAt(static_cast<uint32_t>(i))->entry);
  text.AppendFormat("Walk through forwards:\n");
  int32_t i = 0;
  for (EntrySlot* s = m_list.First(); s; s = EntryBlockList::Next(s)) AppendLine(text, i++, s->entry);
  text.AppendFormat("Walk through backwards:\n");
  i = count - 1;
  for (EntrySlot* s = m_list.Last(); s; s = EntryBlockList::Prev(s)) AppendLine(text, i--, s->entry);
  return text;
}

int PlaylistEngine::Debug() {
  // Made under the lock, written after it: the file's speed holds up nobody.
  WriteDump(DebugText());
  return kOk;
}

#include "ioworks/archives/FolderArchive.h"

#include <string>

#include "framework/foundation/PathUtils.h"
#include "ioworks/compression/ICompression.h"
#include "ioworks/files/FindFiles.h"
#include "platform/File.h"

namespace {

// A package is outside data: an entry is opened below the folder, following
// links only while they stay inside it, so a link in a package never hands out
// another of the user's files.
constexpr platform::LinkRule kEntryLinks = platform::LinkRule::kStayInside;

// An entry below folder opened for reading; false when refused or missing.
bool OpenEntry(platform::NativeFile& file, const std::string& folder, const char* name) {
  return file.OpenBelow(folder.c_str(), name, kEntryLinks, platform::FileHint::Sequential);
}

// The size of an entry, 0 when it cannot be opened.
uint64_t EntrySize(const std::string& folder, const char* name) {
  platform::NativeFile file;
  int64_t size = OpenEntry(file, folder, name) ? file.Size() : 0;
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

// The whole entry in a new buffer, capped like every inflated entry; null
// when it is refused, no file, empty, too large or unreadable.
uint8_t* ReadWholeEntry(const std::string& folder, const char* name, uint64_t* size) {
  platform::NativeFile file;
  if (!OpenEntry(file, folder, name)) return nullptr;
  const int64_t length = file.Size();
  if (length <= 0 || static_cast<uint64_t>(length) > kMaxInflatedSize) return nullptr;
  uint8_t* data = NewEntryBuffer(static_cast<uint64_t>(length));
  size_t got = 0;
  if (data && (!file.Read(data, static_cast<size_t>(length), &got) || got != static_cast<size_t>(length))) {
    FreeEntryBuffer(data);
    return nullptr;
  }
  if (data) *size = static_cast<uint64_t>(length);
  return data;
}

void Describe(ArchiveEntryInfo& info, uint64_t size, const char* name) {
  info.size = size;
  info.storedSize = size;
  info.compressed = false;
  info.name = name;
}

}  // namespace

bool IsSafeEntryName(const char* name) {
  if (!name || !*name || IsPathSeparator(static_cast<unsigned char>(name[0])) || (name[1] == ':')) return false;
  const char* level = name;
  for (const char* p = name;; ++p) {
    if (*p == 0 || IsPathSeparator(static_cast<unsigned char>(*p))) {
      if (p - level == 2 && level[0] == '.' && level[1] == '.') return false;
      if (*p == 0) return true;
      level = p + 1;
    }
  }
}

bool FolderArchive::DescribeNamed(const char* name, ArchiveEntryInfo& info) {
  if (m_root.IsEmpty() || !IsSafeEntryName(name)) return false;
  if (platform::PathKindBelow(m_folder.c_str(), name, kEntryLinks) != platform::kPathFile) return false;
  Describe(info, EntrySize(m_folder, name), name);
  return true;
}

uint8_t* FolderArchive::ReadNamed(const char* name, uint64_t* size) {
  if (m_root.IsEmpty() || !IsSafeEntryName(name)) return nullptr;
  return ReadWholeEntry(m_folder, name, size);
}

TString<char> FolderArchive::EntryName(int index) const { return TString<char>(m_entries[index].Mid(m_root.Length())); }

bool FolderArchive::OpenPath(const unsigned short* path) {
  Close();
  if (!path || !IsDirectoryW(path)) return false;
  // The root is built with "/" and ends in exactly one separator, whatever
  // separators the caller used, so every listed path starts with it.
  int length = TextLength(path);
  TString<unsigned short> root;
  unsigned short* chars = root.GetBuffer(length + 1);  // room for the last "/"
  if (!chars) return false;
  int n = 0;
  for (int i = 0; i < length; ++i) chars[n++] = path[i] == '\\' ? '/' : path[i];
  while (n > 1 && chars[n - 1] == '/') --n;
  if (!(n == 1 && chars[0] == '/')) chars[n++] = '/';
  root = root.Mid(0, n);
  TString<unsigned short> pattern = root + W(u"*");
  FindFilesFlags flags = kFindRecurse;
  StringArray<unsigned short> found;
  if (FindFilesW(found, pattern.Chars(), flags) < 0) return false;
  TString<char> folder(root);
  m_folder.assign(folder.Chars(), static_cast<size_t>(folder.Length()));
  m_root = root;
  // Files reached through a link that leads out of the folder are no entries.
  for (const TString<unsigned short>& path : found) {
    TString<char> name(path.Mid(root.Length()));
    if (platform::PathKindBelow(m_folder.c_str(), name.Chars(), kEntryLinks) == platform::kPathFile &&
        !m_entries.Append(path)) {
      Close();
      return false;
    }
  }
  return true;
}

bool FolderArchive::OpenPath(const char* path) {
  TString<unsigned short> wide;
  if (!path || !wide.AssignA(path)) {
    Close();
    return false;
  }
  return OpenPath(wide.Chars());
}

bool FolderArchive::Close() {
  m_root.Release();
  m_folder.clear();
  m_entries.RemoveAll();
  return true;
}

bool FolderArchive::DescribeAt(int index, ArchiveEntryInfo& info) {
  TString<char> name = EntryName(index);
  Describe(info, EntrySize(m_folder, name.Chars()), name.Chars());
  return true;
}

uint8_t* FolderArchive::ReadAt(int index, uint64_t* size) {
  return ReadWholeEntry(m_folder, EntryName(index).Chars(), size);
}

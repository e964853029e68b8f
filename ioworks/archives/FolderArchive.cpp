#include "ioworks/archives/FolderArchive.h"

#include "framework/foundation/PathUtils.h"
#include "framework/foundation/TFile.h"
#include "ioworks/compression/ICompression.h"
#include "ioworks/files/FindFiles.h"

namespace {

constexpr uint32_t kModeReadExisting = kFileModeRead | kFileModeOpenExisting;
// GetPathKindW's answer for a file (links followed).
constexpr int kPathIsFile = 2;

// The size of a file, 0 when it cannot be opened.
uint64_t FileSizeOf(const unsigned short* path) {
  TFile file;
  uint64_t size = 0;
  if (!file.Open(path, kModeReadExisting) || !file.GetSize(&size)) return 0;
  return size;
}

// The whole file in a new buffer, capped like every inflated entry; null
// when it is no file, empty, too large or unreadable.
uint8_t* ReadWholeFile(const unsigned short* path, uint64_t* size) {
  TFile file;
  uint64_t length = 0;
  if (GetPathKindW(path) != kPathIsFile || !file.Open(path, kModeReadExisting) || !file.GetSize(&length) ||
      length == 0 || length > kMaxInflatedSize)
    return nullptr;
  uint8_t* data = NewEntryBuffer(length);
  if (data && !ReadExactly(file, data, length)) {
    FreeEntryBuffer(data);
    return nullptr;
  }
  if (data) *size = length;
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

TString<unsigned short> FolderArchive::PathOf(const char* name) const {
  TString<unsigned short> path = m_root;
  path.AssignA(name, -1, false);
  return path;
}

bool FolderArchive::DescribeNamed(const char* name, ArchiveEntryInfo& info) {
  if (m_root.IsEmpty() || !IsSafeEntryName(name)) return false;
  TString<unsigned short> path = PathOf(name);
  if (GetPathKindW(path.Chars()) != kPathIsFile) return false;
  Describe(info, FileSizeOf(path.Chars()), name);
  return true;
}

uint8_t* FolderArchive::ReadNamed(const char* name, uint64_t* size) {
  if (m_root.IsEmpty() || !IsSafeEntryName(name)) return nullptr;
  return ReadWholeFile(PathOf(name).Chars(), size);
}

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
  if (FindFilesW(m_entries, pattern.Chars(), flags) < 0) {
    m_entries.RemoveAll();
    return false;
  }
  m_root = root;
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
  m_entries.RemoveAll();
  return true;
}

bool FolderArchive::DescribeAt(int index, ArchiveEntryInfo& info) {
  const TString<unsigned short>& path = m_entries[index];
  TString<char> name(path.Mid(m_root.Length()));
  Describe(info, FileSizeOf(path.Chars()), name.Chars());
  return true;
}

uint8_t* FolderArchive::ReadAt(int index, uint64_t* size) { return ReadWholeFile(m_entries[index].Chars(), size); }

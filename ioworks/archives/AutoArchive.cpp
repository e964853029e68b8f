#include "ioworks/archives/AutoArchive.h"

#include <new>

#include "ioworks/archives/DafArchive.h"
#include "ioworks/files/FindFiles.h"
#include "ioworks/archives/FolderArchive.h"
#include "ioworks/archives/ZipArchive.h"

namespace {

constexpr uint32_t kModeReadExisting = kFileModeRead | kFileModeShareRead | kFileModeOpenExisting;

template <typename C>
bool IsZipFile(const C* path) {
  TFile file;
  return file.Open(path, kModeReadExisting) && IsZipAt(file);
}

}  // namespace

// A copy shares the handle (and, on disk, the position), so the position is
// put back by the bytes read.
bool IsZipAt(const TFile& original) {
  TFile file = original;
  uint8_t magic[4];
  uint64_t got = 0;
  if (!file.Read(magic, sizeof magic, &got) || got == 0) return false;
  file.Seek(-static_cast<int64_t>(got), TFile::kFromCurrent);
  return got == sizeof magic && magic[0] == 0x50 && magic[1] == 0x4B && magic[2] == 0x03 && magic[3] == 0x04;
}

AutoArchive::~AutoArchive() { Drop(); }

void AutoArchive::Drop() {
  if (m_inner) m_inner->Release();
  m_inner = nullptr;
}

bool AutoArchive::Choose(Kind kind) {
  Drop();
  switch (kind) {
    case Kind::kFolder: m_inner = new (std::nothrow) FolderArchive; break;
    case Kind::kZip: m_inner = new (std::nothrow) ZipArchive; break;
    case Kind::kDaf: m_inner = new (std::nothrow) DafArchive; break;
    case Kind::kNone: break;
  }
  if (!m_inner) return false;
  m_inner->AddRef();
  return true;
}

bool AutoArchive::OpenA(const char* path) {
  Kind kind = Kind::kNone;
  if (path && IsDirectoryA(path)) {
    kind = Kind::kFolder;
  } else if (path && IsZipFile(path)) {
    kind = Kind::kZip;
  } else if (path && IsDafFile(path)) {
    kind = Kind::kDaf;
  }
  return Choose(kind) && m_inner->OpenA(path);
}

bool AutoArchive::OpenW(const unsigned short* path) {
  Kind kind = Kind::kNone;
  if (path && IsDirectoryW(path)) {
    kind = Kind::kFolder;
  } else if (path && IsZipFile(path)) {
    kind = Kind::kZip;
  } else if (path && IsDafFile(path)) {
    kind = Kind::kDaf;
  }
  if (Choose(kind) && m_inner->OpenW(path)) return true;
  Drop();
  return false;
}

bool AutoArchive::OpenFile(const TFile& file) {
  TFile probe = file;
  Kind kind = IsZipAt(probe) ? Kind::kZip : IsDafAt(probe) ? Kind::kDaf : Kind::kNone;
  return Choose(kind) && m_inner->OpenFile(file);
}

bool AutoArchive::Close() {
  Drop();
  return true;
}

bool AutoArchive::GetEntryInfo(const char* name, ArchiveEntryInfo& info) {
  return m_inner && m_inner->GetEntryInfo(name, info);
}

uint64_t AutoArchive::ReadEntry(const char* name, void** buffer) {
  if (m_inner) return m_inner->ReadEntry(name, buffer);
  if (buffer) *buffer = nullptr;
  return 0;
}

void AutoArchive::FreeBuffer(void* buffer) {
  if (m_inner) {
    m_inner->FreeBuffer(buffer);
  } else {
    FreeEntryBuffer(buffer);
  }
}

void AutoArchive::GetName(TString<unsigned short>& out) {
  if (m_inner) {
    m_inner->GetName(out);
  } else {
    out = W(u"::null::");
  }
}

void AutoArchive::SetName(const unsigned short* name) {
  if (m_inner) m_inner->SetName(name);
}

int AutoArchive::GetEntryCount() { return m_inner ? m_inner->GetEntryCount() : 0; }

bool AutoArchive::GetEntryInfoAt(int index, ArchiveEntryInfo& info) {
  return m_inner && m_inner->GetEntryInfoAt(index, info);
}

uint64_t AutoArchive::ReadEntryAt(int index, void** buffer) {
  if (m_inner) return m_inner->ReadEntryAt(index, buffer);
  if (buffer) *buffer = nullptr;
  return 0;
}

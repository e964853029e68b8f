/*
 * Probes what a path or an open file holds, makes the matching inner archive and leaves the
 * opening and reading to it. Choose replaces m_inner and Drop gives it up, so at most one inner
 * archive is held at a time. The probes of an open file put its position back, so the inner
 * archive starts from the same spot.
 */
#include "ioworks/archives/AutoArchive.h"

#include <new>

#include "ioworks/archives/DafArchive.h"
#include "ioworks/archives/FolderArchive.h"
#include "ioworks/archives/ZipArchive.h"
#include "ioworks/files/FindFiles.h"

namespace {

constexpr uint32_t kModeReadExisting = kFileModeRead | kFileModeShareRead | kFileModeOpenExisting;

bool IsDirectory(const char* path) { return IsDirectoryA(path); }
bool IsDirectory(const unsigned short* path) { return IsDirectoryW(path); }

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
  // A file shorter than four bytes still moves the position: with 3 bytes read, the seek below
  // goes back 3 and the length test then answers false.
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
    case Kind::kFolder:
      m_inner = new (std::nothrow) FolderArchive;
      break;
    case Kind::kZip:
      m_inner = new (std::nothrow) ZipArchive;
      break;
    case Kind::kDaf:
      m_inner = new (std::nothrow) DafArchive;
      break;
    case Kind::kNone:
      break;
  }
  if (!m_inner) return false;
  // The one count this object holds; the Release in Drop gives it back.
  m_inner->AddRef();
  return true;
}

template <typename C>
AutoArchive::Kind AutoArchive::KindOf(const C* path) {
  // The first match wins, so a folder is never opened as a file.
  if (!path) return Kind::kNone;
  if (IsDirectory(path)) return Kind::kFolder;
  if (IsZipFile(path)) return Kind::kZip;
  return IsDafFile(path) ? Kind::kDaf : Kind::kNone;
}

bool AutoArchive::OpenPath(const char* path) { return Choose(KindOf(path)) && m_inner->OpenA(path); }

bool AutoArchive::OpenPath(const unsigned short* path) {
  if (Choose(KindOf(path)) && m_inner->OpenW(path)) return true;
  Drop();
  return false;
}

bool AutoArchive::OpenFile(const TFile& file) {
  // IsDafAt takes a file it may change, hence the copy of the const argument.
  TFile probe = file;
  Kind kind = IsZipAt(probe) ? Kind::kZip : IsDafAt(probe) ? Kind::kDaf : Kind::kNone;
  return Choose(kind) && m_inner->OpenFile(file);
}

bool AutoArchive::Close() {
  Drop();
  return true;
}

void AutoArchive::OwnName(TString<unsigned short>& out) {
  if (m_inner) {
    m_inner->GetName(out);
  } else {
    out = W(u"::null::");
  }
}

void AutoArchive::SetName(const unsigned short* name) {
  if (m_inner) m_inner->SetName(name);
}

uint8_t* AutoArchive::ReadAt(int index, uint64_t* size) {
  // Stays null unless the inner archive sets it. An inner archive is needed here: Count is 0
  // without one, so no index is valid then.
  void* data = nullptr;
  *size = m_inner->ReadEntryAt(index, &data);
  return static_cast<uint8_t*>(data);
}

uint8_t* AutoArchive::ReadNamed(const char* name, uint64_t* size) {
  void* data = nullptr;
  *size = m_inner ? m_inner->ReadEntry(name, &data) : 0;
  return static_cast<uint8_t*>(data);
}

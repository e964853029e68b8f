#include "framework/foundation/TFile.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "framework/foundation/PathUtils.h"
#include "framework/foundation/RefCount.h"
#include "platform/File.h"
#include "platform/Process.h"

// The open file shared by a TFile and its copies. The count is atomic so that
// copies passed between threads (each used by one thread at a time) keep it
// whole; the file closes with the holder.
struct TFile::HandleHolder {
  RefCount refs{1};
  platform::NativeFile file;
};

// The whole content of a disk file, read once by LockData; the bytes follow the
// header in the same allocation.
struct TFile::ContentCopy {
  RefCount refs{1};
  uint64_t size = 0;
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

namespace {

constexpr uint64_t kLinePiece = 512;
// The longest program path GetModulePath hands out, in 16-bit characters.
constexpr int kModulePathLimit = 3999;

TString<char> Narrow(const unsigned short* text) {
  TString<char> out;
  if (text) out.AssignW(text);
  return out;
}

bool OpenNative(platform::NativeFile& file, const char* path, uint32_t mode) {
  unsigned access = 0;
  if (mode & kFileModeRead) access |= platform::kFileRead;
  if (mode & kFileModeWrite) access |= platform::kFileWrite;
  platform::FileCreate create = platform::FileCreate::CreateNew;
  switch (mode & kFileModeCreationMask) {
    case kFileModeCreateAlways:
      create = platform::FileCreate::CreateAlways;
      break;
    case kFileModeOpenExisting:
      create = platform::FileCreate::OpenExisting;
      break;
    case kFileModeOpenAlways:
      create = platform::FileCreate::OpenAlways;
      break;
    default:
      break;
  }
  platform::FileHint hint = platform::FileHint::None;
  if (mode & kFileModeRandom) {
    hint = platform::FileHint::Random;
  } else if (mode & kFileModeSequential) {
    hint = platform::FileHint::Sequential;
  }
  return file.Open(path, access, create, hint);
}

void Drop(RefCount& refs, void (*destroy)(void*), void* object) {
  if (refs.Drop() == 0) destroy(object);
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening, sharing, closing

bool TFile::AdoptHandle(platform::NativeFile& file, uint32_t mode) {
  HandleHolder* holder = new (std::nothrow) HandleHolder;
  if (!holder) return false;  // file closes with the caller's object
  holder->file = static_cast<platform::NativeFile&&>(file);
  m_handle = holder;
  m_readOnly = (mode & kFileModeWrite) == 0;
  return true;
}

bool TFile::Open(const char* path, uint32_t mode) {
  Close();
  if (!path || !*path) return false;
  TString<unsigned short> wide;
  if (!wide.AssignA(path)) return false;
  platform::NativeFile file;
  if (!OpenNative(file, path, mode) || !AdoptHandle(file, mode)) return false;
  m_path = wide;
  return true;
}

bool TFile::Open(const unsigned short* path, uint32_t mode) {
  Close();
  // An empty path cannot be kept (and names no file).
  if (!path || !*path) return false;
  TString<unsigned short> kept(path);
  TString<char> narrow = Narrow(path);
  if (kept.IsEmpty() || narrow.IsEmpty()) return false;
  platform::NativeFile file;
  if (!OpenNative(file, narrow.Chars(), mode) || !AdoptHandle(file, mode)) return false;
  m_path = kept;
  return true;
}

bool TFile::OpenMemory(void* block, uint64_t size, bool writable, const unsigned short* name, TFileResizeProc resize) {
  Close();
  if (!block) return false;
  m_block = static_cast<uint8_t*>(block);
  m_blockSize = size;
  m_position = 0;
  m_readOnly = !writable;
  m_resize = resize;
  m_path = name;
  return true;
}

TFile& TFile::operator=(const TFile& other) {
  if (this == &other) return *this;
  // Take the other's references before dropping ours: they may be the same.
  HandleHolder* handle = other.m_handle;
  ContentCopy* content = other.m_content;
  if (handle) handle->refs.Add();
  if (content) content->refs.Add();
  TString<unsigned short> path = other.m_path;
  Close();
  m_handle = handle;
  m_content = content;
  m_path = path;
  m_block = other.m_block;
  m_blockSize = other.m_blockSize;
  m_position = other.m_position;
  m_readOnly = other.m_readOnly;
  return *this;
}

bool TFile::Close() {
  bool wasOpen = m_handle != nullptr || m_block != nullptr;
  ReleaseData();
  if (m_handle) {
    Drop(
        m_handle->refs, [](void* p) { delete static_cast<HandleHolder*>(p); }, m_handle);
    m_handle = nullptr;
  }
  m_block = nullptr;
  m_blockSize = 0;
  m_position = 0;
  m_readOnly = false;
  m_resize = nullptr;
  m_path.Release();
  return wasOpen;
}

// ---------------------------------------------------------------------------
// Reading and writing

bool TFile::MemoryRead(void* buffer, uint64_t size, uint64_t* read) {
  if (m_position >= m_blockSize || size == 0 || !buffer) return false;
  uint64_t n = m_blockSize - m_position;
  if (size < n) n = size;
  std::memcpy(buffer, m_block + m_position, static_cast<size_t>(n));
  m_position += n;
  if (read) *read = n;
  return true;
}

bool TFile::MemoryWrite(const void* data, uint64_t size, uint64_t* written) {
  if (m_readOnly || size == 0 || !data || m_position > m_blockSize) return false;
  uint64_t room = m_blockSize - m_position;
  uint64_t n = size;
  if (size > room) {
    if (m_resize) {
      // Growing: the write at the end (room 0) is the append case.
      if (size > UINT64_MAX - m_position) return false;
      uint64_t newSize = m_position + size;
      void* block = m_block;
      if (!m_resize(&block, m_blockSize, newSize) || !block) return false;
      m_block = static_cast<uint8_t*>(block);
      m_blockSize = newSize;
    } else {
      if (room == 0) return false;
      n = room;  // a fixed block takes what fits
    }
  }
  std::memcpy(m_block + m_position, data, static_cast<size_t>(n));
  m_position += n;
  if (written) *written = n;
  return true;
}

bool TFile::Read(void* buffer, uint64_t size, uint64_t* read) {
  if (read) *read = 0;
  if (m_block) return MemoryRead(buffer, size, read);
  if (!m_handle) return false;
  size_t got = 0;
  bool ok = m_handle->file.Read(buffer, static_cast<size_t>(size), &got);
  if (read) *read = got;
  return ok;
}

bool TFile::Write(const void* data, uint64_t size, uint64_t* written) {
  if (written) *written = 0;
  if (m_block) return MemoryWrite(data, size, written);
  if (!m_handle) return false;
  size_t put = 0;
  bool ok = m_handle->file.Write(data, static_cast<size_t>(size), &put);
  if (written) *written = put;
  return ok;
}

int64_t TFile::Seek(int64_t offset, int whence) {
  if (m_block) {
    // A block's size never exceeds what memory can hold, far below 2^63.
    int64_t size = static_cast<int64_t>(m_blockSize);
    int64_t base;
    switch (whence) {
      case kFromStart:
        base = 0;
        break;
      case kFromCurrent:
        base = static_cast<int64_t>(m_position);
        break;
      case kFromEnd:
        base = size;
        break;
      default:
        m_position = 0;
        return 0;
    }
    int64_t target;
    if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > size) return kFailed;
    m_position = static_cast<uint64_t>(target);
    return target;
  }
  if (!m_handle) return kFailed;
  // The OS counts origins as start, current, end.
  int native;
  switch (whence) {
    case kFromStart:
      native = platform::kSeekFromStart;
      break;
    case kFromCurrent:
      native = platform::kSeekFromCurrent;
      break;
    case kFromEnd:
      native = platform::kSeekFromEnd;
      break;
    default:
      return kFailed;
  }
  int64_t position = m_handle->file.Seek(offset, native);
  return position < 0 ? kFailed : position;
}

bool TFile::GetSize(uint64_t* size) {
  uint64_t value = 0;
  bool ok = false;
  if (m_block) {
    value = m_blockSize;
    ok = true;
  } else if (m_handle) {
    int64_t s = m_handle->file.Size();
    ok = s >= 0;
    if (ok) value = static_cast<uint64_t>(s);
  }
  if (size) *size = value;
  return ok;
}

uint64_t TFile::BytesLeft() {
  uint64_t size = 0;
  if (!GetSize(&size)) return 0;
  if (m_block) return size - m_position;
  int64_t position = m_handle->file.Seek(0, platform::kSeekFromCurrent);
  // A position past the end (seeked beyond it) leaves nothing to read.
  if (position < 0 || static_cast<uint64_t>(position) >= size) return 0;
  return size - static_cast<uint64_t>(position);
}

int64_t TFile::Truncate() {
  if (m_block) {
    if (m_readOnly) return kFailed;
    if (m_resize) {
      // The size becomes the position whatever the callback answers: the block
      // it leaves is at least that large either way.
      void* block = m_block;
      if (m_resize(&block, m_blockSize, m_position) && block) m_block = static_cast<uint8_t*>(block);
    }
    m_blockSize = m_position;
    return static_cast<int64_t>(m_blockSize);
  }
  if (!m_handle || !m_handle->file.Truncate()) return kFailed;
  return m_handle->file.Size();
}

// ---------------------------------------------------------------------------
// Whole content

bool TFile::LockData(const void** data, uint64_t* size) {
  if (!data || !size) return false;
  if (m_block) {
    *data = m_block;
    *size = m_blockSize;
    return true;
  }
  if (!m_content) {
    if (!m_handle) return false;
    int64_t fileSize = m_handle->file.Size();
    if (fileSize < 0 || static_cast<uint64_t>(fileSize) > SIZE_MAX - sizeof(ContentCopy)) return false;
    size_t bytes = static_cast<size_t>(fileSize);
    // Zeroed, so a copy locked after reading part of the file ends in zeros
    // rather than in undefined bytes.
    void* memory = std::calloc(1, sizeof(ContentCopy) + bytes);
    if (!memory) return false;
    ContentCopy* copy = new (memory) ContentCopy;
    copy->size = bytes;
    size_t got = 0;
    if (!m_handle->file.Read(copy->Bytes(), bytes, &got)) {
      copy->~ContentCopy();
      std::free(memory);
      return false;
    }
    m_content = copy;
  }
  *data = m_content->Bytes();
  *size = m_content->size;
  return true;
}

void TFile::ReleaseData() {
  if (!m_content) return;
  Drop(
      m_content->refs,
      [](void* p) {
        static_cast<ContentCopy*>(p)->~ContentCopy();
        std::free(p);
      },
      m_content);
  m_content = nullptr;
}

TString<unsigned short>& TFile::GetPath(TString<unsigned short>& out) const {
  out = m_path;
  return out;
}

// ---------------------------------------------------------------------------
// Lines

bool TFile::ReadLines(StringArray<char>& out) {
  out.RemoveAll();
  char piece[kLinePiece];
  TString<char> line;  // the line being gathered; it may span pieces
  for (;;) {
    uint64_t got = 0;
    if (!Read(piece, kLinePiece, &got) || got == 0) break;
    int n = static_cast<int>(got);
    int start = 0;
    for (int i = 0; i < n; ++i) {
      if (piece[i] != '\r' && piece[i] != '\n') continue;
      if (i > start) line.Assign(piece + start, i - start, false);
      if (!line.IsEmpty()) out.Append(line);
      line.Release();
      start = i + 1;
    }
    if (n > start) line.Assign(piece + start, n - start, false);
  }
  if (!line.IsEmpty()) out.Append(line);
  return true;
}

bool TFile::WriteLines(const StringArray<char>& lines) {
  static const char kLineEnd[2] = {'\r', '\n'};
  for (const TString<char>& line : lines) {
    uint64_t written = 0;
    uint64_t length = static_cast<uint64_t>(line.Length());
    if (length && (!Write(line.Chars(), length, &written) || written != length)) return false;
    if (!Write(kLineEnd, 2, &written) || written != 2) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// File utilities

bool DeleteFileW9x(const unsigned short* path) {
  TString<char> narrow = Narrow(path);
  return !narrow.IsEmpty() && platform::DeletePath(narrow.Chars());
}

bool RenameFileW9x(const unsigned short* newPath, const unsigned short* existingPath) {
  TString<char> to = Narrow(newPath), from = Narrow(existingPath);
  return !to.IsEmpty() && !from.IsEmpty() && platform::MovePath(from.Chars(), to.Chars(), false);
}

bool GetModulePath(TString<unsigned short>& out) {
  out.Release();
  std::string path = platform::ExecutablePath();
  if (path.empty()) return false;
  TString<unsigned short> wide;
  if (!wide.AssignA(path.c_str(), static_cast<int>(path.size())) || wide.Length() > kModulePathLimit) return false;
  out = wide;
  return true;
}

int GetPathKindW(const unsigned short* path) {
  TString<char> narrow = Narrow(path);
  return narrow.IsEmpty() ? platform::kPathMissing : platform::PathKind(narrow.Chars());
}

bool CreateDirectories(const char* path) {
  if (!path || !*path) return false;
  std::string levels(path);
  for (char& c : levels)
    if (c == '\\') c = '/';
  // Every separator ends a level, and so does the end of the path unless the
  // path ends with a separator (that level was the last one made). Creating an
  // existing level fails quietly; only the last answer counts.
  bool made = false;
  for (size_t i = 1; i <= levels.size(); ++i) {
    if (i < levels.size() && levels[i] != '/') continue;
    if (i == levels.size() && levels[i - 1] == '/') break;
    made = platform::MakeDirectory(levels.substr(0, i).c_str());
  }
  return made;
}

bool CreateDirectories(const unsigned short* path) {
  // Separators are single bytes in UTF-8 and never part of a longer sequence,
  // so the levels are the same in the converted path.
  TString<char> narrow = Narrow(path);
  return CreateDirectories(narrow.Chars());
}

int CreateDirectoryTree(const unsigned short* path, int* position) {
  int n = TextLength(path);
  if (n == 0) return 0;
  if (GetPathKindW(path) == platform::kPathDirectory) return 2;
  // The longest existing prefix that ends with a separator.
  int existing = -1;
  for (int i = n - 1; i >= 0 && existing < 0; --i) {
    if (!IsPathSeparator(path[i])) continue;
    TString<unsigned short> prefix(path, i + 1);
    if (GetPathKindW(prefix.Chars()) == platform::kPathDirectory) existing = i + 1;
  }
  if (existing < 0) return 0;
  if (position) *position = existing;
  // Each further level is made in turn; a level is the path cut just after a
  // name (a trailing separator adds none).
  bool made = false;
  for (int i = existing + 1; i <= n; ++i) {
    if (i < n && !IsPathSeparator(path[i])) continue;
    if (IsPathSeparator(path[i - 1])) continue;
    TString<unsigned short> level(path, i);
    made = CreateDirectories(level.Chars());
  }
  return made ? 1 : 2;
}

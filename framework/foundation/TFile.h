// TFile: the one file abstraction of the system, reading and writing either a
// file on disk or a block of memory through the same operations, and the file
// utilities the services share (delete, rename, the program's path, directory
// creation).
//
// Threading: a TFile and all its copies belong to one thread at a time; the
// owner serialises every operation on them. The counts of the shared handle
// holder and content copy are atomic all the same, so copies handed from one
// thread to another (a reader passing a file to a worker) cannot tear a count.
// The utilities are free functions on their arguments, safe on any thread.
//
// Ownership: copies share the open handle; it closes when the last copy lets
// go. A memory block is never freed by a TFile; the resize callback, when one
// is given, is what grows or shrinks it, and only the TFile that was given the
// callback may do so: its copies keep the block pointer and size they were
// made with. The content copy made by LockData lives while any copy of the
// TFile holds it (ReleaseData, Close).
//
// Sizes and positions are 64-bit (they were 32-bit on the original layout).
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"

namespace platform {
class NativeFile;
}

// Open-mode bits of TFile::Open (one 32-bit word).
enum FileOpenMode : uint32_t {
  kFileModeRead = 0x01,
  kFileModeWrite = 0x02,  // without it the file is read-only
  // Share bits have no Linux form: any number of opens of one file coexist.
  kFileModeShareRead = 0x04,
  kFileModeShareWrite = 0x08,
  // The creation field (bits 0x30).
  kFileModeCreateNew = 0x00,     // fails when the file exists
  kFileModeCreateAlways = 0x10,  // creates, or empties an existing file
  kFileModeOpenExisting = 0x20,  // fails when the file is missing
  kFileModeOpenAlways = 0x30,    // opens, creating a missing file
  kFileModeCreationMask = 0x30,
  kFileModeRandom = 0x40,      // random-access hint
  kFileModeSequential = 0x80,  // sequential-scan hint (only without 0x40)
};

// Resizes a memory block: (pointer to the block pointer, old size, new size)
// -> true when *block now holds newSize bytes. False leaves block and size
// unchanged.
typedef bool (*TFileResizeProc)(void** block, uint64_t oldSize, uint64_t newSize);

class TFile {
 public:
  // Seek origins.
  static constexpr int kFromStart = 0;
  static constexpr int kFromEnd = 1;
  static constexpr int kFromCurrent = 2;
  // What Seek and Truncate answer on failure.
  static constexpr int64_t kFailed = -1;

  TFile() = default;
  TFile(const TFile& other) { *this = other; }
  // Shares the other file's handle holder, block, size, position, path,
  // read-only flag and content copy; the resize callback is not shared (the
  // copy cannot grow the block).
  TFile& operator=(const TFile& other);
  ~TFile() { Close(); }

  // Opens a disk file with the FileOpenMode bits; closes what was open first.
  // False when the OS refuses (the file stays closed). The 16-bit form keeps
  // the path as given; the 8-bit form keeps it converted to 16-bit.
  bool Open(const char* path, uint32_t mode);
  bool Open(const unsigned short* path, uint32_t mode);
  // Reads and writes block through this object (closing what was open first).
  // With a resize callback, writes past the end and Truncate resize the block;
  // without one the block's size is fixed. False for a null block.
  bool OpenMemory(void* block, uint64_t size, bool writable, const unsigned short* name, TFileResizeProc resize);
  // True when a handle or block was open.
  bool Close();
  bool IsOpen() const { return m_handle != nullptr || m_block != nullptr; }
  // Opened without write access (or a block opened read-only).
  bool IsReadOnly() const { return m_readOnly; }

  // Memory mode: false at or past the end and for a 0-byte request. Disk mode:
  // true with *read 0 at the end. *read (may be null) is what was moved.
  bool Read(void* buffer, uint64_t size, uint64_t* read);
  // Memory mode: false for a 0-byte request, a read-only block, or a position
  // at the end of a block that has no resize callback; a fixed block cuts the
  // write at its end.
  bool Write(const void* data, uint64_t size, uint64_t* written);
  // whence kFromStart, kFromEnd (size + offset) or kFromCurrent; the new
  // position, or kFailed (position unchanged) on failure. A memory file refuses a
  // target below 0 or beyond its size.
  int64_t Seek(int64_t offset, int whence);
  bool GetSize(uint64_t* size);
  // Size minus position; 0 when the size cannot be read.
  uint64_t BytesLeft();
  // Ends the file at the current position; the new size, kFailed on failure.
  int64_t Truncate();

  // The whole content in memory: the block itself in memory mode; on disk, a
  // copy read once from the current position (lock right after opening) and
  // shared with this file's copies. False without an open file or when the
  // read fails. The bytes are valid until ReleaseData or Close.
  bool LockData(const void** data, uint64_t* size);
  // Drops this file's reference to the content copy (nothing in memory mode).
  void ReleaseData();

  // The path (or memory name); empty when nothing is open. Answers out.
  TString<unsigned short>& GetPath(TString<unsigned short>& out) const;

  // Reads the rest of the file as lines split at CR and LF; empty lines are
  // dropped and the breaks not kept. Empties out first; always true.
  bool ReadLines(StringArray<char>& out);
  // Writes each line (nothing for an empty one) followed by CR LF; false on
  // any short write.
  bool WriteLines(const StringArray<char>& lines);

 private:
  struct HandleHolder;
  struct ContentCopy;

  bool AdoptHandle(platform::NativeFile& file, uint32_t mode);
  bool MemoryRead(void* buffer, uint64_t size, uint64_t* read);
  bool MemoryWrite(const void* data, uint64_t size, uint64_t* written);

  HandleHolder* m_handle = nullptr;
  TString<unsigned short> m_path;
  uint8_t* m_block = nullptr;  // non-null: memory mode
  ContentCopy* m_content = nullptr;
  uint64_t m_blockSize = 0;  // memory mode
  uint64_t m_position = 0;   // memory mode
  bool m_readOnly = false;
  TFileResizeProc m_resize = nullptr;  // memory mode; null for a fixed block
};

// File utilities (16-bit paths converted to UTF-8 for the OS).
bool DeleteFileW9x(const unsigned short* path);
// Moves existing to newPath; never replaces an existing target.
bool RenameFileW9x(const unsigned short* newPath, const unsigned short* existingPath);
// The running program's path; empty and false on failure.
bool GetModulePath(TString<unsigned short>& out);
// 0 missing, 2 file, 3 directory (links followed).
int GetPathKindW(const unsigned short* path);
// Creates every level of path in turn; existing levels are passed quietly.
// Answers the result of creating the last level, so false when the full path
// existed already. "\" and "/" both separate; levels are built with "/".
bool CreateDirectories(const unsigned short* path);
bool CreateDirectories(const char* path);
// Creates the levels of path below its longest existing directory prefix.
// 0: no prefix exists (nothing made); 2: the whole path existed, or making the
// last level failed; 1: made. *position (may be null), when something was to
// be made, is the index just after the existing prefix.
int CreateDirectoryTree(const unsigned short* path, int* position);

#pragma once
// RiffFile: walking the chunks of a RIFF file whose bytes come through an I/O procedure of the
// caller's (RiffIo), so the file may be a stream reader, a memory block or anything that can read and
// seek. The walker keeps the file position; the procedure reads and seeks where it is told.
//
// A chunk is an 8-byte header (a four-character id and a 32-bit little-endian size) and `size` data
// bytes, padded to an even length. A "RIFF" (or "LIST") chunk's data begins with a four-character form
// type, followed by its sub-chunks.
//
// Threading: a RiffFile belongs to one thread at a time (the caller's lock); it holds no lock itself.
//
// Answers: Descend and Ascend answer a RiffResult. A chunk whose declared size reaches past the end of
// its parent chunk, or past the end of the file when the procedure can tell where that is, is kCorrupt:
// the walker never hands out an extent the bytes do not have. A RIFF or LIST container that claims too
// much is cut to the bytes there are instead.

#include <cstdint>

namespace platform {

constexpr uint32_t FourCc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t kRiffId = FourCc('R', 'I', 'F', 'F');
constexpr uint32_t kListId = FourCc('L', 'I', 'S', 'T');

enum class RiffOrigin { kStart, kCurrent, kEnd };

// The answer of a failed read or seek (RiffIo and RiffFile).
constexpr int64_t kRiffIoFailed = -1;

// What the walker asks of the bytes. Answers of kRiffIoFailed are failures.
class RiffIo {
 public:
  // Called by RiffFile::Open; false fails the open.
  virtual bool Open() = 0;
  // Up to count bytes into buffer from the walker's file position `position`: the count read (0 at the
  // end), or kRiffIoFailed.
  virtual int64_t Read(int64_t position, void* buffer, int64_t count) = 0;
  // Moves to offset from the origin (kCurrent counts from `position`): the new position, or kRiffIoFailed
  // with nothing moved.
  virtual int64_t Seek(int64_t position, int64_t offset, RiffOrigin origin) = 0;
  // Called by RiffFile::Close; false when the procedure could not close.
  virtual bool Close() = 0;

 protected:
  ~RiffIo() = default;
};

struct RiffChunk {
  uint32_t id = 0;
  uint32_t size = 0;       // data bytes, without the pad byte
  uint32_t formType = 0;   // "RIFF" and "LIST" chunks only
  int64_t dataOffset = 0;  // the first data byte (for RIFF and LIST: the form type)
  int64_t End() const { return dataOffset + int64_t(size) + int64_t(size & 1); }
};

enum class RiffFind {
  kChunk,  // the next chunk with the id
  kRiff,   // the next "RIFF" chunk (its form type read, not checked)
  kAny,    // the next chunk, whatever its id
};

enum class RiffResult { kOk, kNotFound, kCorrupt, kReadFailed, kSeekFailed };

class RiffFile {
 public:
  explicit RiffFile(RiffIo* io) : m_io(io) {}
  RiffFile(const RiffFile&) = delete;
  RiffFile& operator=(const RiffFile&) = delete;

  // Position 0 and the procedure opened; false when it refused.
  bool Open();
  // The procedure's close; false when it failed. The walker may be opened again.
  bool Close();

  // From the current position, within parent (null: the whole file), finds the next chunk `find` asks
  // for; on kOk, chunk describes it and the position is its first data byte (for RIFF and LIST: the
  // byte after the form type). On any other answer the position is unspecified.
  RiffResult Descend(RiffChunk* chunk, const RiffChunk* parent, RiffFind find, uint32_t id = 0);
  // To the first byte after the chunk (its pad byte included).
  RiffResult Ascend(const RiffChunk& chunk);

  // Reads at the current position and moves past what was read: the count, or kRiffIoFailed.
  int64_t Read(void* buffer, int64_t count);
  // The new position, or kRiffIoFailed (unchanged).
  int64_t Seek(int64_t offset, RiffOrigin origin);
  int64_t Position() const { return m_position; }

 private:
  // Exactly count bytes, else false.
  bool ReadAll(void* buffer, int64_t count);
  // Where the file ends, or kRiffIoFailed when the procedure cannot say.
  int64_t FileEnd();

  RiffIo* m_io;
  int64_t m_position = 0;
};

}  // namespace platform

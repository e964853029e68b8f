#include "platform/RiffFile.h"

namespace platform {

namespace {

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr int64_t kHeaderBytes = 8;
constexpr int64_t kFormTypeBytes = 4;

}  // namespace

bool RiffFile::Open() {
  m_position = 0;
  return m_io && m_io->Open();
}

bool RiffFile::Close() { return m_io && m_io->Close(); }

int64_t RiffFile::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t got = m_io->Read(m_position, buffer, count);
  if (got < 0) return kRiffIoFailed;
  if (got > count) got = count;
  m_position += got;
  return got;
}

int64_t RiffFile::Seek(int64_t offset, RiffOrigin origin) {
  int64_t now = m_io->Seek(m_position, offset, origin);
  if (now < 0) return kRiffIoFailed;
  m_position = now;
  return now;
}

bool RiffFile::ReadAll(void* buffer, int64_t count) { return Read(buffer, count) == count; }

int64_t RiffFile::FileEnd() {
  const int64_t here = m_position;
  int64_t end = m_io->Seek(here, 0, RiffOrigin::kEnd);
  if (end < 0) return kRiffIoFailed;
  if (m_io->Seek(end, here, RiffOrigin::kStart) != here) return kRiffIoFailed;
  return end;
}

// Each header read is one chunk passed over, so a walk ends at the parent's end, the file's end or the
// first header that cannot be read; a chunk whose size reaches past either end is corrupt rather than
// skipped (skipping would seek into bytes that are not there).
RiffResult RiffFile::Descend(RiffChunk* chunk, const RiffChunk* parent, RiffFind find, uint32_t id) {
  const int64_t fileEnd = FileEnd();
  int64_t limit = parent ? parent->dataOffset + int64_t(parent->size) : fileEnd;
  if (parent && fileEnd >= 0 && fileEnd < limit) limit = fileEnd;
  for (;;) {
    if (limit >= 0 && m_position + kHeaderBytes > limit) return RiffResult::kNotFound;
    uint8_t header[kHeaderBytes];
    int64_t got = Read(header, kHeaderBytes);
    if (got < 0) return RiffResult::kReadFailed;
    if (got < kHeaderBytes) return RiffResult::kNotFound;
    RiffChunk found;
    found.id = Le32(header);
    found.size = Le32(header + 4);
    found.dataOffset = m_position;
    const bool hasForm = found.id == kRiffId || found.id == kListId;
    if (limit >= 0 && found.dataOffset + int64_t(found.size) > limit) {
      // A container that claims more than there is (writers that never came back to fix its size) is
      // taken as far as the bytes go: what lies inside it is still checked against that end.
      if (!hasForm) return RiffResult::kCorrupt;
      found.size = uint32_t(limit - found.dataOffset);
    }
    const bool wanted = find == RiffFind::kAny || (find == RiffFind::kRiff && found.id == kRiffId) ||
                        (find == RiffFind::kChunk && found.id == id);
    if (wanted) {
      if (hasForm) {
        if (found.size < kFormTypeBytes) return RiffResult::kCorrupt;
        uint8_t form[kFormTypeBytes];
        if (!ReadAll(form, kFormTypeBytes)) return RiffResult::kReadFailed;
        found.formType = Le32(form);
      }
      *chunk = found;
      return RiffResult::kOk;
    }
    if (Seek(found.End(), RiffOrigin::kStart) != found.End()) return RiffResult::kSeekFailed;
  }
}

RiffResult RiffFile::Ascend(const RiffChunk& chunk) {
  return Seek(chunk.End(), RiffOrigin::kStart) == chunk.End() ? RiffResult::kOk : RiffResult::kSeekFailed;
}

}  // namespace platform

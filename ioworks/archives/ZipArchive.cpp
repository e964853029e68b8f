#include "ioworks/archives/ZipArchive.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "ioworks/compression/Compression.h"

namespace {

constexpr uint32_t kModeReadExisting = kFileModeRead | kFileModeShareRead | kFileModeOpenExisting;
// The fixed part of a central directory record; a directory claiming more
// records than fit in the file is refused before the list grows.
constexpr uint64_t kCentralRecordSize = 46;
// unzGetCurrentFileInfo's name buffer: the longest stored name and its zero.
constexpr uLong kNameBuffer = 32769;

}  // namespace

// minizip's file functions over the archive's TFile. minizip asks for many
// small pieces (record headers, 16 KiB of data at a time), so reads go through
// a read-ahead buffer; every refill seeks first, so the shared file position
// may move between calls without harm.
struct ZipArchive::Stream {
  static constexpr uint64_t kBufferSize = 64 << 10;
  TFile* file;
  uint64_t size;          // of the file
  uint64_t position = 0;  // minizip's position
  uint64_t bufferAt = 0;  // file offset of buffer[0]
  uint64_t buffered = 0;  // valid bytes in buffer
  uint8_t buffer[kBufferSize];

  uint64_t Fill(void* out, uint64_t count) {
    if (count >= kBufferSize) {  // large pieces skip the buffer
      uint64_t got = 0;
      if (file->Seek(static_cast<int64_t>(position), TFile::kFromStart) >= 0) file->Read(out, count, &got);
      position += got;
      return got;
    }
    uint64_t done = 0;
    while (done < count) {
      if (position >= bufferAt && position < bufferAt + buffered) {
        uint64_t n = std::min(count - done, bufferAt + buffered - position);
        std::memcpy(static_cast<uint8_t*>(out) + done, buffer + (position - bufferAt), static_cast<size_t>(n));
        done += n;
        position += n;
        continue;
      }
      bufferAt = position;
      buffered = 0;
      if (position >= size || file->Seek(static_cast<int64_t>(position), TFile::kFromStart) < 0 ||
          !file->Read(buffer, std::min(kBufferSize, size - position), &buffered) || buffered == 0)
        break;
    }
    return done;
  }
};

namespace {

// minizip's answer of a seek that failed.
constexpr long kSeekFailed = -1;

voidpf ZCALLBACK OpenStream(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK ReadStream(voidpf, voidpf stream, void* buffer, uLong size) {
  return static_cast<uLong>(static_cast<ZipArchive::Stream*>(stream)->Fill(buffer, size));
}

uLong ZCALLBACK WriteStream(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf stream) { return static_cast<ZipArchive::Stream*>(stream)->position; }

long ZCALLBACK SeekStream(voidpf, voidpf opaque, ZPOS64_T offset, int origin) {
  ZipArchive::Stream* stream = static_cast<ZipArchive::Stream*>(opaque);
  uint64_t base;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      base = 0;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = stream->position;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = stream->size;
      break;
    default:
      return kSeekFailed;
  }
  if (offset > stream->size - base) return kSeekFailed;  // past the end, or wrapped
  stream->position = base + offset;
  return 0;
}

int ZCALLBACK CloseStream(voidpf, voidpf) { return 0; }
int ZCALLBACK StreamError(voidpf, voidpf) { return 0; }

bool IsFolderRecord(const char* name) {
  size_t n = std::strlen(name);
  return n > 0 && name[n - 1] == '/';
}

}  // namespace

ZipArchive::~ZipArchive() { Close(); }

bool ZipArchive::OpenFile(const TFile& file) {
  TFile copy = file;
  uint64_t size = 0;
  if (!copy.GetSize(&size)) return false;
  Close();
  m_file = copy;
  m_fileSize = size;
  m_stream = new (std::nothrow) Stream;
  if (!m_stream) {
    Close();
    return false;
  }
  m_stream->file = &m_file;
  m_stream->size = size;
  zlib_filefunc64_def io{};
  io.zopen64_file = OpenStream;
  io.zread_file = ReadStream;
  io.zwrite_file = WriteStream;
  io.ztell64_file = TellStream;
  io.zseek64_file = SeekStream;
  io.zclose_file = CloseStream;
  io.zerror_file = StreamError;
  io.opaque = m_stream;
  unzFile zip = unzOpen2_64("", &io);
  m_zip = zip;
  unz_global_info64 global{};
  bool ok = zip && unzGetGlobalInfo64(zip, &global) == UNZ_OK && global.number_entry <= size / kCentralRecordSize &&
            unzGoToFirstFile(zip) == UNZ_OK;
  if (ok)
    ok = m_entries.Reserve(static_cast<int>(global.number_entry)) &&
         m_positions.Reserve(static_cast<int>(global.number_entry));
  TString<char> name;
  char* nameBuffer = ok ? name.GetBuffer(static_cast<int>(kNameBuffer)) : nullptr;
  ok = ok && nameBuffer;
  for (int step = UNZ_OK; ok && step == UNZ_OK; step = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    unz64_file_pos position;
    if (unzGetCurrentFileInfo64(zip, &info, nameBuffer, kNameBuffer, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzGetFilePos64(zip, &position) != UNZ_OK) {
      ok = false;
      break;
    }
    if (IsFolderRecord(nameBuffer)) continue;
    ok = m_entries.Append(nameBuffer) &&
         m_positions.Append(Position{position.pos_in_zip_directory, position.num_of_file});
  }
  if (!ok) Close();
  return ok;
}

template <typename C>
bool ZipArchive::OpenPath(const C* path) {
  TFile file;
  if (file.Open(path, kModeReadExisting)) return OpenFile(file);
  Close();
  return false;
}

template bool ZipArchive::OpenPath(const unsigned short* path);
template bool ZipArchive::OpenPath(const char* path);

bool ZipArchive::Close() {
  bool wasOpen = m_zip != nullptr || m_file.GetSize(nullptr);
  if (m_zip) unzClose(static_cast<unzFile>(m_zip));
  m_zip = nullptr;
  delete m_stream;
  m_stream = nullptr;
  m_file.Close();
  m_fileSize = 0;
  m_entries.RemoveAll();
  m_positions.RemoveAll();
  return wasOpen;
}

int ZipArchive::Find(const char* name) const {
  if (!name) return kNoEntry;
  for (int i = 0; i < m_entries.Count(); ++i)
    if (std::strcmp(m_entries[i].Chars(), name) == 0) return i;
  return kNoEntry;
}

bool ZipArchive::Select(int index, unz_file_info64& info) {
  if (!m_zip || index < 0 || index >= m_positions.Count()) return false;
  unz64_file_pos position{m_positions[index].record, m_positions[index].number};
  unzFile zip = static_cast<unzFile>(m_zip);
  return unzGoToFilePos64(zip, &position) == UNZ_OK &&
         unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
}

bool ZipArchive::DescribeAt(int index, ArchiveEntryInfo& info) {
  unz_file_info64 record;
  if (!Select(index, record)) return false;
  info.compressed = record.compression_method != 0;
  info.storedSize = record.compressed_size;
  info.size = record.uncompressed_size;
  info.name = m_entries[index];
  return true;
}

// The sizes of the central record are judged before the buffer exists: the
// stored bytes must fit in the file, a stored entry cannot grow, and a deflated
// one cannot pass what deflate can reach. minizip checks the CRC when the
// entry is closed after its last byte.
uint8_t* ZipArchive::ReadAt(int index, uint64_t* size) {
  unz_file_info64 record;
  if (!Select(index, record) || record.uncompressed_size == 0) return nullptr;
  uint64_t expected = record.uncompressed_size;
  if (record.compressed_size > m_fileSize || expected > kMaxInflatedSize) return nullptr;
  if (record.compression_method == 0 ? expected > record.compressed_size
                                     : !InflatedSizePlausible(record.compressed_size, expected))
    return nullptr;
  unzFile zip = static_cast<unzFile>(m_zip);
  uint8_t* data = NewEntryBuffer(expected);
  if (!data) return nullptr;
  if (unzOpenCurrentFile(zip) != UNZ_OK) {
    FreeEntryBuffer(data);
    return nullptr;
  }
  int got = unzReadCurrentFile(zip, data, static_cast<unsigned>(expected));
  // The entry must end exactly here: one more byte would mean a lying size.
  uint8_t extra;
  bool ok = got >= 0 && static_cast<uint64_t>(got) == expected && unzReadCurrentFile(zip, &extra, 1) == 0;
  ok = unzCloseCurrentFile(zip) == UNZ_OK && ok;
  if (!ok) {
    FreeEntryBuffer(data);
    return nullptr;
  }
  *size = expected;
  return data;
}

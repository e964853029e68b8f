/*
 * Recognises a package by its first 12 bytes, loads its directory into m_entries and later reads
 * single entries straight from the file. Opening goes through ReadDirectory, which fixes m_base
 * and picks the parser for the version; both parsers store offsets counted from that base, so
 * lookups and reads need not know the version. Each read checks the entry against the file's
 * present size before it allocates. The archive class at the end owns at most one reader and
 * closes it before it opens another.
 */
#include "ioworks/archives/DafArchive.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "ioworks/compression/Compression.h"

namespace {

constexpr uint8_t kMagic1[12] = {'D', 'A', 'F', 0, 'L', 'I', 'S', 'T', 0, 0, 0, 0};
constexpr uint8_t kMagic2[12] = {'D', 'A', 'F', 0, 'L', 'I', 'S', 'T', 'R', 'E', 'V', '2'};

// Version 1 ends its header with the count (104 + 4), and an entry is 4 + 84 + 3 * 4 = 100 bytes.
constexpr uint64_t kHeader1 = 108;
constexpr uint64_t kEntry1 = 100;
constexpr uint64_t kName1 = 84;
constexpr uint64_t kHeader2 = 48;
constexpr uint64_t kName2 = 80;  // the zero included
// The shortest stored version 2 entry: flags, a name that is only its zero,
// offset and two sizes; the longest: flags, an 80-byte name, the same.
constexpr uint64_t kMinEntry2 = 2 + 1 + 12;
constexpr uint64_t kMaxEntry2 = 2 + kName2 + 12;

constexpr uint32_t kFlagZlib = 0x01;
constexpr uint32_t kFlagNumbered = 0x02;

constexpr uint32_t kModeReadExisting = kFileModeRead | kFileModeShareRead | kFileModeOpenExisting;

// Built byte by byte, so neither alignment nor the machine's byte order matters. The bytes 6C 00
// 00 00 give 108.
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Seeks back to base whatever happens in between.
struct RestorePosition {
  TFile& file;
  uint64_t base;
  ~RestorePosition() { file.Seek(static_cast<int64_t>(base), TFile::kFromStart); }
};

}  // namespace

int DafVersionAt(TFile& file) {
  uint8_t magic[12];
  uint64_t got = 0;
  // A short file is still rewound by what was read: 5 bytes forward, 5 back, then 0 because 12 are
  // needed.
  if (!file.Read(magic, sizeof magic, &got) || got == 0) return 0;
  file.Seek(-static_cast<int64_t>(got), TFile::kFromCurrent);
  if (got < sizeof magic) return 0;
  if (std::memcmp(magic, kMagic1, sizeof magic) == 0) return 1;
  if (std::memcmp(magic, kMagic2, sizeof magic) == 0) return 2;
  return 0;
}

bool IsDafAt(TFile& file) { return DafVersionAt(file) != 0; }

bool IsDafFile(const unsigned short* path) {
  TFile file;
  return file.Open(path, kModeReadExisting) && IsDafAt(file);
}

bool IsDafFile(const char* path) {
  TFile file;
  return file.Open(path, kModeReadExisting) && IsDafAt(file);
}

DafReader* DafReader::Open(const TFile& file) {
  std::unique_ptr<DafReader> reader(new (std::nothrow) DafReader);
  if (!reader) return nullptr;
  reader->m_file = file;
  // Until release the unique_ptr owns the reader, so a failed directory deletes it; afterwards the
  // caller does.
  return reader->ReadDirectory() ? reader.release() : nullptr;
}

DafReader* DafReader::OpenW(const unsigned short* path) {
  TFile file;
  return file.Open(path, kModeReadExisting) ? Open(file) : nullptr;
}

DafReader* DafReader::OpenA(const char* path) {
  TFile file;
  return file.Open(path, kModeReadExisting) ? Open(file) : nullptr;
}

// Every count and size is held against the bytes the file really has after
// the base before anything is allocated, so a crafted directory cannot make
// the reader allocate more than the file's own size.
bool DafReader::ReadDirectory() {
  // A seek by 0 only asks for the position, which becomes the base. Refusing a base beyond the
  // file's end keeps the subtraction for available from wrapping.
  int64_t base = m_file.Seek(0, TFile::kFromCurrent);
  uint64_t fileSize = 0;
  if (base < 0 || !m_file.GetSize(&fileSize) || static_cast<uint64_t>(base) > fileSize) return false;
  m_base = static_cast<uint64_t>(base);
  RestorePosition restore{m_file, m_base};
  int version = DafVersionAt(m_file);
  uint8_t start[16];
  if (version == 0 || !ReadExactly(m_file, start, sizeof start)) return false;
  uint32_t directorySize = U32(start + 12);
  if (directorySize == 0) return false;
  // The parsers read their whole header again from the base, so the 16 bytes just taken are
  // undone.
  m_file.Seek(static_cast<int64_t>(m_base), TFile::kFromStart);
  uint64_t available = fileSize - m_base;
  bool ok = version == 1 ? ReadVersion1(available) : ReadVersion2(available, directorySize);
  if (!ok) {
    // A parser can fail after filling some entries; none of them may stay visible.
    m_entries.SetCount(0);
    return false;
  }
  m_version = version;
  return true;
}

bool DafReader::ReadVersion1(uint64_t available) {
  uint8_t header[kHeader1];
  if (!ReadExactly(m_file, header, sizeof header)) return false;
  uint64_t count = U32(header + 104);
  // The header was read in full, so available is at least 108 and the subtraction cannot wrap.
  // With 1108 bytes available at most 1000 / 100 = 10 entries are accepted. The second limit keeps
  // the count within the int that indexes m_entries.
  if (count > (available - kHeader1) / kEntry1 || count > INT32_MAX) return false;
  if (count == 0) return true;
  std::unique_ptr<uint8_t[]> records(new (std::nothrow) uint8_t[count * kEntry1]);
  if (!records || !ReadExactly(m_file, records.get(), count * kEntry1)) return false;
  if (!m_entries.SetCount(static_cast<int>(count))) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* r = records.get() + i * kEntry1;
    Entry& e = m_entries[static_cast<int>(i)];
    e.flags = U32(r) & kFlagZlib;  // version 1 has no numbered entries
    const char* name = reinterpret_cast<const char*>(r + 4);
    // The length is capped at the field's 84 bytes, so a name without a zero does not run on into
    // the offset.
    if (!e.name.Assign(name, static_cast<int>(strnlen(name, kName1)))) return false;
    e.offset = U32(r + 88);
    e.storedSize = U32(r + 92);
    e.size = U32(r + 96);
  }
  return true;
}

// The entries are read in one block of at most count * 94 bytes (never more
// than the file holds after the header) and parsed from memory.
bool DafReader::ReadVersion2(uint64_t available, uint32_t directorySize) {
  uint8_t header[kHeader2];
  if (!ReadExactly(m_file, header, sizeof header)) return false;
  uint64_t count = U32(header + 44);
  uint64_t rest = available - kHeader2;
  if (count > rest / kMinEntry2 || count > INT32_MAX) return false;
  if (count == 0) return true;
  // Entries vary in length, so the block is sized for the longest form: 10 entries ask for 940
  // bytes, or for all 500 if only 500 remain. It may reach into entry data; the loop still parses
  // just count entries.
  uint64_t blockSize = std::min(rest, count * kMaxEntry2);
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[blockSize]);
  if (!block || !ReadExactly(m_file, block.get(), blockSize)) return false;
  if (!m_entries.SetCount(static_cast<int>(count))) return false;
  const uint8_t* p = block.get();
  const uint8_t* end = p + blockSize;
  for (uint64_t i = 0; i < count; ++i) {
    Entry& e = m_entries[static_cast<int>(i)];
    // The count was checked only against the shortest entry, so each field needs its own check
    // against the end of the block.
    if (end - p < 2) return false;
    e.flags = U16(p) & (kFlagZlib | kFlagNumbered);
    p += 2;
    if (e.flags & kFlagNumbered) {
      if (end - p < 4) return false;
      e.number = U32(p);
      p += 4;
    } else {
      // Up to the zero, or 80 bytes when the name has none.
      uint64_t room = std::min<uint64_t>(kName2, static_cast<uint64_t>(end - p));
      const char* name = reinterpret_cast<const char*>(p);
      uint64_t length = strnlen(name, room);
      if (!e.name.Assign(name, static_cast<int>(length))) return false;
      // Steps over the zero only if there was one: "a.png" moves p by 6, a full 80-byte name by
      // 80.
      p += length < room ? length + 1 : room;
    }
    if (end - p < 12) return false;
    // Stored offsets count from the directory's end; adding its size makes them relative to the
    // base, as in version 1. Offset 16 with a directory of 200 gives 216. The sum is taken in 64
    // bits, so it cannot wrap.
    e.offset = uint64_t(U32(p)) + directorySize;
    e.storedSize = U32(p + 4);
    e.size = U32(p + 8);
    p += 12;
  }
  return true;
}

int DafReader::FindEntry(const char* name, Match match) const {
  if (!name) return kNoEntry;
  int count = m_entries.Count();
  for (int k = 0; k < count; ++k) {
    // For the last match the index runs backwards: with 5 entries, k = 0 looks at entry 4.
    int i = match == Match::kLast ? count - 1 - k : k;
    const Entry& e = m_entries[i];
    // Numbered entries have an empty name, so without the flag test a lookup of "" would find
    // them.
    if (!(e.flags & kFlagNumbered) && std::strcmp(e.name.Chars(), name) == 0) return i;
  }
  return kNoEntry;
}

uint8_t* DafReader::ReadEntry(const char* name, uint64_t* size) {
  return ReadEntryAt(FindEntry(name, Match::kLast), size);
}

uint8_t* DafReader::ReadEntryAt(int index, uint64_t* size) {
  *size = 0;
  if (index < 0 || index >= m_entries.Count()) return nullptr;
  const Entry& e = m_entries[index];
  uint64_t fileSize = 0;
  // The size is asked anew for each read, not remembered from open. With 1000 bytes and base 200,
  // 800 remain; an entry at offset 700 may then store at most 100.
  if (!m_file.GetSize(&fileSize) || fileSize < m_base) return nullptr;
  bool zlib = (e.flags & kFlagZlib) != 0;
  // Both sizes are judged before either buffer exists.
  if (e.offset > fileSize - m_base || e.storedSize > fileSize - m_base - e.offset) return nullptr;
  if (zlib && (e.size == 0 || !InflatedSizePlausible(e.storedSize, e.size))) return nullptr;
  // Declared before the seek, so each return from here on puts the position back to the base.
  RestorePosition restore{m_file, m_base};
  // An entry with no stored bytes gets no buffer and so reads as null.
  uint8_t* stored = NewEntryBuffer(e.storedSize);
  if (!stored) return nullptr;
  if (m_file.Seek(static_cast<int64_t>(m_base + e.offset), TFile::kFromStart) < 0 ||
      !ReadExactly(m_file, stored, e.storedSize)) {
    FreeEntryBuffer(stored);
    return nullptr;
  }
  // A plain entry hands out the buffer it was read into; its uncompressed size field is ignored.
  if (!zlib) {
    *size = e.storedSize;
    return stored;
  }
  uint8_t* inflated = NewEntryBuffer(e.size);
  uint64_t produced = 0;
  // The stream must yield exactly the declared size: 900 bytes where 1000 were declared is a
  // failure.
  bool ok = inflated && InflateZlib(stored, e.storedSize, inflated, e.size, &produced) == 0 && produced == e.size;
  FreeEntryBuffer(stored);
  if (!ok) {
    // May be null when the allocation failed; free accepts that.
    FreeEntryBuffer(inflated);
    return nullptr;
  }
  *size = e.size;
  return inflated;
}

bool DafReader::GetEntryInfoAt(int index, ArchiveEntryInfo& info) const {
  if (index < 0 || index >= m_entries.Count()) return false;
  const Entry& e = m_entries[index];
  info.compressed = (e.flags & kFlagZlib) != 0;
  info.storedSize = e.storedSize;
  // Matches what ReadEntryAt reports as the size for each kind of entry.
  info.size = info.compressed ? e.size : e.storedSize;
  info.name = e.name;
  return true;
}

// ---------------------------------------------------------------------------

DafArchive::~DafArchive() { Close(); }

void DafArchive::OwnName(TString<unsigned short>& out) {
  if (m_reader) {
    m_reader->File().GetPath(out);
  } else {
    out = W(u"::null::");
  }
}

// Takes ownership and overwrites m_reader, so callers must Close first or the old reader leaks.
// Null leaves the archive closed.
bool DafArchive::Adopt(DafReader* reader) {
  m_reader = reader;
  return reader != nullptr;
}

bool DafArchive::OpenFile(const TFile& file) {
  Close();
  return Adopt(DafReader::Open(file));
}

// False when nothing was open; the open methods call it just to clear the way and ignore the
// answer.
bool DafArchive::Close() {
  if (!m_reader) return false;
  delete m_reader;
  m_reader = nullptr;
  return true;
}

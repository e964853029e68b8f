/*
 * Works from the end of the file towards its start: the trailer gives the archive's length, the
 * length gives its first byte, and the CRC decides whether the bytes are handed out.
 */
#include "uninstaller/EmbeddedArchive.h"

#include <cstdint>

#include "framework/foundation/InstallerTrailer.h"
#include "platform/File.h"

namespace {

bool ReadAt(platform::NativeFile& file, int64_t at, size_t size, std::string* out) {
  out->assign(size, '\0');
  size_t got = 0;
  return file.Seek(at, platform::kSeekFromStart) == at && (size == 0 || file.Read(&(*out)[0], size, &got)) &&
         got == size;
}

}  // namespace

bool ReadEmbeddedArchive(const std::string& path, std::string* archive) {
  platform::NativeFile file;
  if (!archive || !file.Open(path.c_str(), platform::kFileRead, platform::FileCreate::OpenExisting,
                             platform::FileHint::Sequential))
    return false;
  const int64_t size = file.Size();
  if (size <= static_cast<int64_t>(kInstallerTrailerSize)) return false;
  std::string tail;
  InstallerTrailer trailer{};
  if (!ReadAt(file, size - static_cast<int64_t>(kInstallerTrailerSize), kInstallerTrailerSize, &tail) ||
      !ParseInstallerTrailer(reinterpret_cast<const uint8_t*>(tail.data()), static_cast<uint64_t>(size), &trailer))
    return false;
  // With the 24-byte trailer, a 1000-byte file and a stored length of 300, the archive starts at
  // 1000 - 24 - 300 = 676.
  const int64_t start = size - static_cast<int64_t>(kInstallerTrailerSize) - trailer.archiveLength;
  std::string bytes;
  if (!ReadAt(file, start, trailer.archiveLength, &bytes)) return false;
  if (Crc32Mpeg2(bytes.data(), bytes.size()) != trailer.crc) return false;
  // The caller's string changes here alone, so a failed read leaves it as it was.
  archive->swap(bytes);
  return true;
}

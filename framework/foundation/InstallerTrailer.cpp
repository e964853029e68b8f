/*
 * Builds and reads the record that closes a file carrying an archive, and computes the archive's
 * checksum. Writer and reader share the magic and the low-byte-first order, so both keep one
 * layout; parsing hands back the stored checksum without computing it over the archive.
 */
#include "framework/foundation/InstallerTrailer.h"

#include <array>
#include <cstring>

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7u;
constexpr size_t kMagicSize = sizeof kInstallerMagic - 1;
static_assert(kMagicSize == 16, "the magic fills the first 16 bytes");

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    // For i = 1, seven shifts reach 0x80000000 and the eighth pushes that bit out, leaving the
    // polynomial itself as the entry.
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ kPolynomial : r << 1;
    table[i] = r;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kTable = MakeTable();

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace

uint32_t Crc32Mpeg2(const void* data, size_t size, uint32_t crc) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ kTable[((crc >> 24) ^ p[i]) & 0xFFu];
  return crc;
}

std::string FormatInstallerTrailer(const InstallerTrailer& trailer) {
  std::string out(kInstallerMagic, kMagicSize);
  Put32(out, trailer.archiveLength);
  Put32(out, trailer.crc);
  return out;
}

bool ParseInstallerTrailer(const uint8_t* bytes, uint64_t fileSize, InstallerTrailer* out) {
  if (!bytes || !out || fileSize <= kInstallerTrailerSize) return false;
  if (std::memcmp(bytes, kInstallerMagic, kMagicSize) != 0) return false;
  const uint32_t length = Get32(bytes + kMagicSize);
  // The size test above keeps this subtraction from wrapping: a 100-byte file allows a length up
  // to 76.
  if (length > fileSize - kInstallerTrailerSize) return false;
  out->archiveLength = length;
  out->crc = Get32(bytes + kMagicSize + 4);
  return true;
}

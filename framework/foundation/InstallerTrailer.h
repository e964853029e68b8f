// InstallerTrailer: the record at the end of a program that carries an archive after its executable
// image (the uninstaller), and the checksum that proves the archive's bytes whole. The file ends with
// the archive, then these 24 bytes, little-endian:
//
//   offset  size  field
//        0    16  magic, the characters "ZimbrelInstaller" (no terminator)
//       16     4  archive length L (unsigned)
//       20     4  CRC-32/MPEG-2 of the L archive bytes (unsigned)
//
// so the archive is the L bytes that end where the trailer begins: it starts at size - 24 - L. The
// packer of tools/ writes the trailer; the program reads it back.
//
// CRC-32/MPEG-2: the polynomial 0x04C11DB7 applied most significant bit first, the register starting at
// 0xFFFFFFFF, neither input nor output reflected and no final exclusive-or, so the register after the
// last byte is the stored value. One table step per byte: the byte goes into the register's top eight
// bits, crc = (crc << 8) ^ table[(crc >> 24) ^ byte], where table[i] is i << 24 shifted through eight
// rounds of "shift left, exclusive-or the polynomial when the bit shifted out was 1". The nine bytes
// "123456789" give 0x0376E6E7.
//
// Threading: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kInstallerTrailerSize = 24;
constexpr char kInstallerMagic[] = "ZimbrelInstaller";  // the 16 characters, without the zero
constexpr uint32_t kCrc32Mpeg2Start = 0xFFFFFFFFu;

// The register after size more bytes, from crc (kCrc32Mpeg2Start for the first block).
uint32_t Crc32Mpeg2(const void* data, size_t size, uint32_t crc = kCrc32Mpeg2Start);

struct InstallerTrailer {
  uint32_t archiveLength;
  uint32_t crc;
};

// The trailer's 24 bytes.
std::string FormatInstallerTrailer(const InstallerTrailer& trailer);
// The trailer in the last 24 bytes (bytes) of a file of fileSize bytes: false when the file is not
// longer than the trailer, the magic is missing, or the length names more bytes than stand before the
// trailer.
bool ParseInstallerTrailer(const uint8_t* bytes, uint64_t fileSize, InstallerTrailer* out);

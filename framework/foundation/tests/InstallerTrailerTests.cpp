// The trailer after an embedded archive and the CRC-32/MPEG-2 of its bytes.
#include <gtest/gtest.h>

#include <string>

#include "framework/foundation/InstallerTrailer.h"

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

// The catalogue's check value, the empty input (the register untouched), and one block in pieces.
TEST(InstallerTrailer, Crc32Mpeg2) {
  EXPECT_EQ(0x0376E6E7u, Crc32Mpeg2("123456789", 9));
  EXPECT_EQ(0xFFFFFFFFu, Crc32Mpeg2("", 0));
  EXPECT_EQ(0x4E08BFB4u, Crc32Mpeg2("\0", 1));
  const std::string text = "ZimbrelInstaller carries its own archive";
  const uint32_t whole = Crc32Mpeg2(text.data(), text.size());
  for (size_t cut = 0; cut <= text.size(); ++cut)
    EXPECT_EQ(whole, Crc32Mpeg2(text.data() + cut, text.size() - cut, Crc32Mpeg2(text.data(), cut)));
  std::string flipped = text;
  flipped[7] ^= 0x10;
  EXPECT_NE(whole, Crc32Mpeg2(flipped.data(), flipped.size()));
}

// The written record reads back; a short file, a wrong magic and a length beyond the bytes before
// the trailer do not.
TEST(InstallerTrailer, FormatAndParse) {
  const std::string trailer = FormatInstallerTrailer({0x01020304u, 0xA1B2C3D4u});
  ASSERT_EQ(kInstallerTrailerSize, trailer.size());
  EXPECT_EQ(std::string("ZimbrelInstaller\x04\x03\x02\x01\xD4\xC3\xB2\xA1", 24), trailer);

  const std::string small = FormatInstallerTrailer({10, 7});
  struct Case {
    uint64_t fileSize;
    bool reads;
  } cases[] = {{34, true}, {35, true}, {33, false}, {24, false}, {0, false}};
  for (const Case& c : cases) {
    InstallerTrailer read{0, 0};
    EXPECT_EQ(c.reads, ParseInstallerTrailer(Bytes(small), c.fileSize, &read)) << c.fileSize;
    if (c.reads) {
      EXPECT_EQ(10u, read.archiveLength);
      EXPECT_EQ(7u, read.crc);
    }
  }
  std::string wrong = small;
  wrong[0] = 'z';
  InstallerTrailer read{};
  EXPECT_FALSE(ParseInstallerTrailer(Bytes(wrong), 1000, &read));
  EXPECT_TRUE(ParseInstallerTrailer(Bytes(FormatInstallerTrailer({0, 0})), 25, &read)) << "an empty archive";
}

/*
 * Checks a Compression object through its public calls: checksums of known texts, inflating with a
 * given size and with a growing output, streams that must be refused, and the calls that answer an
 * error by design. Deflate builds the input with zlib's own compress2, and AsString turns the
 * output array back into text for comparison with the plain text. The fixture gives each test an
 * object of its own.
 */
#include "ioworks/compression/Compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "testsupport/ArchiveFixtures.h"

namespace {

std::string Deflate(const std::string& in) {
  // compressBound is the worst case for this input, so compress2 has room enough. size goes in as
  // the capacity and comes back as the length written, which is why out is cut afterwards.
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(in.data()),
            static_cast<uLong>(in.size()), 9);
  out.resize(size);
  return out;
}

std::string AsString(const TByteArray& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.Bytes()), static_cast<size_t>(bytes.Count()));
}

class CompressionTest : public ::testing::Test {
 protected:
  // The count starts at 0: SetUp takes the one reference that TearDown gives back, so no test
  // deletes c itself.
  Compression* c = new Compression;
  void SetUp() override { c->AddRef(); }
  void TearDown() override { c->Release(); }
};

TEST_F(CompressionTest, Crc32OfKnownTexts) {
  // The second value is the customary CRC-32 check value; a wrong polynomial or bit order would
  // show there.
  struct Case {
    std::string bytes;
    uint32_t crc;
  } cases[] = {
      {"", 0},
      {"123456789", 0xCBF43926u},
      {"a", 0xE8B7BE43u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& k : cases) EXPECT_EQ(c->Crc32(k.bytes.data(), k.bytes.size()), k.crc) << k.bytes;
}

TEST_F(CompressionTest, UncompressWithExpectedSize) {
  std::string plain = archivefixtures::MakeContent(1, 1000);
  std::string z = Deflate(plain);
  // The stream makes 1000 bytes, so 999 is one short. The last case is refused for its declared
  // size alone, however little the stream holds.
  struct Case {
    uint64_t expected;
    int answer;
    size_t outSize;
  } cases[] = {
      {1000, 0, 1000},
      {4000, 0, 1000},  // the output is cut to what the stream made
      {999, kCompressBufferTooSmall, 0},
      {0, kCompressBufferTooSmall, 0},
      {kMaxInflatedSize + 1, kCompressNoMemory, 0},
  };
  for (const Case& k : cases) {
    TByteArray out;
    EXPECT_EQ(c->Uncompress(z.data(), z.size(), out, k.expected), k.answer) << k.expected;
    EXPECT_EQ(static_cast<size_t>(out.Count()), k.outSize) << k.expected;
    if (k.answer == 0) {
      EXPECT_EQ(AsString(out), plain);
    }
  }
}

TEST_F(CompressionTest, BadStreamsAnswerDataError) {
  std::string z = Deflate(archivefixtures::MakeContent(2, 5000));
  std::string corrupt = z;
  corrupt[z.size() / 2] ^= 0x55;
  corrupt[z.size() / 2 + 1] ^= 0xAA;
  std::string badHeader = z;
  badHeader[0] = 0x00;
  // A first byte of 0x00 does not name deflate as the method, and the one-byte input ends inside
  // the two-byte zlib header.
  const std::string inputs[] = {corrupt, badHeader, z.substr(0, z.size() / 2), z.substr(0, 1)};
  for (const std::string& in : inputs) {
    TByteArray out;
    EXPECT_EQ(c->Uncompress(in.data(), in.size(), out, 5000), kCompressDataError);
    EXPECT_EQ(c->UncompressGrowing(in.data(), in.size(), out), kCompressDataError);
    EXPECT_EQ(out.Count(), 0);
  }
}

TEST_F(CompressionTest, UncompressGrowingGrowsUntilTheStreamEnds) {
  // At least ten times its size (several doublings from twice the source),
  // a stream of zeros that inflates a thousandfold, and one byte.
  std::string tenfold;
  for (int i = 0; i < 100; ++i) tenfold += archivefixtures::MakeContent(3, 400);
  ASSERT_LE(Deflate(tenfold).size() * 10, tenfold.size());
  const std::string plains[] = {tenfold, std::string(1 << 20, '\0'), "x"};
  for (const std::string& plain : plains) {
    std::string stream = Deflate(plain);
    TByteArray out;
    ASSERT_EQ(c->UncompressGrowing(stream.data(), stream.size(), out), 0);
    EXPECT_EQ(AsString(out), plain);
  }
}

TEST_F(CompressionTest, CompressIsNotOfferedAndOnlyItsOwnInterfaceAnswers) {
  TByteArray out;
  EXPECT_EQ(c->Compress("abc", 3, out), kCompressNotOffered);
  void* face = nullptr;
  EXPECT_EQ(c->QueryInterface(IID_Compression, &face, true, nullptr), 0);
  EXPECT_EQ(face, static_cast<ICompression*>(c));
  // Gives back the reference the successful query took; the refused query below takes none.
  c->Release();
  EXPECT_EQ(c->QueryInterface(IID_Archive, &face, true, nullptr), kErrUnknownType);
  EXPECT_EQ(face, nullptr);
}

}  // namespace

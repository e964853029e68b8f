// The image drive behind both CD paths: the table of contents from the CUE
// sheet, raw reads of the BIN file's sectors, the command blocks of the
// pass-through, and the faults that tests of the CD reader inject.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CdDrive.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/CdImageFixture.h"

using namespace platform;
using testsupport::ScopedEnv;
using TempFolder = testsupport::ScopedTempDir;

namespace {

// Runs a CD drive simulated from an image against the bytes the image was built from, through a
// raw-read interface and a SCSI pass-through. SetUp builds a three-track image, and the tests name
// its cue sheet in ZB2_CD_IMAGE and the wanted faults in ZB2_CD_FAULTS before opening a drive, so
// that order matters. Sectors supplies the expected bytes from the tracks in memory, and ReadCdb
// the command blocks for the pass-through.
class CdImageDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    image = testsupport::CdImageFixture::Make(folder.dir, {1.0, 0.7, 0.5});
    ASSERT_FALSE(image.cue.empty());
  }
  // Joins the tracks end to end, so sector 0 is the first of track one and a range may cross
  // tracks. The range must lie inside the image: nothing clamps it.
  std::vector<uint8_t> Sectors(uint32_t lba, uint32_t count) {
    std::vector<uint8_t> all;
    for (const auto& t : image.tracks) all.insert(all.end(), t.begin(), t.end());
    return std::vector<uint8_t>(all.begin() + long(lba) * kCdSectorBytes,
                                all.begin() + long(lba + count) * kCdSectorBytes);
  }
  // A READ command block of the opcode for count sectors from lba.
  static std::vector<uint8_t> ReadCdb(uint8_t opcode, uint32_t lba, uint32_t count) {
    // The vector's size is also the command length passed to Execute: 10 bytes for 0x28 and 0xD4,
    // 12 for the others.
    std::vector<uint8_t> cdb(opcode == 0x28 || opcode == 0xD4 ? 10 : 12, 0);
    cdb[0] = opcode;
    // High byte first in bytes 2 to 5: sector 50 gives 0, 0, 0, 50.
    for (int i = 0; i < 4; ++i) cdb[2 + i] = uint8_t(lba >> (24 - 8 * i));
    // 0xD8 carries the count one byte later than the others, so 4 sectors put the 4 in byte 9
    // instead of byte 8.
    const int at = opcode == 0xD8 ? 8 : 7;
    cdb[at] = uint8_t(count >> 8);
    cdb[at + 1] = uint8_t(count);
    return cdb;
  }

  TempFolder folder;
  testsupport::CdImageFixture image;
};

}  // namespace

TEST_F(CdImageDrive, TableOfContentsAndRawReads) {
  ScopedEnv cd("ZB2_CD_IMAGE", image.cue.c_str());
  ScopedEnv faults("ZB2_CD_FAULTS", nullptr);
  auto drive = CdDrive::Open("D:");
  ASSERT_NE(nullptr, drive);
  std::vector<CdTrack> toc;
  ASSERT_TRUE(drive->ReadToc(&toc));
  ASSERT_EQ(3u, toc.size());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(int(i + 1), toc[i].number);
    EXPECT_EQ(image.starts[i], toc[i].start);
    EXPECT_EQ(image.tracks[i].size() / kCdSectorBytes, toc[i].sectors);
  }
  std::vector<uint8_t> buffer(26 * kCdSectorBytes);
  CdReadError error;
  EXPECT_EQ(int64_t(26 * kCdSectorBytes), drive->ReadAudio(toc[1].start, 26, buffer.data(), &error));
  // Holds only if the table's start counts sectors from the beginning of the joined tracks, with
  // no gap added.
  EXPECT_EQ(Sectors(toc[1].start, 26), buffer);
  // Past the end of the disc the drive delivers what there is.
  const uint32_t end = toc[2].start + toc[2].sectors;
  EXPECT_EQ(int64_t(3 * kCdSectorBytes), drive->ReadAudio(end - 3, 26, buffer.data(), &error));
  EXPECT_TRUE(drive->LockTray(true));
  EXPECT_TRUE(drive->ProbeCapabilities());
}

TEST_F(CdImageDrive, FaultsOfTheRawReadPath) {
  ScopedEnv cd("ZB2_CD_IMAGE", image.cue.c_str());
  std::vector<uint8_t> buffer(4 * kCdSectorBytes);
  CdReadError error;
  {
    // Sectors 98 to 101 take in 100, so three reads fail and use up the fault. The fourth gives
    // two sectors, 98 and 99: the failures went by the range asked, not the shortened one.
    ScopedEnv faults("ZB2_CD_FAULTS", "ioerror=100:3,short=2,nolock");
    auto drive = CdDrive::Open("");
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(kCdReadFailed, drive->ReadAudio(98, 4, buffer.data(), &error));
      EXPECT_EQ(CdReadError::kIoDevice, error);
    }
    EXPECT_EQ(int64_t(2 * kCdSectorBytes), drive->ReadAudio(98, 4, buffer.data(), &error)) << "then short reads";
    EXPECT_EQ(int64_t(2 * kCdSectorBytes), drive->ReadAudio(0, 4, buffer.data(), &error));
    EXPECT_FALSE(drive->LockTray(true));
  }
  {
    // The range 8 to 11 covers sector 10; this fault reports kOther where ioerror reports
    // kIoDevice.
    ScopedEnv faults("ZB2_CD_FAULTS", "readerror=10");
    auto drive = CdDrive::Open("");
    EXPECT_EQ(kCdReadFailed, drive->ReadAudio(8, 4, buffer.data(), &error));
    EXPECT_EQ(CdReadError::kOther, error);
  }
  {
    // The raw-read path is READ CD underneath: a drive that only takes 0xD8 refuses it.
    ScopedEnv faults("ZB2_CD_FAULTS", "opcodes=D8");
    auto drive = CdDrive::Open("");
    EXPECT_EQ(kCdReadFailed, drive->ReadAudio(0, 4, buffer.data(), &error));
    EXPECT_EQ(CdReadError::kOther, error);
  }
  // Overrides the image setting still in scope from the top of the test.
  ScopedEnv missing("ZB2_CD_IMAGE", (folder / "none.cue").c_str());
  EXPECT_EQ(nullptr, CdDrive::Open(""));
}

TEST_F(CdImageDrive, CommandBlocksOfThePassThrough) {
  ScopedEnv cd("ZB2_CD_IMAGE", image.cue.c_str());
  // 0xD8 reads normally, 0x28 is accepted but stale, and other read opcodes are refused. The
  // inquiry below is answered although 0x12 is not listed.
  ScopedEnv faults("ZB2_CD_FAULTS", "opcodes=D8/28,stale=28");
  auto scsi = ScsiPassThrough::Open();
  ASSERT_NE(nullptr, scsi);
  EXPECT_EQ(1, scsi->AdapterCount());
  EXPECT_EQ(5, scsi->DeviceType(0, 0, 0));
  EXPECT_EQ(kNoDevice, scsi->DeviceType(0, 1, 0));
  uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
  uint8_t answer[36];
  ASSERT_EQ(kScsiComplete, scsi->Execute(0, 0, 0, inquiry, 6, ScsiDirection::kIn, answer, 36, 10000));
  EXPECT_EQ(5, answer[0]);
  EXPECT_EQ(0, std::memcmp(answer + 8, "ZIMBREL ", 8));

  // The filler makes a read that completes without delivering data show up in the comparison.
  std::vector<uint8_t> buffer(4 * kCdSectorBytes, 0xAA);
  const std::vector<uint8_t> d8 = ReadCdb(0xD8, 50, 4);
  ASSERT_EQ(kScsiComplete, scsi->Execute(0, 0, 0, d8.data(), int(d8.size()), ScsiDirection::kIn, buffer.data(),
                                         uint32_t(buffer.size()), 10000));
  EXPECT_EQ(Sectors(50, 4), buffer);
  for (uint8_t refused : {uint8_t(0xBE), uint8_t(0xD4)}) {
    const std::vector<uint8_t> cdb = ReadCdb(refused, 50, 4);
    EXPECT_EQ(kScsiFailed, scsi->Execute(0, 0, 0, cdb.data(), int(cdb.size()), ScsiDirection::kIn, buffer.data(),
                                         uint32_t(buffer.size()), 10000));
  }
  // A stale opcode completes without touching the buffer.
  std::fill(buffer.begin(), buffer.end(), 0xAA);
  const std::vector<uint8_t> read10 = ReadCdb(0x28, 50, 4);
  EXPECT_EQ(kScsiComplete, scsi->Execute(0, 0, 0, read10.data(), int(read10.size()), ScsiDirection::kIn, buffer.data(),
                                         uint32_t(buffer.size()), 10000));
  EXPECT_EQ(std::vector<uint8_t>(buffer.size(), 0xAA), buffer);
  // Too little room for the sectors asked.
  EXPECT_EQ(kScsiFailed, scsi->Execute(0, 0, 0, d8.data(), int(d8.size()), ScsiDirection::kIn, buffer.data(),
                                       uint32_t(buffer.size() - 1), 10000));
  // The image is still set, so the null comes from this fault and not from a missing disc.
  ScopedEnv none("ZB2_CD_FAULTS", "nopassthrough");
  EXPECT_EQ(nullptr, ScsiPassThrough::Open());
}
